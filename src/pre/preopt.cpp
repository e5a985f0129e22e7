// The tool's own options.
#include "preopt.h"

#include "preerror.h"

// The single option record that the parser fills and every query below reads. Its defaults are the
// member initializers of ZubOptions.
ZubOptions g_opts;

namespace {

// The reporter asks for -v and -no-warnings through its hooks.
bool no_warnings_for_reports() { return g_opts.no_warnings != 0; }
bool verbose_for_reports() { return g_opts.verbose != 0; }

}  // namespace

// Until this runs, the reporter sees neither -v nor -no-warnings when it filters warnings and info
// messages.
void install_option_report_hooks() {
    report_hooks().no_warnings = no_warnings_for_reports;
    report_hooks().verbose = verbose_for_reports;
}

// Returns null rather than an empty string when -c was not given, so callers can tell a missing -c
// from an empty value.
const std::string* get_config_file_list() { return g_opts.has_config_files ? &g_opts.config_files : nullptr; }
uint8_t get_opt_keep() { return g_opts.keep; }
uint8_t get_opt_verbose() { return g_opts.verbose; }
uint8_t get_opt_version() { return g_opts.version; }
uint8_t get_opt_no_comp() { return g_opts.no_comp; }
uint8_t get_opt_no_templates() { return g_opts.no_templates; }
uint8_t get_opt_no_warnings() { return g_opts.no_warnings; }
const std::string& get_opt_symbol_file() { return g_opts.symbol_file; }
