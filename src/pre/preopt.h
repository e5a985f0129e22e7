// The tool's own options: the flags and values that the rest of the tool
// reads, the instrumentation mode, and the argument list with the command.
#pragma once

#include <cstdint>
#include <string>

// The five measures of -i. Without -i: function and decision.
struct InstrumentationMode {
    uint8_t function = 1;
    uint8_t decision = 1;
    uint8_t multicondition = 0;
    uint8_t timing_inclusive = 0;
    uint8_t timing_exclusive = 0;
};

// Option flags and values, set by the option parser (and by a RUN_BEFORE_ALL
// answer). Parts that read the mode, -2comp and -dump-config read them here.
struct ZubOptions {
    InstrumentationMode mode;
    uint8_t keep = 0;          // -k
    uint8_t verbose = 0;       // -v
    uint8_t version = 0;       // -V
    uint8_t no_templates = 0;  // -no-templates
    uint8_t two_compile = 0;   // -2comp
    uint8_t no_comp = 0;       // -no-comp
    uint8_t no_warnings = 0;   // -no-warnings
    uint8_t dump_config = 0;   // -dump-config
    bool has_config_files = false;
    std::string config_files;  // the -c values joined with ';'
    std::string symbol_file = "MON";  // -n
};

extern ZubOptions g_opts;

// Lets the error reporter see -v and -no-warnings (called at start-up).
void install_option_report_hooks();

// Queries.
const std::string* get_config_file_list();  // null when -c was not given
uint8_t get_opt_keep();
uint8_t get_opt_verbose();
uint8_t get_opt_version();
uint8_t get_opt_no_comp();
uint8_t get_opt_no_templates();
uint8_t get_opt_no_warnings();
const std::string& get_opt_symbol_file();
