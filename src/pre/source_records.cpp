// Source-file records and the final command.
#include "source_records.h"

#include <algorithm>
#include <cstdlib>

#include "command.h"
#include "preerror.h"
#include "files.h"
#include "parameters.h"
#include "prepath.h"
#include "run_commands.h"
#include "temp_files.h"

namespace {

FinalCommand g_final_command;
bool g_has_final_command = false;

bool is_source_kind(ArgKind kind) { return kind >= ARG_C && kind <= ARG_JAVA; }

Language language_of(ArgKind kind) {
    switch (kind) {
    case ARG_C: return LANG_C;
    case ARG_OBJC: return LANG_OBJC;
    case ARG_CSHARP: return LANG_CSHARP;
    case ARG_JAVA: return LANG_JAVA;
    default: return LANG_CXX;
    }
}

bool is_option_text(const std::string& text) { return !text.empty() && find_optchars_value(text[0]); }

void set_final_command(const std::string& program, std::vector<std::string> args, bool is_link) {
    g_final_command.program = program;
    g_final_command.args = std::move(args);
    g_final_command.is_link = is_link;
    g_has_final_command = true;
}

// ---- compiler option files ---------------------------------------------------

// An option file being expanded: its arguments run up to `stop` (the
// argument that followed the option file, null for the end of the list).
struct OptionFileFrame {
    std::string name;  // canonical
    const CommandArg* stop;
};

// A PARAMS pattern longer than the option-file prefix that claims the
// argument (-@foo may be an option of its own).
bool longer_params_pattern_matches(const std::string& text, const std::string& prefix) {
    const std::string* group = find_optchars_value(text[0]);
    if (!group) return false;
    CfgIterator it;
    for (const std::string* p = cfg_first_value(PARAM_PARAMS, it); p; p = cfg_next_value(it)) {
        if (p->size() <= prefix.size() || group->find((*p)[0]) == std::string::npos) continue;
        if (text.size() >= p->size() && text.compare(1, p->size() - 1, *p, 1) == 0) return true;
    }
    return false;
}

// ---- object names ----------------------------------------------------------

std::string with_object_extension(const std::string& stem) {
    const std::string& ext = cfg_get_value(PARAM_OBJECT_EXTENSION);
    return ext.empty() ? stem : stem + "." + ext;
}

bool object_of_a_record(const std::string& object) {
    for (const SourceFileRecord& r : g_source_records)
        if (r.object == object) return true;
    return false;
}

// The object of a source that a link compiles on the way: like the
// compiler's own, a temporary file (ZUB.<pid>.<n>.<stem>.<E>), removed at
// exit unless -k keeps it. A name in the current folder would overwrite the
// user's file of that name, and two links of one make -j that share a source
// would write and read it at the same time.
std::string link_object_name(const std::string& source) {
    const std::string& ext = cfg_get_value(PARAM_OBJECT_EXTENSION);
    return make_temp_file_name(make_temp_suffix(source, ext.empty() ? std::string() : "." + ext), !get_opt_keep());
}

// Set by make_source_record: the record's object is the file that the
// command's output option names, so two sources cannot share it.
bool g_object_is_the_output = false;

// ---- dependency output ---------------------------------------------------------

// True when an option passed on with -Wp, (-Wp,-MD,deps.d) holds the word.
bool passed_option_holds(const std::string& option, std::string_view word) {
    if (!option.starts_with("-Wp,")) return false;
    for (size_t at = 3; at != std::string::npos;) {
        size_t next = option.find(',', at + 1);
        std::string_view part = std::string_view(option).substr(at + 1, next == std::string::npos ? next : next - at - 1);
        if (part == word) return true;
        at = next;
    }
    return false;
}

// The preprocessor run writes the dependency file of -MD and -MMD. Its output
// is a temporary file, from which the compiler driver would name the
// dependency file and its target; unless the user's own options name them,
// the run gets the names that the compiler would have used for this source:
// `file_base` with ".d" in place of its extension, and `target`.
void name_dependency_output(SourceFileRecord& r, const std::string& file_base, const std::string& target) {
    bool writes_deps = false, has_file = false, has_target = false;
    for (const std::string& w : r.preproc_options) {
        if (w == "-MD" || w == "-MMD" || w == "--write-dependencies" || w == "--write-user-dependencies")
            writes_deps = true;
        if (passed_option_holds(w, "-MD") || passed_option_holds(w, "-MMD")) writes_deps = has_file = true;
        if (w.starts_with("-MF")) has_file = true;
        if (w.starts_with("-MT") || w.starts_with("-MQ") || passed_option_holds(w, "-MT") ||
            passed_option_holds(w, "-MQ"))
            has_target = true;
    }
    if (!writes_deps) return;
    if (!has_file) {
        std::string_view ext = find_extension(file_base);
        r.preproc_options.push_back("-MF");
        r.preproc_options.push_back(file_base.substr(0, file_base.size() - ext.size()) + ".d");
    }
    if (!has_target) {
        r.preproc_options.push_back("-MT");
        r.preproc_options.push_back(target);
    }
}

// ---- the final text ------------------------------------------------------------

// The number of words of OPT_ADD_COMPILE, from `at` on, that form an option
// of OPT_NO_COMPILE or OPT_NO_FINAL_COMPILE, which the compile of the final
// text leaves out (its macros are expanded and its headers included): the
// option alone or with its value attached (-Ix) is one, an option and its
// separate value two; 0 for another word.
size_t preprocessor_only_words(const std::vector<std::string>& words, size_t at) {
    const std::string& word = words[at];
    for (int param : {PARAM_OPT_NO_COMPILE, PARAM_OPT_NO_FINAL_COMPILE}) {
        for (const std::string& option : param_values(param)) {
            if (option.empty() || !word.starts_with(option)) continue;
            bool attached = param_has_value(PARAM_PARAMS, option) || param_has_value(PARAM_PARAMS_OPTIONAL, option);
            if (word.size() == option.size())
                return attached || param_has_value(PARAM_PARAMS_SEPARATE, option) ? 2 : 1;
            if (attached) return 1;
        }
    }
    return 0;
}

// The words of an "OPTION VALUE" list value: an option and its value after a
// blank are two words on a command line.
void append_option_words(std::vector<std::string>& words, const std::string& value) {
    for (size_t at = 0; at < value.size();) {
        size_t end = std::min(value.find(' ', at), value.size());
        if (end > at) words.push_back(value.substr(at, end - at));
        at = end + 1;
    }
}

// The words that mark the final text as preprocessed text of the source's
// language: the values of its OPT_PREPROCESSED_* parameter, an option and
// its value after a blank being two words. The language is the one that the
// language option in force names (`language`, null for none), else the
// source's extension's. None without PREPROC_FINAL, for a language without a
// value, and when the command holds one of those options itself other than
// a language option: the instrumented file is then compiled as the command
// says.
std::vector<std::string> preprocessed_option_words(const CommandArg* command_arg, const SourceFileRecord& r,
                                                   const CommandArg* language) {
    if (cfg_get_value(PARAM_PREPROC_FINAL).empty()) return {};
    int param;
    switch (r.language) {
    case LANG_C: param = PARAM_OPT_PREPROCESSED_C; break;
    case LANG_CXX: param = PARAM_OPT_PREPROCESSED_CXX; break;
    case LANG_OBJC: param = PARAM_OPT_PREPROCESSED_OBJC; break;
    default: return {};
    }
    if (language && option_language(language) == OPTLANG_OBJCXX) param = PARAM_OPT_PREPROCESSED_OBJCXX;
    if (r.language == LANG_OBJC && !language)
        for (const std::string& ext : param_values(PARAM_EXT_OBJCXX))
            if (!ext.empty() && has_extension(r.source, ext)) param = PARAM_OPT_PREPROCESSED_OBJCXX;
    std::vector<std::string> words;
    for (const std::string& value : param_values(param)) {
        size_t first = words.size();
        append_option_words(words, value);
        if (words.size() == first) continue;
        for (const CommandArg* o = command_arg->next; o; o = o->next)
            if (o->kind == ARG_OPTION && option_language(o) == OPTLANG_NOT && same_option(o->text, words[first]))
                return {};
    }
    return words;
}

// The first value of OPT_LANGUAGE_NONE as words: the option that gives the
// language of the files after it back to their extensions.
std::vector<std::string> language_reset_words() {
    std::vector<std::string> words;
    append_option_words(words, param_first_nonempty_value(PARAM_OPT_LANGUAGE_NONE));
    return words;
}

// ---- Borland ---------------------------------------------------------------

void insert_after(CommandArg* arg, const std::string& text) {
    CommandArg* node = new_command_arg(text);
    node->next = arg->next;
    arg->next = node;
}

}  // namespace

const SourceFileRecord& get_source_record(size_t n) { return g_source_records.at(n); }
size_t count_source_records() { return g_source_records.size(); }
FinalCommand* get_final_command() { return g_has_final_command ? &g_final_command : nullptr; }

void clear_command_records() {
    g_source_records.clear();
    g_final_command = FinalCommand{};
    g_has_final_command = false;
    g_has_sources_to_instrument = false;
}

void add_arg_to_list(std::vector<std::string>& list, const CommandArg* arg) {
    if (arg->values.empty()) {
        list.push_back(arg->text);
    } else if (arg->attached) {
        list.push_back(arg->text + arg->values.front().value);
    } else {
        list.push_back(arg->text);
        for (const OptValue& v : arg->values) list.push_back(v.value);
    }
}

void expand_compiler_option_files(CommandArg* command_arg) {
    std::vector<OptionFileFrame> frames;
    CommandArg* prev = command_arg;
    while (CommandArg* a = prev->next) {
        while (!frames.empty() && frames.back().stop == a) frames.pop_back();
        bool expanded = false;
        CfgIterator it;
        for (const std::string* p = cfg_first_value(PARAM_OPTFILE, it); p && !expanded; p = cfg_next_value(it)) {
            if (p->empty() || a->text.compare(0, p->size(), *p) != 0) continue;
            std::string file;
            CommandArg* last = a;  // the last argument the option file takes
            if (a->text.size() > p->size()) {
                if (longer_params_pattern_matches(a->text, *p)) continue;
                file = a->text.substr(p->size());
            } else {
                if (!a->next) continue;
                last = a->next;
                file = last->text;
            }
            std::string canonical;
            get_canonical_path(canonical, file);
            for (const OptionFileFrame& f : frames)
                if (f.name == canonical) report_fatal(MSG_BAD_COMMAND_LINE, "compiler option file names itself:", file);
            CommandArg* inserted = nullptr;
            CommandArg* inserted_last = nullptr;
            for (const std::string& word : split_response_file_words(read_text_file(file))) {
                // The compiler would read the word cut short at the NUL, or not at all.
                if (word.find('\0') != std::string::npos)
                    report_fatal(MSG_BAD_COMMAND_LINE, "NUL character in compiler option file", file);
                CommandArg* node = new_command_arg(word);
                if (inserted_last) inserted_last->next = node;
                else inserted = node;
                inserted_last = node;
            }
            CommandArg* after = last->next;
            last->next = nullptr;
            free_command_args(a);
            if (inserted) {
                inserted_last->next = after;
                prev->next = inserted;
                frames.push_back(OptionFileFrame{canonical, after});
            } else {
                prev->next = after;
            }
            expanded = true;
        }
        // After an expansion the first inserted argument is examined next.
        if (!expanded) prev = a;
    }
}

bool make_pass_through_command(CommandArg* command_arg) {
    bool pass = true;  // no file (and no argument at all) passes through
    for (const CommandArg* a = command_arg->next; a; a = a->next) {
        if (is_option_text(a->text)) {
            if (arg_matches_param(a, PARAM_OPT_NO_ZUB)) {
                pass = true;
                break;
            }
        } else {
            pass = false;
        }
    }
    if (!pass) return false;
    const std::string& type = cfg_get_value(PARAM_TYPE);
    bool is_link = true;
    std::vector<std::string> args;
    bool has_source = false;
    for (const CommandArg* a = command_arg->next; a; a = a->next) {
        add_arg_to_list(args, a);
        if (is_source_kind(a->kind)) has_source = true;
    }
    if (type == "compiler") is_link = false;
    else if (type == "compiler_linker") is_link = !has_source && !get_compile_only_arg();
    set_final_command(command_arg->text, std::move(args), is_link);
    g_has_sources_to_instrument = false;
    return true;
}

SourceFileRecord make_source_record(CommandArg* command_arg, const CommandArg* source_arg, bool compile_only) {
    SourceFileRecord r;
    r.language = language_of(source_arg->kind);
    r.source = source_arg->text;
    r.compiler = command_arg->text;
    const std::string* output = nullptr;
    // The language option in force for this source goes right before the
    // file in the runs that read the source's text; every other one names
    // the language of other files.
    const CommandArg* language = language_option_before(command_arg, source_arg);
    for (const CommandArg* o = command_arg->next; o; o = o->next) {
        if (o->kind != ARG_OPTION || option_language(o) != OPTLANG_NOT) continue;
        bool compile_only_opt = option_matches_param(o->text, PARAM_OPT_COMPILE_ONLY);
        bool comp_out = option_matches_param(o->text, PARAM_OPT_COMP_OUT);
        bool link_out = arg_matches_param(o, PARAM_OPT_LINK_OUT);
        bool no_preproc = arg_matches_param(o, PARAM_OPT_NO_PREPROC);
        if (!compile_only_opt) {
            if (comp_out) {
                if (!o->values.empty()) output = &o->values.front().value;
            } else if (!link_out && !arg_matches_param(o, PARAM_OPT_NO_COMPILE)) {
                add_arg_to_list(r.compile_options, o);
                if (!no_preproc) add_arg_to_list(r.final_preproc_options, o);
                if (!arg_matches_param(o, PARAM_OPT_NO_FINAL_COMPILE)) add_arg_to_list(r.final_compile_options, o);
            }
        }
        if (!compile_only_opt && !comp_out && !link_out && !no_preproc) add_arg_to_list(r.preproc_options, o);
    }
    r.preprocessed_option = preprocessed_option_words(command_arg, r, language);

    // The object file, and the names of the dependency output: those of the
    // object when the output option names it (or its folder) or the object
    // goes where the compiler puts it; those of the linked program when the
    // output option names that; else the source's stem.
    const std::string stem = copy_base_name_without_extension(r.source);
    g_object_is_the_output = false;
    if (output) {
        std::string out_stem = copy_base_name_without_extension(*output);
        if (out_stem.empty() || out_stem == "\"") {
            r.object = *output + with_object_extension(stem);
        } else if (cfg_get_value(PARAM_DIFF_COMP_AND_LINK_OPTS) == "ON" || compile_only) {
            r.object = *output;
            g_object_is_the_output = true;
        }
    }
    if (!r.object.empty()) {
        name_dependency_output(r, r.object, r.object);
    } else if (compile_only) {
        // X.E in the current folder, where the compiler writes it.
        r.object = with_object_extension(stem);
        name_dependency_output(r, r.object, r.object);
    } else {
        r.object = link_object_name(r.source);
        if (output) name_dependency_output(r, *output, *output);
        else name_dependency_output(r, stem, with_object_extension(stem));
    }

    // The output option, the compile-only option and the added options.
    const CommandArg* out_arg = get_compile_output_arg();
    std::string out_option = out_arg ? out_arg->text : param_first_nonempty_value(PARAM_OPT_COMP_OUT);
    std::vector<std::string> out_words;
    if (!out_option.empty()) {
        if (option_matches_param(out_option, PARAM_PARAMS_SEPARATE)) out_words = {out_option, r.object};
        else out_words = {out_option + r.object};
    }
    if (const CommandArg* a = get_compile_only_arg()) {
        out_words.push_back(a->text);
    } else {
        CfgIterator it;
        const std::string* v = cfg_first_value(PARAM_OPT_COMPILE_ONLY, it);
        if (v && !v->empty()) out_words.push_back(*v);
    }
    for (std::vector<std::string>* list : {&r.compile_options, &r.final_compile_options})
        list->insert(list->end(), out_words.begin(), out_words.end());
    // An empty value would be an empty argument word: it is left out.
    const std::vector<std::string>& added = param_values(PARAM_OPT_ADD_COMPILE);
    for (size_t i = 0; i < added.size(); ++i) {
        if (added[i].empty()) continue;
        r.compile_options.push_back(added[i]);
        r.final_preproc_options.push_back(added[i]);
        if (size_t words = preprocessor_only_words(added, i)) {
            for (size_t k = 1; k < words && i + 1 < added.size(); ++k) {
                r.compile_options.push_back(added[++i]);
                r.final_preproc_options.push_back(added[i]);
            }
        } else {
            r.final_compile_options.push_back(added[i]);
        }
    }
    for (const std::string& v : param_values(PARAM_OPT_ADD_PREPROC))
        if (!v.empty()) r.preproc_options.push_back(v);
    // The compile of the final text has the language of preprocessed text
    // (OPT_PREPROCESSED_*) right before the file.
    if (language)
        for (std::vector<std::string>* list : {&r.preproc_options, &r.final_preproc_options, &r.compile_options})
            add_arg_to_list(*list, language);
    return r;
}

void build_command_records(CommandArg* command_arg) {
    size_t sources = 0, others = 0;
    for (const CommandArg* a = command_arg->next; a; a = a->next) {
        if (is_source_kind(a->kind)) ++sources;
        else if (a->kind == ARG_OTHER) ++others;
        else if (!g_opts.two_compile && arg_matches_param(a, PARAM_OPT_DO_2COMP)) g_opts.two_compile = 1;
    }
    const std::string& type = cfg_get_value(PARAM_TYPE);
    bool link = true, compile_only = false, makes_records = false;
    if (type == "compiler") {
        link = false;
        compile_only = true;
        makes_records = true;
    } else if (type == "compiler_linker") {
        compile_only = get_compile_only_arg() != nullptr;
        link = !compile_only;
        makes_records = true;
    }
    g_has_sources_to_instrument = makes_records && sources > 0;
    if (g_has_sources_to_instrument) {
        for (CommandArg* a = command_arg->next; a; a = a->next) {
            if (!is_source_kind(a->kind)) continue;
            // The symbol file is made of lines: a source named with a line end
            // could not be recorded without breaking it.
            if (a->text.find('\n') != std::string::npos)
                report_fatal(MSG_BAD_COMMAND_LINE, "line end in the name of source file", a->text);
            SourceFileRecord r = make_source_record(command_arg, a, compile_only);
            // One output file for several sources would keep only the last one.
            if (g_object_is_the_output && object_of_a_record(r.object))
                report_fatal(MSG_BAD_COMMAND_LINE, "one output file for several source files:", r.object);
            a->kind = ARG_INSTRUMENTED;
            a->text = r.object;
            g_source_records.push_back(std::move(r));
        }
    }
    if (others == 0 && !link) return;
    std::vector<std::string> args;
    // The language options go where the files need them: the user's one in
    // force before a file of the command, none before an object of an
    // instrumented source and the LIBRARY values (-x c++ would take them as
    // sources).
    const CommandArg* named = nullptr;  // the user's language option in force
    const CommandArg* given = nullptr;  // the one in force on the final command
    auto name_language = [&](const CommandArg* wanted) {
        if (wanted == given) return;
        if (wanted) add_arg_to_list(args, wanted);
        else for (const std::string& w : language_reset_words()) args.push_back(w);
        given = wanted;
    };
    for (const CommandArg* a = command_arg->next; a; a = a->next) {
        if (OptionLanguage l = option_language(a); l != OPTLANG_NOT) {
            named = l == OPTLANG_NONE ? nullptr : a;
            continue;
        }
        if (link) {
            if (a->kind == ARG_OPTION && arg_matches_param(a, PARAM_OPT_NO_LINK)) continue;
        } else if (a->kind != ARG_OPTION && a->kind != ARG_OTHER) {
            continue;
        }
        if (a->kind != ARG_OPTION) name_language(a->kind == ARG_INSTRUMENTED ? nullptr : named);
        add_arg_to_list(args, a);
    }
    // An empty value would be an empty argument word: it is left out.
    if (link) {
        for (const std::string& lib : param_values(PARAM_LIBRARY)) {
            if (lib.empty()) continue;
            name_language(nullptr);
            args.push_back(lib);
        }
    }
    set_final_command(command_arg->text, std::move(args), link);
}

// ---- Borland -----------------------------------------------------------------

bool insert_borland_libraries(CommandArg* arg, unsigned& comma_count) {
    for (size_t i = 0; i < arg->text.size(); ++i) {
        char c = arg->text[i];
        if (c == ',') {
            if (++comma_count != 3) continue;
            if (i + 1 < arg->text.size()) {
                insert_after(arg, arg->text.substr(i + 1));
                arg->text.resize(i + 1);
            }
            for (const std::string& lib : param_values(PARAM_LIBRARY))
                if (!lib.empty()) insert_after(arg, lib);
            return true;
        }
        if (c == '@') {
            size_t end = arg->text.find(',', i + 1);
            if (end == std::string::npos) end = arg->text.size();
            std::string name = arg->text.substr(i + 1, end - i - 1);
            std::string copy = rewrite_borland_response_file(comma_count, name);
            if (!copy.empty()) {
                arg->text = arg->text.substr(0, i + 1) + copy + arg->text.substr(end);
                return true;
            }
        }
    }
    return false;
}

std::string rewrite_borland_response_file(unsigned& comma_count, const std::string& name) {
    std::string text = read_text_file(name);
    size_t i = 0;
    for (; i < text.size() && comma_count < 3; ++i) {
        if (text[i] == ',') {
            ++comma_count;
        } else if (text[i] == '\n') {
            bool continued = i > 0 && text[i - 1] == '+';
            bool switch_end = (i >= 3 && text.compare(i - 3, 4, "/v+\n") == 0) ||
                              (i >= 4 && text.compare(i - 4, 5, "/ye+\n") == 0);
            if (!continued || switch_end) ++comma_count;
        }
    }
    if (comma_count < 3) return std::string();
    // The libraries go right after the third field end; when that is the
    // file's last character they end the copy.
    std::string libs;
    for (const std::string& lib : param_values(PARAM_LIBRARY)) libs += lib + " ";
    std::string copy = make_temp_file_name("", !get_opt_keep());
    write_text_file(text.substr(0, i) + libs + text.substr(i), copy);
    return copy;
}

void build_borland_command(CommandArg* command_arg) {
    unsigned comma_count = 0;
    for (CommandArg* a = command_arg->next; a; a = a->next)
        if (insert_borland_libraries(a, comma_count)) break;
    std::vector<std::string> args;
    for (const CommandArg* a = command_arg->next; a; a = a->next) args.push_back(a->text);
    set_final_command(command_arg->text, std::move(args), true);
    g_has_sources_to_instrument = false;
}
