// The configuration log.
#include "config_log.h"

#include <cstdio>
#include <ctime>

#include "platform.h"
#include "platform_logfile.h"
#include "config_files.h"
#include "files.h"
#include "parameters.h"

namespace {

// The writer breaks a line once it holds this many characters, before the next one is written; for
// example, an 80-character text becomes a line of 75 and a line of 5.
constexpr int k_wrap_column = 75;

// Null while the log is closed; each writer checks it and does nothing then.
FILE* g_log = nullptr;
std::string g_path;
std::string g_date;
int g_column = 0;
// Set only when the first creation succeeds, so later openings append to g_path and the process
// keeps one file. After a failure the next call tries again with a new time stamp.
bool g_opened_before = false;

// Lists a file as "- path" only when it exists.
void list_if_readable(const std::string& path) {
    if (!file_exists(path)) return;
    log_write("- ");
    log_write_line(path);
}

}  // namespace

bool log_open(const char* prefix) {
    // An open log is left as it is, and its column count is kept.
    if (g_log) return true;
    if (g_opened_before) {
        g_log = platform_open_append(g_path);
    } else {
        time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        std::string dir = cfg_join_path({platform_temp_directory(), "zublog"});
        char stamp[64];
        // struct tm counts years from 1900 and months from 0, hence the two additions; the process
        // id is padded to five digits.
        std::snprintf(stamp, sizeof stamp, "%04i%02i%02i_%02i%02i%02i_%05i.txt", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, platform_getpid());
        g_path = cfg_join_path({dir, std::string(prefix ? prefix : "") + "log_" + stamp});
        g_date = platform_date_text(now) + "\n";
        // The file is created only when the directory could be made; otherwise g_log stays null
        // and the call returns false.
        if (platform_make_private_dir(dir)) g_log = platform_create_new_file(g_path);
        g_opened_before = g_log != nullptr;
    }
    // Every opening counts the writing column from 0.
    g_column = 0;
    return g_log != nullptr;
}

void log_close() {
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
}

bool log_is_open() { return g_log != nullptr; }
const std::string& log_get_file_name() { return g_path; }
const std::string& log_get_date() { return g_date; }

void log_put_char(char c) {
    if (!g_log) return;
    if (c == '\n') {
        std::fputc(c, g_log);
        g_column = 0;
        return;
    }
    // The break comes before a character is written, so a line of exactly 75 characters that is
    // followed by '\n' gets no extra break.
    if (g_column >= k_wrap_column) {
        std::fputc('\n', g_log);
        g_column = 0;
    }
    std::fputc(c, g_log);
    ++g_column;
}

void log_write(const char* text) {
    if (!text) text = "(null)";
    while (*text) log_put_char(*text++);
}

void log_write(const std::string& text) {
    for (char c : text) log_put_char(c);
}

void log_newline() { log_put_char('\n'); }

void log_write_line(const char* text) {
    log_write(text);
    log_newline();
}

void log_write_line(const std::string& text) {
    log_write(text);
    log_newline();
}

void cfg_dump_header() {
    log_write_line("Brennick ZUB++ (preprocessor) log of instrumentation settings");
    log_write_line("-------------------------------------------------------------");
    log_newline();
    log_write("Date: ");
    log_write(g_date);
    log_newline();
    std::string cwd;
    // An empty directory is shown when getcwd fails.
    if (!platform_getcwd(cwd)) cwd.clear();
    log_write("Current directory: ");
    log_write_line(cwd);
    log_newline();

    log_write_line("Used default configuration files:");
    // These are the default search places of the configuration files, each listed only when the
    // file exists.
    if (const char* home = platform_getenv("ZUBHOME")) list_if_readable(std::string(home) + "/zub.ini");
    if (const char* init = platform_getenv("ZUBINIT"))
        for (const std::string& name : cfg_split_file_list(init)) list_if_readable(name);
    list_if_readable("./zub.ini");
    log_newline();

    log_write_line("Global configuration parameters:");
    for (int index : {PARAM_TIMER, PARAM_TICK, PARAM_EXECUTION_COST_TYPE, PARAM_WARNING_LEVEL}) cfg_dump_param(index);
    log_newline();
}

void cfg_dump_param(int index) {
    // An index outside the parameter table writes nothing.
    if (index < 0 || index >= PARAM_COUNT) return;
    log_write("- ");
    log_write(param_def(static_cast<ParamIndex>(index)).name);
    log_write("=");
    bool first = true;
    // The values are joined with commas; a parameter without values gives "- NAME=".
    for (const std::string& value : param_values(index)) {
        if (!first) log_write(",");
        log_write(value);
        first = false;
    }
    log_newline();
}
