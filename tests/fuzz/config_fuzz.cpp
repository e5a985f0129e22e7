// Fuzzes the configuration reader and the classification of a command.
//
// The input is a configuration file read after the shipped etc/zub.ini, then,
// after a line "----", the words of a compile or link command, one a line
// (without that line: "gcc -c a.c -o a.o"). A configuration or a command
// that zub refuses (a fatal message) is passed over. Otherwise:
//
// 1. Classifying the arguments regroups them, and never loses, changes or
//    reorders a word: an option followed by its values, or with its
//    attached value, spells the words of the command again.
// 2. Every source file to instrument gets its record, in order, and the
//    records and the final command are built without a fault. (A command
//    whose section's TYPE is "linker" compiles nothing: it gets no record.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "config_files.h"
#include "fuzz_support.h"
#include "options.h"
#include "parameters.h"
#include "run_commands.h"
#include "source_records.h"
#include "temp_files.h"

namespace {

// The command's words as an argument list; the command word first.
CommandArg* make_command(const std::vector<std::string>& words) {
    CommandArg* head = nullptr;
    CommandArg* tail = nullptr;
    for (const std::string& w : words) {
        CommandArg* a = new_command_arg(w);
        if (tail) tail->next = a;
        else head = a;
        tail = a;
    }
    return head;
}

// The words that the classified arguments stand for.
std::vector<std::string> spelled_words(const CommandArg* command) {
    std::vector<std::string> words;
    for (const CommandArg* a = command; a; a = a->next) {
        if (a->attached) {
            if (a->values.size() != 1) fuzz::fail("an attached value and further values");
            words.push_back(a->text + a->values[0].value);
            continue;
        }
        words.push_back(a->text);
        for (const OptValue& v : a->values) words.push_back(v.value);
    }
    return words;
}

bool is_source_kind(ArgKind kind) { return kind >= ARG_C && kind <= ARG_JAVA; }

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += "[" + w + "]";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialize(argc, argv);
    // Temporary objects and copies of response files go to the scratch folder.
    setenv("TMPDIR", fuzz::scratch().c_str(), 1);
    unsetenv("TEMP");
    unsetenv("TMP");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Temporary files stay in the scratch folder.
    if (text.find("TMP_DIRECTORY") != std::string::npos) return 0;
    std::string config = text;
    std::vector<std::string> words = {"gcc", "-c", "a.c", "-o", "a.o"};
    size_t split = text.find("\n----\n");
    if (split != std::string::npos) {
        config = text.substr(0, split + 1);
        words.clear();
        size_t pos = split + 6;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) nl = text.size();
            words.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        // A response file named with a path could be anything (a device, a
        // pipe): only names in the current folder are read.
        for (const std::string& w : words)
            if (w.find('@') != std::string::npos && w.find('/') != std::string::npos) return 0;
        if (words.empty()) return 0;
    }

    static std::vector<std::string> original, spelled, sources;
    static CommandArg* command = nullptr;
    original.assign(words.begin() + 1, words.end());
    bool classified = fuzz::run_stoppable([&] {
        free_command_args(command);
        command = nullptr;
        g_opts = ZubOptions{};
        clear_command_records();
        forget_temp_files();
        reset_run_limits();
        cfg_create_store();
        if (fuzz::load_config(fuzz::shipped_config(), "zub.ini") != MSG_NO_ERROR)
            fuzz::fail("the shipped configuration is refused");
        if (fuzz::load_config(config, "fuzz.ini") != MSG_NO_ERROR) report_error(MSG_BAD_CONFIG_FORMAT, REPORT_FATAL);
        command = make_command(words);
        select_command_section(command);
        cfg_validate_all();
        classify_command_args(command);
    });
    if (!classified) return 0;

    spelled = spelled_words(command->next);
    if (spelled != original)
        fuzz::fail("the classified arguments spell " + joined(spelled) + ", not " + joined(original), text);
    sources.clear();
    for (const CommandArg* a = command->next; a; a = a->next) {
        if (a->kind > ARG_OTHER) fuzz::fail("an argument without a kind", text);
        if (is_source_kind(a->kind)) sources.push_back(a->text);
    }

    static bool pass_through = false;
    bool built = fuzz::run_stoppable([&] {
        pass_through = false;
        if (cfg_get_value(PARAM_TYPE) == "borland_linker") {
            build_borland_command(command);
            pass_through = true;
        } else if (make_pass_through_command(command)) {
            pass_through = true;
        } else {
            build_command_records(command);
            pass_through = cfg_get_value(PARAM_TYPE) == "linker";
        }
    });
    if (!built || pass_through) return 0;
    if (count_source_records() != sources.size())
        fuzz::fail(std::to_string(sources.size()) + " sources, " + std::to_string(count_source_records()) + " records",
                   text);
    for (size_t i = 0; i < sources.size(); ++i) {
        const SourceFileRecord& r = get_source_record(i);
        if (r.source != sources[i]) fuzz::fail("record " + std::to_string(i) + " is of " + r.source, text);
        if (r.object.empty()) fuzz::fail("record " + std::to_string(i) + " has no object", text);
    }
    return 0;
}
