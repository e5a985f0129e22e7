// The user's compile or link command.
#include "command.h"

#include <cstdlib>

#include "platform.h"
#include "preerror.h"
#include "config_log.h"
#include "parameters.h"
#include "prepath.h"
#include "source_records.h"
#include "run_commands.h"

namespace {

const CommandArg* g_compile_only_arg = nullptr;
const CommandArg* g_compile_output_arg = nullptr;

// The head of the log, the options and the command; a log without a command
// is complete here.
void write_dump_config_head() {
    if (!log_open("zub")) report_fatal(MSG_CANNOT_OPEN, log_get_file_name(), "");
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

// The command's own parameters, after the hooks had their say. A log that a
// RUN_BEFORE_ALL answer asked for was never opened and gets nothing.
void write_dump_config_tail() {
    if (!log_is_open()) return;
    log_write_line("Command specific configuration settings:");
    for (int index = PARAM_COMMAND; index <= PARAM_MAX_CMDLINE_LENGTH; ++index) cfg_dump_param(index);
    log_newline();
    log_write_line("End of -dump-config log.");
    log_close();
}

std::vector<std::string> command_words(const CommandArg* command_arg) {
    std::vector<std::string> words;
    for (const CommandArg* a = command_arg; a; a = a->next) words.push_back(a->text);
    return words;
}

// The command word matches a COMMAND value V as W, B (its base name), with
// ".exe", "-orig" or "-orig.exe" after V.
bool command_matches(const std::string& word, const std::string& value) {
    std::string_view base = find_base_name(word);
    for (const char* suffix : {"", ".exe", "-orig", "-orig.exe"}) {
        std::string v = value + suffix;
        if (path_equal(word, v) || path_equal(base, v)) return true;
    }
    return false;
}

bool find_section_for(const std::string& word) {
    for (const std::string* name = cfg_first_command_section(); name; name = cfg_next_command_section()) {
        CfgIterator it;
        for (const std::string* v = cfg_first_value(PARAM_COMMAND, it); v; v = cfg_next_value(it))
            if (command_matches(word, *v)) return true;
    }
    return false;
}

// The shortened command word (gcc.exe, gcc-orig, gcc-12.2 -> gcc), or the
// word itself when no rule applies.
std::string shorten_command_word(const std::string& word) {
    if (word.size() >= 5 && word.ends_with(".exe")) return word.substr(0, word.size() - 4);
    if (word.size() > 5 && word.ends_with("-orig")) return word.substr(0, word.size() - 5);
    if (word.empty()) return word;
    size_t i = word.size() - 1;
    while (i > 0 && ((word[i] >= '0' && word[i] <= '9') || word[i] == '.')) --i;
    if (word[i] == '-') return word.substr(0, i);
    return word;
}

[[noreturn]] void bad_command_line(const char* text, std::string_view detail) {
    report_fatal(MSG_BAD_COMMAND_LINE, text, detail);
}

bool is_file_kind(ArgKind kind) { return kind != ARG_OPTION; }

// The symbol-file name "<dir>/-" becomes "<dir>/MON-<stem of the file>".
void resolve_symbol_file_stem(const std::string& file) {
    std::string& sym = g_opts.symbol_file;
    if (copy_base_name_without_extension(sym) != "-") return;
    sym = copy_directory_part(sym) + "MON-" + copy_base_name_without_extension(file);
}

// Takes the values of a PARAMS_LIST option that go on after the first one.
void take_list_values(CommandArg* arg, const std::string& pattern) {
    const std::string& separators = cfg_get_value(PARAM_PARAMS_LIST_SEPARATOR);
    auto is_sep = [&](char c) { return separators.find(c) != std::string::npos; };
    for (;;) {
        CommandArg* next = arg->next;
        if (!separators.empty()) {
            const std::string& last = arg->values.back().value;
            bool last_ends_in_sep = !last.empty() && is_sep(last.back());
            bool next_starts_with_sep = next && !next->text.empty() && is_sep(next->text[0]);
            if (!last_ends_in_sep && !next_starts_with_sep) return;
            if (!next) bad_command_line("argument missing for compiler option", pattern);
        }
        if (!next) return;
        arg->values.push_back(OptValue{next->text});
        arg->next = next->next;
        next->next = nullptr;
        free_command_args(next);
    }
}

// How a PARAMS* pattern claims an option text: not at all, with the rest of
// the text as its value, with no value, or with the next argument as its value.
enum class Claim { none, attached, alone, next };

Claim pattern_claim(std::string_view text, const std::string& group, const std::string& pattern, int param) {
    if (pattern.empty() || text.empty() || group.find(pattern[0]) == std::string::npos) return Claim::none;
    if (text.size() < pattern.size() || text.substr(1, pattern.size() - 1) != std::string_view(pattern).substr(1))
        return Claim::none;
    if (text.size() > pattern.size())
        return param == PARAM_PARAMS_SEPARATE || param == PARAM_PARAMS_LIST ? Claim::none : Claim::attached;
    return param == PARAM_PARAMS_OPTIONAL ? Claim::alone : Claim::next;
}

const int kPatternParams[] = {PARAM_PARAMS, PARAM_PARAMS_SEPARATE, PARAM_PARAMS_OPTIONAL, PARAM_PARAMS_LIST};

// True when the text, as an argument of its own, would be an option that
// takes the next argument as its value.
bool takes_next_argument(std::string_view text) {
    const std::string* group = text.empty() ? nullptr : find_optchars_value(text[0]);
    if (!group) return false;
    for (int param : kPatternParams) {
        CfgIterator it;
        for (const std::string* p = cfg_first_value(param, it); p; p = cfg_next_value(it)) {
            Claim claim = pattern_claim(text, *group, *p, param);
            if (claim != Claim::none) return claim == Claim::next;
        }
    }
    return false;
}

// An option that passes its value on to another tool, one word per pair
// (-Xclang -include-pch -Xclang x.pch): when the value is an option that takes
// the next argument, the next pair holds that argument and joins the option,
// so that the option lists see the passed-on option with its value as one.
void take_passed_on_value(CommandArg* arg) {
    CommandArg* again = arg->next;
    if (!again || again->text != arg->text || !again->next) return;
    if (!takes_next_argument(arg->values.back().value)) return;
    CommandArg* value = again->next;
    arg->values.push_back(OptValue{again->text});
    arg->values.push_back(OptValue{value->text});
    arg->next = value->next;
    value->next = nullptr;
    free_command_args(again);
}

// The option text (and its first value, null for none) against the values of
// a list parameter. A value "OPTION VALUE" names the option only with that
// first value (-x c++-header); any other value names the option whatever it takes.
bool option_with_value_matches(std::string_view text, const std::string* value, int param) {
    if (text.empty()) return false;
    const std::string* group = find_optchars_value(text[0]);
    if (!group) return false;
    CfgIterator it;
    for (const std::string* v = cfg_first_value(param, it); v; v = cfg_next_value(it)) {
        std::string_view option = *v;
        if (size_t blank = option.find(' '); blank != std::string_view::npos) {
            if (!value || option.substr(blank + 1) != *value) continue;
            option = option.substr(0, blank);
        }
        if (option.empty() || group->find(option[0]) == std::string::npos) continue;
        if (text.substr(1) == option.substr(1)) return true;
    }
    return false;
}

}  // namespace

const CommandArg* get_compile_only_arg() { return g_compile_only_arg; }
const CommandArg* get_compile_output_arg() { return g_compile_output_arg; }

const std::string* find_optchars_value(char ch) {
    CfgIterator it;
    for (const std::string* v = cfg_first_value(PARAM_OPTCHARS, it); v; v = cfg_next_value(it))
        if (v->find(ch) != std::string::npos) return v;
    return nullptr;
}

bool option_matches_param(std::string_view text, int param) { return option_with_value_matches(text, nullptr, param); }

bool same_option(const std::string& text, const std::string& option) {
    const std::string* group = text.empty() ? nullptr : find_optchars_value(text[0]);
    return group && !option.empty() && group->find(option[0]) != std::string::npos &&
           text.compare(1, std::string::npos, option, 1) == 0;
}

OptionLanguage option_language(const CommandArg* arg) {
    if (arg->kind != ARG_OPTION) return OPTLANG_NOT;
    std::string option = arg->text;
    std::string_view value;
    size_t equals = std::string::npos;
    if (!arg->values.empty()) {
        value = arg->values.front().value;
    } else if (arg->text.starts_with("--") && (equals = arg->text.find('=')) != std::string::npos) {
        option.resize(equals);
        value = std::string_view(arg->text).substr(equals + 1);
    } else {
        return OPTLANG_NOT;
    }
    static const int kParams[] = {PARAM_OPT_LANGUAGE_NONE, PARAM_OPT_LANGUAGE_C, PARAM_OPT_LANGUAGE_CXX,
                                  PARAM_OPT_LANGUAGE_OBJC, PARAM_OPT_LANGUAGE_OBJCXX};
    static const OptionLanguage kLanguages[] = {OPTLANG_NONE, OPTLANG_C, OPTLANG_CXX, OPTLANG_OBJC, OPTLANG_OBJCXX};
    OptionLanguage found = OPTLANG_NOT;
    for (int k = 0; k < 5; ++k) {
        for (const std::string& v : param_values(kParams[k])) {
            size_t blank = v.find(' ');
            if (blank == std::string::npos || !same_option(option, v.substr(0, blank))) continue;
            if (equals != std::string::npos && !v.starts_with("--")) continue;
            if (v.compare(blank + 1, std::string::npos, value) == 0) return kLanguages[k];
            found = OPTLANG_OTHER;
        }
    }
    return found;
}

const CommandArg* language_option_before(const CommandArg* command_arg, const CommandArg* file) {
    const CommandArg* in_force = nullptr;
    for (const CommandArg* a = command_arg->next; a && a != file; a = a->next)
        if (OptionLanguage l = option_language(a); l != OPTLANG_NOT) in_force = l >= OPTLANG_C ? a : nullptr;
    return in_force;
}

bool arg_matches_param(const CommandArg* arg, int param) {
    return option_with_value_matches(arg->text, arg->values.empty() ? nullptr : &arg->values.front().value, param);
}

bool match_compiler_option(CommandArg* arg, const std::string& group, const std::string& pattern, int param) {
    Claim claim = pattern_claim(arg->text, group, pattern, param);
    if (claim == Claim::none) return false;
    if (claim == Claim::attached) {
        arg->attached = 1;
        arg->values.assign(1, OptValue{arg->text.substr(pattern.size())});
        arg->text.resize(pattern.size());
        return true;
    }
    if (claim == Claim::alone) return true;
    CommandArg* next = arg->next;
    if (!next) bad_command_line("argument missing for compiler option", pattern);
    arg->attached = 0;
    arg->values.assign(1, OptValue{next->text});
    arg->next = next->next;
    next->next = nullptr;
    free_command_args(next);
    if (param == PARAM_PARAMS_LIST) take_list_values(arg, pattern);
    else take_passed_on_value(arg);
    return true;
}

bool match_extension_param(CommandArg* arg, int param, ArgKind kind) {
    CfgIterator it;
    for (const std::string* v = cfg_first_value(param, it); v; v = cfg_next_value(it)) {
        if (*v == "%DEFAULT%" || (!v->empty() && has_extension(arg->text, *v))) {
            arg->kind = kind;
            return true;
        }
    }
    return false;
}

void select_command_section(CommandArg* command_arg) {
    if (!command_arg) bad_command_line("compiler command is missing", "");
    std::string word = command_arg->text;
    for (;;) {
        if (find_section_for(word)) return;
        std::string shorter = shorten_command_word(word);
        if (shorter == word) break;
        word = shorter;
    }
    bad_command_line(!word.empty() && word[0] == '-' ? "unknown option" : "unknown command", word);
}

void classify_command_args(CommandArg* command_arg) {
    g_compile_only_arg = nullptr;
    g_compile_output_arg = nullptr;
    static const struct {
        int param;
        ArgKind kind;
    } kExtensions[] = {{PARAM_EXT_C, ARG_C},           {PARAM_EXT_CXX, ARG_CXX},   {PARAM_EXT_OBJC, ARG_OBJC},
                       {PARAM_EXT_CSHARP, ARG_CSHARP}, {PARAM_EXT_JAVA, ARG_JAVA}, {PARAM_EXT_OTHER, ARG_OTHER}};
    // The language that the last language option names for the files after
    // it (-x c++): the compiler takes each of them as a source of that
    // language, whatever its extension; a file of a language that zub does
    // not instrument is no source.
    OptionLanguage named = OPTLANG_NONE;
    for (CommandArg* a = command_arg->next; a; a = a->next) {
        // An empty argument is a file (with no name), never an option.
        const std::string* group = a->text.empty() ? nullptr : find_optchars_value(a->text[0]);
        if (group) {
            a->kind = ARG_OPTION;
            bool matched = false;
            for (int param : kPatternParams) {
                CfgIterator it;
                for (const std::string* p = cfg_first_value(param, it); p && !matched; p = cfg_next_value(it))
                    matched = match_compiler_option(a, *group, *p, param);
                if (matched) break;
            }
            if (option_matches_param(a->text, PARAM_OPT_COMPILE_ONLY)) g_compile_only_arg = a;
            else if (option_matches_param(a->text, PARAM_OPT_COMP_OUT)) g_compile_output_arg = a;
            if (OptionLanguage l = option_language(a); l != OPTLANG_NOT) named = l;
            continue;
        }
        a->kind = ARG_OTHER;
        // An empty argument names no source; it goes to the compiler as it is.
        if (!a->text.empty() && named >= OPTLANG_C) {
            a->kind = named == OPTLANG_C ? ARG_C : named == OPTLANG_CXX ? ARG_CXX : ARG_OBJC;
        } else if (!a->text.empty() && named == OPTLANG_NONE) {
            for (const auto& e : kExtensions)
                if (match_extension_param(a, e.param, e.kind)) break;
        }
        if (a->kind != ARG_OTHER && is_file_excluded(a->text)) a->kind = ARG_OTHER;
        if (is_file_kind(a->kind)) resolve_symbol_file_stem(a->text);
    }
}

void prepare_command() {
    if (g_opts.dump_config) write_dump_config_head();
    if (!g_command_arg && g_opts.version) std::exit(0);
    CommandArg* command_arg = g_command_arg;
    if (command_arg) set_user_command(command_words(command_arg));
    select_command_section(command_arg);
    apply_option_overrides();
    cfg_validate_all();
    // An answer may change the configuration; the walk keeps its own copy.
    const std::vector<std::string> hooks = param_values(PARAM_RUN_BEFORE_ALL);
    for (const std::string& hook : hooks) {
        if (hook.empty()) continue;
        apply_run_before_all_answer(run_before_all_hook(hook));
    }
    write_dump_config_tail();
    if (cfg_get_value(PARAM_TYPE) != "borland_linker") {
        expand_compiler_option_files(command_arg);
        classify_command_args(command_arg);
        if (!make_pass_through_command(command_arg)) {
            build_command_records(command_arg);
            if (g_opts.two_compile && g_has_sources_to_instrument) run_original_command();
        }
    } else {
        build_borland_command(command_arg);
    }
    g_compile_only_arg = nullptr;
    g_compile_output_arg = nullptr;
    free_argument_list();
}
