// Messages and error reporting.
#include "preerror.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The class picks the printed prefix and decides whether the warning filters apply to a message.
enum MessageClass { CLASS_ERROR, CLASS_WARNING, CLASS_INFO };

struct MessageDef {
    MessageClass cls;
    const char* text;  // null: the code has no message
};

// Texts bound every argument by a precision so that no line passes 997 characters.
const MessageDef k_messages[MESSAGE_COUNT] = {
    /*  0 */ {CLASS_ERROR, "Configuration parameter %.450s has illegal value \"%.450s\""},
    /*  1 */ {CLASS_ERROR, "Bad configuration format \"%.450s\" in file %.450s at line %lu"},
    /*  2 */ {CLASS_ERROR, "Bad identification stamp in symbol file %.900s"},
    /*  3 */ {CLASS_WARNING, "Bad or misplaced ZUB++ pragma \"%.450s\" in file %.450s at line %lu"},
    /*  4 */ {CLASS_ERROR, "Environment variable %.450s has illegal value \"%.450s\""},
    /*  5 */ {CLASS_ERROR, "Cannot close file %.450s: %.450s"},
    /*  6 */ {CLASS_ERROR, "(Command-line usage)"},
    /*  7 */ {CLASS_ERROR, "Cannot execute C or C++ preprocessor or preprocessing failed%.450s%.450s"},
    /*  8 */ {CLASS_ERROR, "Cannot execute C or C++ compiler or compilation failed%.450s%.450s"},
    /*  9 */ {CLASS_ERROR, "Cannot create file %.450s: %.450s"},
    /* 10 */ {CLASS_WARNING, "Identifier begins with 'zub_' in file %.900s at line %lu"},
    /* 11 */ {CLASS_WARNING, "Misplaced string %.450s in file %.450s at line %lu"},
    /* 12 */ {CLASS_ERROR, "Cannot get current directory: %.900s"},
    /* 13 */ {CLASS_ERROR, "Erroneous command line, %.450s %.450s"},
    /* 14 */ {CLASS_ERROR, "Unknown error"},
    /* 15 */ {CLASS_ERROR, nullptr},
    /* 16 */ {CLASS_ERROR, "Cannot execute linker or linking failed%.450s%.450s"},
    /* 17 */ {CLASS_ERROR, "Cannot create lock file %.450s: %.450s"},
    /* 18 */ {CLASS_ERROR, "Cannot remove lock file %.450s: %.450s"},
    /* 19 */ {CLASS_WARNING, "Mismatched \"ZUB ENDSKIP\" in file %.900s at line %lu"},
    /* 20 */ {CLASS_ERROR, "Missing definition \"%.900s\" in configuration file"},
    /* 21 */ {CLASS_ERROR, "(No error)"},
    /* 22 */ {CLASS_ERROR, "Cannot open file %.450s: %.450s"},
    /* 23 */ {CLASS_ERROR, "Out of memory"},
    /* 24 */ {CLASS_ERROR, "Cannot read file %.450s: %.450s"},
    /* 25 */ {CLASS_WARNING, "Pragma \"%.450s\" encountered in function body (file %.450s:%lu)"},
    /* 26 */ {CLASS_ERROR, "Syntax error in file %.450s at line %lu %.450s"},
    /* 27 */ {CLASS_ERROR, "Cannot create temporary file"},
    /* 28 */ {CLASS_WARNING, "Too complex code, reduced to decision coverage in file %.900s at line %lu"},
    /* 29 */ {CLASS_ERROR, "Counter limit reached %.900s"},
    /* 30 */ {CLASS_ERROR, "Cannot execute the user-specified command or the command failed: \"%.900s\""},
    /* 31 */ {CLASS_WARNING, "Declarations in while or for conditions not instrumented (file %.900s:%lu)"},
    /* 32 */ {CLASS_INFO, "Abnormal use of case/default, not instrumented (file %.900s:%lu)"},
    /* 33 */ {CLASS_ERROR, "Capacity restriction, something too big for ZUB++ (file %.900s:%lu)"},
    /* 34 */ {CLASS_ERROR, "Cannot write file %.450s: %.450s"},
    /* 35 */ {CLASS_WARNING, "Original compile/link command failed (-2comp)"},
    /* 36 */ {CLASS_WARNING, "Ternary-?: instrumented for decision coverage only in file %.900s at line %lu"},
    /* 37 */ {CLASS_INFO, "Decision not instrumented (because of 'const') in file %.900s at line %lu"},
    /* 38 */ {CLASS_INFO, "Cannot instrument in file %.900s at line %lu "},
};

// Never printed; it marks the build in the executable.
[[maybe_unused]] volatile const char k_version_stamp[] = "$VERSIONINFO$9.1.4.1$Apr  8 2022$14:17:57$$";
const char k_build_date[] = "Apr  8 2022";
const char k_product_title[] = "Test Coverage Analyzer for C/C++";

// Pending arguments of the next message. set_error_args and set_error_line fill them;
// format_error_message uses them and then clears them.
std::string g_arg1;
std::string g_arg2;
uint32_t g_arg_line = 0;
// Holds the last formatted line. format_error_message returns a reference to it, so the next call
// overwrites whatever an earlier caller still holds.
std::string g_message_line;

// Every hook starts null, and every use below tests for null first. An unset hook therefore acts
// as no option, no warning level and no cleanup step.
ReportHooks g_hooks;

// Cuts each argument to MESSAGE_ARG_MAX characters; the precisions in the templates then shorten
// it further to 450 or 900.
void store_arg(std::string& slot, std::string_view text) {
    slot.assign(text.substr(0, MESSAGE_ARG_MAX));
}

void clear_pending_args() {
    g_arg1.clear();
    g_arg2.clear();
    g_arg_line = 0;
}

// False for codes past the table, for code 21 (the no-error text) and for code 15, which has no
// text.
bool has_text(MessageCode code) {
    return code < MESSAGE_COUNT && code != MSG_NO_ERROR && k_messages[code].text != nullptr;
}

// The ordinal of the first "%lu" conversion of a template, 0 when it has none.
int line_argument_position(const char* templ) {
    // Numbers every conversion from 1, skips "%%" and the flag, width and precision characters,
    // and returns at the first conversion written lu. For "Syntax error in file %.450s at line %lu
    // %.450s", %.450s is 1 and %lu is 2, so the result is 2.
    int ordinal = 0;
    for (const char* p = templ; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++ordinal;
        const char* q = p + 1;
        while (*q && std::strchr("0123456789.-+ #", *q)) ++q;
        if (q[0] == 'l' && q[1] == 'u') return ordinal;
    }
    return 0;
}

// The second %s receives the literal text %ZUBHOME%, and that text is printed as it stands.
void print_usage_screen() {
    print_to_stream(stdout,
                    "\n"
                    "This is ZUB++ (v%s) Preprocessor utility, used for instrumenting,\n"
                    "compiling and linking the given C/C++ source files.\n"
                    "\n"
                    "Usage:\n"
                    "zub [zub-options] comp/link-command comp/link-options-and-files\n"
                    "\n"
                    "[zub-options]:\n"
                    "   [-i {f|d|m|te|ti}...] [-n symbolfile]\n"
                    "   [-v] [-V] [-k] [-h] [@optionsfile]...\n"
                    "   [-c conf-file[;conf-file]...]... [-C conf-param{=value|+value|-value}]...\n"
                    "   [-2comp] [-no-comp] [-no-templates] [-no-warnings] [-dump-config]\n"
                    "\n"
                    "Read more from 'man zub' or from the 'doc' subdirectory of %s.\n"
                    "\n",
                    get_version_string(), "%ZUBHOME%");
}

// Errors are always shown. -no-warnings hides both warnings and info messages. A warning is
// otherwise shown unless WARNING_LEVEL is "none". An info message is shown only with WARNING_LEVEL
// "info" or with -v. A null level from the hook counts as the empty level.
bool message_is_shown(MessageCode code) {
    if (!is_warning(code) && !is_info_warning(code)) return true;
    bool no_warnings = g_hooks.no_warnings && g_hooks.no_warnings();
    if (no_warnings) return false;
    const char* level = g_hooks.warning_level ? g_hooks.warning_level() : "";
    if (!level) level = "";
    if (is_warning(code)) return std::strcmp(level, "none") != 0;
    if (std::strcmp(level, "info") == 0) return true;
    return g_hooks.verbose && g_hooks.verbose();
}

}  // namespace

ReportHooks& report_hooks() { return g_hooks; }

// Null texts are replaced, so a template never receives a null pointer for a %s argument.
void set_error_args(const char* text1, const char* text2) {
    store_arg(g_arg1, text1 ? text1 : "(null)");
    store_arg(g_arg2, text2 ? text2 : "(null)");
}

void set_error_args(std::string_view text1, std::string_view text2) {
    store_arg(g_arg1, text1);
    store_arg(g_arg2, text2);
}

// The line stays set until the next formatted message clears it. A template with %lu printed while
// no line is set shows 0.
void set_error_line(uint32_t line) { g_arg_line = line; }

bool is_warning(MessageCode code) {
    return code < MESSAGE_COUNT && k_messages[code].cls == CLASS_WARNING;
}

bool is_info_warning(MessageCode code) {
    return code < MESSAGE_COUNT && k_messages[code].cls == CLASS_INFO;
}

const std::string& format_error_message(MessageCode code) {
    // A code without text is reported as an internal error and is then formatted as message 14.
    if (!has_text(code)) {
        print_internal_error("preerror", __LINE__);
        code = MSG_UNKNOWN_ERROR;
    }
    const char* templ = k_messages[code].text;
    const char* a1 = g_arg1.c_str();
    const char* a2 = g_arg2.c_str();
    unsigned long line = g_arg_line;

    char text[1000];
    // Where %lu sits decides where the line goes among the two text arguments, so one pair of text
    // slots and one line serve every template. For message 1, %lu is third, giving a1, a2, line.
    // With no %lu the line is not passed at all.
    switch (line_argument_position(templ)) {
    case 0: std::snprintf(text, sizeof text, templ, a1, a2); break;
    case 1: std::snprintf(text, sizeof text, templ, line, a1, a2); break;
    case 2: std::snprintf(text, sizeof text, templ, a1, line, a2); break;
    case 3: std::snprintf(text, sizeof text, templ, a1, a2, line); break;
    default: text[0] = '\0'; break;
    }

    char full[1000];
    // Warnings and info messages share the warning prefix. The number printed is the code itself,
    // so a bad code appears as 14.
    const char* prefix = (is_warning(code) || is_info_warning(code)) ? "ZUB++ warning %d: %s\n"
                                                                       : "ZUB++ error %d: %s\n";
    std::snprintf(full, sizeof full, prefix, static_cast<int>(code), text);
    g_message_line = full;
    // Clearing here keeps the arguments of one message from reaching the next.
    clear_pending_args();
    return g_message_line;
}

// Code 13 adds a usage hint after its message. REPORT_FATAL stops for every code,
// REPORT_FATAL_UNLESS_WARNING stops only for errors, and REPORT_CONTINUE never stops. The stop
// happens even when the filters hid the message.
void report_error(MessageCode code, unsigned action) {
    if (code == MSG_USAGE) {
        print_usage_screen();
        std::exit(0);
    }
    if (message_is_shown(code)) write_message_to_stderr(format_error_message(code).c_str());
    if (code == MSG_BAD_COMMAND_LINE) print_to_stream(stderr, "Type 'zub -h' for usage information\n");

    bool stop = action == REPORT_FATAL ||
                (action == REPORT_FATAL_UNLESS_WARNING && !is_warning(code) && !is_info_warning(code));
    if (stop) fatal_stop();
}

void report_fatal(MessageCode code, std::string_view text1, std::string_view text2) {
    set_error_args(text1, text2);
    report_error(code, REPORT_FATAL);
    // report_error with REPORT_FATAL already ends the process. This call makes the noreturn
    // promise visible in this function's own body.
    fatal_stop();
}

void fatal_stop() {
    // Hooks are cleared before they run so that a report made inside one
    // cannot start a second stop.
    if (auto take_back = g_hooks.take_back_record) {
        g_hooks.take_back_record = nullptr;
        take_back();
    }
    if (auto release = g_hooks.release_lock) {
        g_hooks.release_lock = nullptr;
        release();
    }
    if (auto close_files = g_hooks.close_tracked_files) {
        g_hooks.close_tracked_files = nullptr;
        close_files();
    }
    std::exit(1);
}

void print_internal_error(const char* module, unsigned long line) {
    // Flushing stdout first keeps the notice after any normal output that is still pending.
    std::fflush(stdout);
    std::fprintf(stderr, "** Please notify vendor about error on\n** line %lu, module %s\n\n", line, module);
    std::fflush(stderr);
}

const char* get_version_string() {
    // Formatted once, on the first call, into a static buffer that every later call returns.
    static char version[32];
    if (!version[0]) std::snprintf(version, sizeof version, "%d.%d.%d.%d", 9, 1, 4, 1);
    return version;
}

void print_banner() {
    const char* stars = "*****************************************************************************";
    // sizeof counts the terminator, so subtracting 1 and then 4 points at the last four characters
    // of the build date text.
    const char* year = k_build_date + sizeof k_build_date - 1 - 4;
    print_to_stream(stderr,
                    "%s\n"
                    "*           ZUB++, %s, Version %-14s *\n"
                    "*                                                                           *\n"
                    "*                             THE PREPROCESSOR                              *\n",
                    stars, k_product_title, get_version_string());
    print_to_stream(stderr,
                    "*                                                                           *\n"
                    "*   Instruments C and C++ sources for function, decision and condition      *\n"
                    "*   coverage and for timing.               Copyright (c) 1996-%4s Brennick *\n"
                    "%s\n"
                    "\n"
                    "\n",
                    year, stars);
}

void print_to_stream(FILE* stream, const char* format, ...) {
    // Any stream other than stdout or stderr is ignored and nothing is printed to it.
    if (stream != stdout && stream != stderr) return;
    if (stream == stderr) std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    if (stream == stderr) std::fflush(stderr);
}

void write_message_to_stderr(const char* text) {
    std::fflush(stdout);
    // Printed as given with no newline added; the lines from format_error_message already end in
    // one.
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void print_line_to_stderr(const char* text) { print_to_stream(stderr, "%s\n", text); }
