// Running the child processes of a run: the preprocessor through its command
// template, the compile of an instrumented file, the final command, the hook
// commands and the -2comp run; response files for long option lists.
//
// A command is an argument vector; its text form (words joined by blanks,
// quoted where they need it) serves only for -v lines, messages and the
// length estimate that decides on a response file. Only a template that holds
// one of < > | & runs through /bin/sh -c, with every value single-quoted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A command ready to run.
struct RunLine {
    std::vector<std::string> argv;  // the words, when no shell is needed
    std::string script;             // the /bin/sh -c script, when one is
    bool shell = false;
    std::string text;               // the text form
};

// The user's compile or link command: the command word and every argument
// after it. Set once by the command analysis; the hooks and -2comp use it.
void set_user_command(const std::vector<std::string>& words);
const std::vector<std::string>& get_user_command();

// The text form of a list: every item through quote_if_needed, joined by
// single blanks ("" for an empty list).
std::string join_quoted_list(const std::vector<std::string>& list);
RunLine make_run_line(const std::vector<std::string>& argv);

// Runs one command and waits: true when it ended with status 0. On failure
// the message arguments are set for the caller's report (": 0x1A", "";
// ": " and the system's text when it cannot start or was killed by a signal).
bool run_command(const RunLine& line);

// The file name of a line marker ("# 1 \"a.c\"" or "#line 1 \"a.c\"", perhaps
// with flags after it), its escapes undone: gcc writes \\, \" and \n, clang
// also \t and the octal escapes of other bytes; with `open` and `close` the
// places of the quotes around it. False for any other line.
bool line_marker_name(std::string_view line, std::string& name, size_t* open = nullptr, size_t* close = nullptr);
// The name of a line marker from just after its opening quote at i, its
// escapes undone as above: the place of the closing quote, npos when none.
size_t line_marker_unescape(std::string_view line, size_t i, std::string& name);

// Fills a preprocessor template in one pass over it: %COMMAND%, %FILE%,
// %RESULT% and %FLAGS% are replaced by their values and no replaced text is
// looked at again. %FLAGS% stands for any number of words.
RunLine expand_preprocessor_command(const std::string& source, const std::string& result_file,
                                    const std::string& compiler, const std::string& templ,
                                    const std::vector<std::string>& preproc_options);
bool template_needs_shell(const std::string& templ);

// The steps of a run; each failure is a fatal message (7, 8 or 16, 30).
void run_preprocessor(const std::string& source, const std::string& result_file, const std::string& compiler,
                      const std::string& templ, std::vector<std::string>& preproc_options);
// The second run (PREPROC_FINAL) over the instrumented file: its failure,
// or a run that leaves no text, is message 8, as a failing compile is.
void run_final_preprocessor(const std::string& instrumented_file, const std::string& result_file,
                            const std::string& compiler, const std::string& templ,
                            std::vector<std::string> options);
// The compile: the compiler, its options, the words of `before_file` (never
// moved into a response file) and the file.
void compile_instrumented_file(const std::string& instrumented_file, const std::string& compiler,
                               std::vector<std::string>& compile_options,
                               const std::vector<std::string>& before_file);
void run_final_command(const std::string& program, std::vector<std::string>& args, bool is_link);
void run_user_hook(const std::string& hook, const std::string& compiler, const std::string& source,
                   const std::string& file);
// Runs the hook with a new, empty answer file and returns that file's name.
std::string run_before_all_hook(const std::string& hook);
// The user's command unchanged; a failure is warning 35 and the run goes on.
void run_original_command();

// Response files. The words of OPT_NO_OPTFILE that must stay on the command
// line leave `list` (the first equal item per value) and are returned.
std::vector<std::string> split_no_optfile_options(std::vector<std::string>& list);
// When the text form of `line_length` exceeds the response-file limit and an
// OPTFILE value is configured, `options` becomes the kept words followed by
// the response-file reference; returns true when it did.
bool move_options_to_response_file(std::vector<std::string>& options, size_t line_length);
// The content of a response file for these words in gcc's @file syntax: a
// backslash before every blank, quote and backslash; items are separated by
// a blank, or by a line end where a line would reach 100000 characters.
std::string response_file_text(const std::vector<std::string>& words);
// The words of a response file in gcc's @file syntax: blanks separate words;
// single and double quotes group; a backslash takes the next character as it is.
std::vector<std::string> split_response_file_words(const std::string& text);
// The response-file limit: MAX_CMDLINE_LENGTH, read at its first use and kept.
unsigned long long response_file_limit();
// Forgets the limit read so far (tests that change the configuration).
void reset_run_limits();
