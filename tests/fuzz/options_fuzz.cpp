// Fuzzes the tool's options: ZUBOPTS, the command line and option files.
//
// The input is a ZUBOPTS value on its first line (an empty line leaves the
// variable unset), then the command line, one word a line, and after that,
// each after a line "----", up to three option files and the answer of a
// RUN_BEFORE_ALL hook. "@@" stands for "@" and the folder of the option
// files, which are named f0, f1 and f2 there. An input with a "/" of its own
// is passed over, so that only those files are read. Options that zub
// refuses (a fatal message) are passed over too.
//
// The property: a zub that a child process of this one starts reads the same
// options from the ZUBOPTS that this one leaves (with its own command line,
// "cc -c a.c"), and leaves that ZUBOPTS unchanged. (An answer's -C values
// are applied to the configuration at once; the child reads them from
// ZUBOPTS, which the second half of the property compares.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"
#include "fuzz_support.h"
#include "options.h"
#include "parameters.h"

namespace {

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        lines.emplace_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

// The environment and the command line hold C strings: a NUL ends them.
std::string c_string(std::string text) { return text.substr(0, text.find('\0')); }

std::string with_folder(std::string text) {
    std::string at = "@" + fuzz::scratch() + "/";
    for (size_t pos = 0; (pos = text.find("@@", pos)) != std::string::npos; pos += at.size())
        text.replace(pos, 2, at);
    return text;
}

// -h and -? end the process with the usage screen: inputs that hold either
// as a word are passed over.
bool asks_for_usage(const CommandArg* args) {
    for (; args; args = args->next)
        if (args->text == "-h" || args->text == "-?") return true;
    return false;
}

void set_zubopts(const std::string* value) {
    if (value) setenv("ZUBOPTS", value->c_str(), 1);
    else unsetenv("ZUBOPTS");
}

// Reads the options of "zub" and the words, as main does.
void read_options(std::vector<std::string> words) {
    words.insert(words.begin(), "zub");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    read_zub_options(static_cast<int>(words.size()), argv.data());
}

// Every option that a run takes from its options, as one text.
std::string options_text(const ZubOptions& o, bool with_overrides) {
    std::string text;
    auto flag = [&](const char* name, unsigned value) { text += std::string(name) + "=" + std::to_string(value) + " "; };
    flag("f", o.mode.function);
    flag("d", o.mode.decision);
    flag("m", o.mode.multicondition);
    flag("ti", o.mode.timing_inclusive);
    flag("te", o.mode.timing_exclusive);
    flag("k", o.keep);
    flag("v", o.verbose);
    flag("V", o.version);
    flag("no-templates", o.no_templates);
    flag("2comp", o.two_compile);
    flag("no-comp", o.no_comp);
    flag("no-warnings", o.no_warnings);
    flag("dump-config", o.dump_config);
    text += "\n-c " + std::string(o.has_config_files ? "[" + fuzz::escaped(o.config_files) + "]" : "none");
    text += "\n-n [" + fuzz::escaped(o.symbol_file) + "]";
    if (with_overrides)
        for (const std::string& c : o.overrides) text += "\n-C [" + fuzz::escaped(c) + "]";
    return text;
}

std::string current_zubopts() {
    const char* v = std::getenv("ZUBOPTS");
    return v ? std::string("[") + fuzz::escaped(v) + "]" : "unset";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string_view::npos) return 0;
    std::vector<std::string> sections;
    for (size_t pos = 0;;) {
        size_t end = text.find("\n----\n", pos);
        sections.emplace_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos) break;
        pos = end + 6;
    }
    std::vector<std::string> lines = lines_of(sections[0]);
    std::string zubopts = c_string(with_folder(lines[0]));
    std::vector<std::string> words;
    for (size_t i = 1; i < lines.size(); ++i) words.push_back(c_string(with_folder(lines[i])));
    if (words.empty()) return 0;  // zub alone shows the usage screen
    for (size_t f = 0; f < 3; ++f) {
        std::string name = fuzz::scratch_file("f" + std::to_string(f));
        if (f + 1 < sections.size()) fuzz::write_file(name, with_folder(sections[f + 1]));
        else std::remove(name.c_str());
    }
    const std::string answer = fuzz::scratch_file("answer");
    bool has_answer = sections.size() > 4;
    if (has_answer) fuzz::write_file(answer, with_folder(sections[4]));

    // Every word that the parse could come to, from the variable, the command
    // line and the files.
    static bool usage = false;
    usage = false;
    if (!fuzz::run_stoppable([&] {
            CommandArg* all = split_into_args(zubopts);
            for (const std::string& w : words) {
                CommandArg* a = new_command_arg(w);
                a->next = all;
                all = a;
            }
            usage = asks_for_usage(all);
            free_command_args(all);
            for (size_t f = 0; f + 1 < sections.size() && f < 4 && !usage; ++f) {
                std::string name = f < 3 ? fuzz::scratch_file("f" + std::to_string(f)) : answer;
                CommandArg* in_file = split_into_args(read_text_file(name));
                usage = asks_for_usage(in_file);
                free_command_args(in_file);
            }
        }))
        return 0;
    if (usage) return 0;

    static std::string parent, child, passed_on;
    bool has_zubopts = !zubopts.empty();
    set_zubopts(has_zubopts ? &zubopts : nullptr);
    if (!fuzz::run_stoppable([&] {
            cfg_create_store();
            if (fuzz::load_config(fuzz::shipped_config(), "zub.ini") != MSG_NO_ERROR)
                fuzz::fail("the shipped configuration is refused");
            read_options(words);
            if (has_answer) apply_run_before_all_answer(answer);
        }))
        return 0;
    parent = options_text(g_opts, !has_answer);
    passed_on = current_zubopts();

    if (!fuzz::run_stoppable([&] { read_options({"cc", "-c", "a.c"}); }))
        fuzz::fail("a child refuses ZUBOPTS " + passed_on, text);
    child = options_text(g_opts, !has_answer);
    if (child != parent)
        fuzz::fail("a child reads other options from ZUBOPTS " + passed_on + ":\n" + child + "\nnot\n" + parent, text);
    if (current_zubopts() != passed_on)
        fuzz::fail("a child passes on ZUBOPTS " + current_zubopts() + ", not " + passed_on, text);
    return 0;
}
