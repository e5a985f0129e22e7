// The user's compile or link command: the -dump-config log of the options and
// the command, the choice of the command's configuration section, the -C
// overrides and validation, the RUN_BEFORE_ALL hooks, and the classification
// of every argument as a compiler option (with the values it takes) or a file
// of some kind, from which the source-file records and the final command are
// built (source_records).
#pragma once

#include <string>
#include <string_view>

#include "options.h"

// Called once by main after the configuration is loaded. With -V and no
// command the process ends here with status 0.
void prepare_command();

// Makes the command section that names the command word current; a command
// word that no section names is message 13, fatal.
void select_command_section(CommandArg* command_arg);
// Gives every argument after the command word its kind, moves the values of
// compiler options into their option, remembers the compile-only and
// compile-output arguments, and resolves a symbol-file stem "-".
void classify_command_args(CommandArg* command_arg);
// One PARAMS, PARAMS_SEPARATE, PARAMS_OPTIONAL or PARAMS_LIST pattern against
// one option argument, with the OPTCHARS value of its first character.
bool match_compiler_option(CommandArg* arg, const std::string& group, const std::string& pattern, int param);
// Sets arg's kind when its extension is listed in the extension parameter.
bool match_extension_param(CommandArg* arg, int param, ArgKind kind);
// True when the option text is the same option as a value of the list parameter.
bool option_matches_param(std::string_view text, int param);
// The same for a classified option argument, whose first value a list value
// "OPTION VALUE" also names (-x c++-header matches -x c++-header and
// -xc++-header, not -x c++).
bool arg_matches_param(const CommandArg* arg, int param);
// The first OPTCHARS value that holds ch, or null.
const std::string* find_optchars_value(char ch);
// The same option, whatever character of its OPTCHARS group begins it.
bool same_option(const std::string& text, const std::string& option);

// What an argument says of the language of the files after it: nothing (no
// language option), their extensions decide (OPT_LANGUAGE_NONE), a language
// that zub does not instrument (a value that no OPT_LANGUAGE_* list names:
// -x assembler), or one of the four languages. A long option of the lists
// ("--language c++") is also taken in one word with "=" ("--language=c++").
enum OptionLanguage { OPTLANG_NOT, OPTLANG_NONE, OPTLANG_OTHER, OPTLANG_C, OPTLANG_CXX, OPTLANG_OBJC, OPTLANG_OBJCXX };
OptionLanguage option_language(const CommandArg* arg);
// The language option in force for a file of the command when it names one
// of the four languages: the last one before it; else null.
const CommandArg* language_option_before(const CommandArg* command_arg, const CommandArg* file);

// The last compile-only and compile-output options of the command, null for none.
const CommandArg* get_compile_only_arg();
const CommandArg* get_compile_output_arg();
