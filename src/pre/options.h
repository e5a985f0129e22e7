// The tool's own options: the flags and values that the rest of the tool
// reads, the instrumentation mode, the list of all arguments with the command
// argument, and ZUBOPTS, which passes the options used on to child processes.
//
// zub [zub-options] comp/link-command comp/link-options-and-files
//
// read_zub_options() builds one list of CommandArgs from ZUBOPTS and the
// command line, expands @optionsfile arguments in place, and parses the tool's
// options from its head. The first argument that is not a tool option is the
// command argument (g_command_arg); it and the arguments after it are the
// user's compile or link command, which the command analysis classifies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preerror.h"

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
    uint8_t two_compile = 0;   // -2comp (the command analysis may set it too)
    uint8_t no_comp = 0;       // -no-comp
    uint8_t no_warnings = 0;   // -no-warnings
    uint8_t dump_config = 0;   // -dump-config
    bool has_config_files = false;
    std::string config_files;  // the -c values joined with ';'
    std::string symbol_file = "MON";  // -n
    // The -C values in command-line order, not yet applied. Whoever applies
    // them (apply_option_overrides) empties the list.
    std::vector<std::string> overrides;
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
// Under -v: "zub: " and the two texts, one line on standard error.
void print_verbose(std::string_view what, std::string_view text = {});

// --- Arguments -----------------------------------------------------------

// What an argument of the command is; set by the command analysis, not read
// before it.
enum ArgKind : uint32_t {
    ARG_OPTION = 0,        // an option of the user's tool
    ARG_C = 1,             // source files by language
    ARG_CXX = 2,
    ARG_OBJC = 3,
    ARG_CSHARP = 4,
    ARG_JAVA = 5,
    ARG_INSTRUMENTED = 6,  // an instrumented source, its text now the object name
    ARG_OTHER = 7,         // any other file, excluded sources included
};

// One value that a compiler option took.
struct OptValue {
    std::string value;
};

// One argument. The arguments form one singly linked list; each node is
// owned by the list and made with new (new_command_arg) and freed with
// free_command_args. Nodes may be unlinked, relinked and inserted anywhere.
struct CommandArg {
    ArgKind kind = ARG_OTHER;
    std::string text;
    std::vector<OptValue> values;  // empty until a compiler option takes values
    uint8_t attached = 0;          // 1: the one value was attached to the option's text
    CommandArg* next = nullptr;
};

CommandArg* new_command_arg(std::string_view text);
// Frees `head` and every argument after it.
void free_command_args(CommandArg* head);
// The last argument of the list that starts at `head` (null for none).
CommandArg* last_command_arg(CommandArg* head);

// The process-wide argument list and the option parser's positions in it.
extern CommandArg* g_arg_list;         // the head of the list
extern CommandArg* g_opt_cursor;       // the next argument the option parser looks at
extern CommandArg* g_last_consumed;    // the last argument the option parser used, or null
extern CommandArg* g_command_arg;      // the command word (first non-option), or null

// Frees the whole argument list and forgets the positions.
void free_argument_list();

// Splits a text into arguments at blanks, tabs, newlines, vertical tabs,
// form feeds and carriage returns outside double quotes. Double quotes group
// and are removed; a backslash run before a double quote is halved, and an odd
// one makes the quote a literal character. Empty arguments are dropped.
// Returns the new list (null for a text without arguments).
CommandArg* split_into_args(std::string_view text);

// The form of a word that split_into_args reads back as the same word:
// unchanged when it holds nothing special, else in double quotes with its
// quotes and the backslashes before them escaped.
std::string quote_option_word(std::string_view word);

// --- Parsing ---------------------------------------------------------------

// Builds the argument list from ZUBOPTS and argv[1..argc-1] and parses it.
// No argument at all, -h and -? print the usage screen (status 0); any option
// error is message 13 and status 1.
void read_zub_options(int argc, char** argv);

// Parses the list from the option cursor: 21, 6 for -h/-?, 13 for an option
// error (message arguments set), 23 when ZUBOPTS cannot be updated. At the end
// ZUBOPTS holds every option used, once each (removed when none was used).
MessageCode parse_zub_options();

// Reads the answer file of a RUN_BEFORE_ALL hook as further options, placed
// before the command argument, applies the collected -C values and validates
// the configuration again.
void apply_run_before_all_answer(const std::string& answer_file);

// Applies every collected -C value, in order, to the current configuration
// section and empties the list.
void apply_option_overrides();
