// The source files of the command: one record for every source file to
// instrument, in the order of the command's arguments, and the final command
// that runs after them (the link, the rest of a compile, or the user's
// command unchanged). The build driver fills the list; the symbol file's
// source cursor walks it.
#pragma once

#include <string>
#include <vector>

#include "language.h"
#include "options.h"

struct SourceFileRecord {
    std::string source;    // the argument as typed
    std::string object;    // the object file the instrumented compile must produce
    std::string compiler;  // the command word as typed
    Language language = LANG_CXX;
    std::vector<std::string> preproc_options;  // the words that replace %FLAGS% in the preprocessor template
    std::vector<std::string> compile_options;  // the words between the compiler and the instrumented file
    // With PREPROC_FINAL: the words that replace %FLAGS% in it (the compile
    // options but the output, the compile-only option and OPT_NO_PREPROC),
    // the options of the compile of the final text (the compile options but
    // OPT_NO_FINAL_COMPILE), and the words that mark the final text as
    // preprocessed text of the source's language (OPT_PREPROCESSED_*). No
    // words there: the compile reads the instrumented file itself.
    std::vector<std::string> final_preproc_options;
    std::vector<std::string> final_compile_options;
    std::vector<std::string> preprocessed_option;
};

inline std::vector<SourceFileRecord> g_source_records;

struct FinalCommand {
    std::string program;
    std::vector<std::string> args;
    bool is_link = false;  // chooses the message that reports a failure (16, else 8)
};

// 1 when the command has source files to instrument.
inline bool g_has_sources_to_instrument = false;

const SourceFileRecord& get_source_record(size_t n);
size_t count_source_records();
// Null when the command yields no final command.
FinalCommand* get_final_command();
// Forgets the records and the final command (tests).
void clear_command_records();

// Replaces every compiler option file argument (OPTFILE) by the file's
// arguments; a file that names itself, directly or through others, is
// message 13.
void expand_compiler_option_files(CommandArg* command_arg);
// The command unchanged as the final command, when it must not be
// instrumented (an OPT_NO_ZUB option, or no file at all); true when it is.
bool make_pass_through_command(CommandArg* command_arg);
// The records and the final command of every TYPE but "borland_linker".
void build_command_records(CommandArg* command_arg);
SourceFileRecord make_source_record(CommandArg* command_arg, const CommandArg* source_arg, bool compile_only);
// One argument with its values as words: the option alone, the option with
// its attached value, or the option followed by each separate value.
void add_arg_to_list(std::vector<std::string>& list, const CommandArg* arg);
// A Borland-style link: the LIBRARY values go at the start of the fourth
// comma-separated field, on the command line or in a copy of its response file.
void build_borland_command(CommandArg* command_arg);
bool insert_borland_libraries(CommandArg* arg, unsigned& comma_count);
// The name of a copy of the response file with the libraries inserted, or "".
std::string rewrite_borland_response_file(unsigned& comma_count, const std::string& name);
