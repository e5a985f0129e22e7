// zub_report: the function counts of a program built through zub with the
// test run-time (tests/runtime), beside the records of its symbol file.
//
//   zub_report SYMBOL_FILE DATA_FILE
//
// For every source of the symbol file: its identification, then one line per
// instrumented function with its calls, its line and its display name, and
// the decisions with their true and false counts.
#include <cstdio>
#include <string>

#include "coverage.h"

using namespace testutil;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zub_report SYMBOL_FILE DATA_FILE\n");
        return 2;
    }
    symcheck::File symbols = symcheck::parse(read_file(argv[1]));
    if (!symbols.error.empty()) {
        std::fprintf(stderr, "zub_report: %s: %s\n", argv[1], symbols.error.c_str());
        return 1;
    }
    std::string why;
    std::vector<RtRun> runs = read_runtime_data(argv[2], &why);
    if (runs.empty()) {
        std::fprintf(stderr, "zub_report: %s: %s\n", argv[2], why.c_str());
        return 1;
    }
    for (const symcheck::Record& record : symbols.records) {
        std::printf("%s\n", record.id.c_str());
        const RtFile* counts = find_counts(runs, record.id);
        if (!counts) {
            std::printf("    (no counts: the program holds no instrumented code of this file)\n");
            continue;
        }
        std::printf("    %10s  %6s  %s\n", "calls", "line", "function");
        for (const SymLine& r : sym_lines(record)) {
            if (r.kind == 0 && r.counter >= 0 && static_cast<size_t>(r.counter) < counts->f.size())
                std::printf("    %10llu  %6u  %s\n", static_cast<unsigned long long>(counts->f[r.counter]), r.line,
                            r.text.c_str());
            if (r.kind >= 20 && r.kind <= 25 && r.counter >= 0 && 2 * static_cast<size_t>(r.counter) + 1 < counts->tf.size())
                std::printf("    %4llu/%-5llu  %6u    decision %s\n",
                            static_cast<unsigned long long>(counts->tf[2 * r.counter]),
                            static_cast<unsigned long long>(counts->tf[2 * r.counter + 1]), r.line, r.text.c_str());
        }
    }
    return 0;
}
