// zub_decls: reads a preprocessed file through the instrumenter's analyser,
// writes its echo as zub_echo does (every body passed through), and lists every function body that the
// declaration side hands to the function probes, one line each:
//
//   file <TAB> line <TAB> display name <TAB> parameter text <TAB> T or -
//
// (T: the entry is a function template).
//
//   zub_decls [-x c|c++|objc|cs|java] INPUT OUTPUT
#include <cstdio>
#include <string>

#include "files.h"
#include "function_heads.h"
#include "memory.h"
#include "output.h"
#include "parameters.h"
#include "preerror.h"
#include "preparse.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

std::string g_source;

int usage() {
    std::fprintf(stderr, "usage: zub_decls [-x c|c++|objc|cs|java] INPUT OUTPUT\n");
    return 2;
}

// The echoed text of an entry's parameter list, as the function record prints it.
std::string parameter_text(const SymbolEntry* entry) {
    std::string text;
    if (!entry || !entry->param_first) return text;
    for (const TokenNode* n = entry->param_first; n; n = n->next) {
        if (n == entry->param_first || n->token.code != 0) text += n->token.text();
        if (n == entry->param_last) break;
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void print_body(SymbolEntry* entry, uint32_t) {
    std::printf("%s\t%u\t%s\t%s\t%s\n", g_cur_file.c_str(), g_anal.function_start_line,
                g_anal.function_display_name.c_str(), parameter_text(entry).c_str(),
                entry && entry->is_template ? "T" : "-");
}

}  // namespace

int main(int argc, char** argv) {
    install_out_of_memory_handler();
    report_hooks().close_tracked_files = close_all_tracked_files;
    Language language = LANG_CXX;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option != "-x") return usage();
        if (value == "c")
            language = LANG_C;
        else if (value == "c++")
            language = LANG_CXX;
        else if (value == "objc")
            language = LANG_OBJC;
        else if (value == "cs")
            language = LANG_CSHARP;
        else if (value == "java")
            language = LANG_JAVA;
        else
            return usage();
    }
    if (argc - i != 2) return usage();
    std::string input = argv[i], output = argv[i + 1];
    g_source = input;

    cfg_create_store();
    cfg_parse_assignment("SKIP_FUNCTION_NAME=*");
    lang_set(language);
    output_hooks().source_name = [] { return g_source; };
    decl_hooks().before_body = print_body;

    out_begin_file(output);
    MessageCode result = parse_preprocessed_file(input, g_source);
    if (result != MSG_NO_ERROR) report_error(result, REPORT_FATAL);
    out_finish_file(g_source);
    return 0;
}
