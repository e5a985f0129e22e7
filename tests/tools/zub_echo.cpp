// zub_echo: reads a preprocessed file through the instrumenter's reader and
// analyser and writes its echo, as the instrumented file of a file without
// probes: every function body is passed through (SKIP_FUNCTION_NAME=*), unless
// -i asks for the instrumented file of a mode.
//
//   zub_echo [-x c|c++|objc|cs|java] [-d DIALECT] [-s SOURCE] [-i f|d|m] INPUT OUTPUT
//
// -x sets the language (default c++), -d the dialect word (ANSI, MICROSOFT,
// BORLAND or UNIX) given to both DIALECT_C and DIALECT_CXX, -s the source
// file name that the head of the output names (default INPUT), -i the
// instrumentation mode of zub's -i f, -i d (the default mode) or -i m: every
// body then gets its probes (no file is excluded).
#include <cstdio>
#include <cstring>
#include <string>

#include "preerror.h"
#include "files.h"
#include "memory.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "tokens.h"

namespace {

std::string g_source;

int usage() {
    std::fprintf(stderr, "usage: zub_echo [-x c|c++|objc|cs|java] [-d DIALECT] [-s SOURCE] [-i f|d|m] INPUT OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    install_out_of_memory_handler();
    report_hooks().close_tracked_files = close_all_tracked_files;
    Language language = LANG_CXX;
    std::string dialect;
    bool instrument = false;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option == "-x") {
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
        } else if (option == "-d") {
            dialect = value;
        } else if (option == "-s") {
            g_source = value;
        } else if (option == "-i" && (value == "f" || value == "d" || value == "m")) {
            g_opts.mode.decision = value != "f";
            g_opts.mode.multicondition = value == "m";
            instrument = true;
        } else {
            return usage();
        }
    }
    if (argc - i != 2) return usage();
    std::string input = argv[i], output = argv[i + 1];
    if (g_source.empty()) g_source = input;

    cfg_create_store();
    if (!instrument) cfg_parse_assignment("SKIP_FUNCTION_NAME=*");
    if (!dialect.empty()) {
        cfg_parse_assignment("DIALECT_C=" + dialect);
        cfg_parse_assignment("DIALECT_CXX=" + dialect);
    }
    lang_set(language);
    output_hooks().source_name = [] { return g_source; };

    out_begin_file(output);
    MessageCode result = parse_preprocessed_file(input, g_source);
    if (result != MSG_NO_ERROR) report_error(result, REPORT_FATAL);
    out_finish_file(g_source);
    return 0;
}
