// The user's compile or link command.
#include "precmd.h"

#include <cstdlib>

#include "platform.h"
#include "preerror.h"
#include "prelog.h"
#include "preopt.h"

namespace {

// The head of the log, the options and the command; a log without a command
// is complete here.
void write_dump_config_head() {
    if (!log_open("zub")) {
        set_error_args(log_get_file_name(), "");
        report_error(MSG_CANNOT_OPEN, REPORT_FATAL);
    }
    cfg_dump_header();
    log_write("Used zub options: ");
    log_write(platform_getenv("ZUBOPTS"));
    log_newline();
    log_newline();
    if (g_command_arg) {
        log_write("Used command: ");
        for (const CommandArg* arg = g_command_arg; arg; arg = arg->next) {
            log_write(arg->text);
            log_write(" ");
        }
        log_newline();
        log_newline();
        return;
    }
    log_write_line("Used command : N.A.");
    log_newline();
    log_write_line("End of -dump-config log.");
    log_close();
}

}  // namespace

void prepare_command() {
    if (g_opts.dump_config) write_dump_config_head();
    if (!g_command_arg && g_opts.version) std::exit(0);
}
