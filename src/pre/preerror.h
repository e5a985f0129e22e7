// Messages and error reporting: the one numbered message table, the usage
// screen, the -V banner, the version text and the console print helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

using MessageCode = unsigned;

// Message codes that the code names; the table in preerror.cpp holds them all.
enum : MessageCode {
    MSG_ILLEGAL_PARAM_VALUE = 0,
    MSG_BAD_CONFIG_FORMAT = 1,
    MSG_BAD_SYMFILE_STAMP = 2,
    MSG_BAD_PRAGMA = 3,
    MSG_ILLEGAL_ENV_VALUE = 4,
    MSG_CANNOT_CLOSE = 5,
    MSG_USAGE = 6,
    MSG_PREPROCESSOR_FAILED = 7,
    MSG_COMPILER_FAILED = 8,
    MSG_CANNOT_CREATE = 9,
    MSG_ZUB_IDENTIFIER = 10,
    MSG_MISPLACED_STRING = 11,
    MSG_NO_CURRENT_DIR = 12,
    MSG_BAD_COMMAND_LINE = 13,
    MSG_UNKNOWN_ERROR = 14,
    MSG_LINKER_FAILED = 16,
    MSG_CANNOT_CREATE_LOCK = 17,
    MSG_CANNOT_REMOVE_LOCK = 18,
    MSG_MISMATCHED_ENDSKIP = 19,
    MSG_MISSING_DEFINITION = 20,
    MSG_NO_ERROR = 21,
    MSG_CANNOT_OPEN = 22,
    MSG_OUT_OF_MEMORY = 23,
    MSG_CANNOT_READ = 24,
    MSG_PRAGMA_IN_BODY = 25,
    MSG_SYNTAX_ERROR = 26,
    MSG_CANNOT_CREATE_TEMP = 27,
    MSG_TOO_COMPLEX = 28,
    MSG_COUNTER_LIMIT = 29,
    MSG_USER_COMMAND_FAILED = 30,
    MSG_DECL_IN_CONDITION = 31,
    MSG_ABNORMAL_CASE = 32,
    MSG_CAPACITY = 33,
    MSG_CANNOT_WRITE = 34,
    MSG_ORIGINAL_COMMAND_FAILED = 35,
    MSG_TERNARY_DECISION_ONLY = 36,
    MSG_CONST_DECISION = 37,
    MSG_CANNOT_INSTRUMENT = 38,
};

constexpr MessageCode MESSAGE_COUNT = 39;

enum ReportAction : unsigned {
    REPORT_CONTINUE = 0,
    REPORT_FATAL = 1,
    REPORT_FATAL_UNLESS_WARNING = 2,
};

// Each message text argument is kept to this many characters.
constexpr size_t MESSAGE_ARG_MAX = 999;

// Pending arguments of the next message. A null text is stored as "(null)".
void set_error_args(const char* text1, const char* text2);
void set_error_args(std::string_view text1, std::string_view text2);
void set_error_line(uint32_t line);

// Prints the message when its class is shown, then applies the action.
// Code 6 prints the usage screen and ends the process with status 0.
void report_error(MessageCode code, unsigned action);
// set_error_args, then the message and the fatal stop.
[[noreturn]] void report_fatal(MessageCode code, std::string_view text1, std::string_view text2);

// Builds "ZUB++ error N: text\n" (or warning) and clears the pending arguments.
const std::string& format_error_message(MessageCode code);

bool is_warning(MessageCode code);
bool is_info_warning(MessageCode code);

// Prints the notice of an internal inconsistency; does not stop.
void print_internal_error(const char* module, unsigned long line);

void print_banner();
const char* get_version_string();

// printf to stdout, or to stderr with stdout flushed first and stderr after.
void print_to_stream(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void write_message_to_stderr(const char* text);
void print_line_to_stderr(const char* text);

// The fatal stop: releases the symbol-file lock, closes the tracked streams and
// ends the process with status 1 (exit handlers then remove temporary files).
[[noreturn]] void fatal_stop();

// Later subsystems fill these in; until they do, the reporter behaves as if no
// configuration were loaded, no option given and no lock or stream held.
struct ReportHooks {
    const char* (*warning_level)() = nullptr;  // WARNING_LEVEL of the configuration
    bool (*no_warnings)() = nullptr;           // -no-warnings
    bool (*verbose)() = nullptr;               // -v
    void (*take_back_record)() = nullptr;      // first step of the fatal stop
    void (*release_lock)() = nullptr;          // second step of the fatal stop
    void (*close_tracked_files)() = nullptr;   // third step of the fatal stop
};
ReportHooks& report_hooks();
