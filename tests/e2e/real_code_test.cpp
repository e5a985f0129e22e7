// Constructs met in real projects, each as a small program (tests/data/real)
// built through zub with the test run-time in -i f, the default mode and
// -i m, for each compiler that takes it: the program compiles, runs, and its
// function and nested-body records count as the program implies.
#include <gtest/gtest.h>

#include "coverage.h"

using namespace testutil;

namespace {

struct RealCase {
    const char* source;    // in tests/data/real
    const char* compiler;
    const char* standard;
    const char* mode;      // "f", "" (the default) or "m"
    const char* counts;    // "kind line count" per record of kind 0 or 4, one per line
};
void PrintTo(const RealCase& c, std::ostream* os) {
    *os << c.source << " with " << c.compiler << " -i " << (*c.mode ? c.mode : "default");
}

const char* const kConstevalLambda = "0 9 1\n4 10 0\n0 21 1\n4 22 0\n0 41 1\n";
const char* const kConstevalLambdaClang = "0 9 1\n4 10 0\n0 38 1\n0 41 1\n";
const char* const kTemplateWord = "0 7 1\n0 11 1\n0 17 1\n0 21 1\n";

std::vector<RealCase> real_cases() {
    std::vector<RealCase> cases;
    for (const char* mode : {"f", "", "m"}) {
        cases.push_back({"consteval_lambda.cpp", "g++", "-std=c++20", mode, kConstevalLambda});
        cases.push_back({"consteval_lambda.cpp", "clang++", "-std=c++20", mode, kConstevalLambdaClang});
        for (const char* cxx : {"g++", "clang++"})
            cases.push_back({"template_word.cpp", cxx, "-std=c++20", mode, kTemplateWord});
    }
    return cases;
}

// The records of kinds 0 and 4 of the source, as "kind line count" lines.
std::string counted_records(const ZubProgram& z, const std::string& id, std::string* error) {
    const symcheck::Record* record = find_record(z.symbols, id, error);
    const RtFile* counts = find_counts(z.counts, id);
    if (!record || !counts) return "";
    std::string out;
    for (const SymLine& r : sym_lines(*record)) {
        const std::vector<uint64_t>* table = r.kind == 0 ? &counts->f : r.kind == 4 ? &counts->j : nullptr;
        if (!table || r.counter < 0 || static_cast<size_t>(r.counter) >= table->size()) continue;
        out += std::to_string(r.kind) + " " + std::to_string(r.line) + " " + std::to_string((*table)[r.counter]) + "\n";
    }
    return out;
}

// Without nested-body records (-i f) only the function lines remain.
std::string functions_only(const std::string& lines) {
    std::string out;
    size_t pos = 0;
    for (size_t nl; (nl = lines.find('\n', pos)) != std::string::npos; pos = nl + 1)
        if (lines.compare(pos, 2, "0 ") == 0) out += lines.substr(pos, nl - pos + 1);
    return out;
}

class RealCode : public testing::TestWithParam<RealCase> {};

TEST_P(RealCode, CompilesRunsAndCounts) {
    const RealCase& c = GetParam();
    ZubWork w;
    w.write(c.source, read_file(std::string(ZUB_TEST_DATA) + "/real/" + c.source));
    ASSERT_EQ(write_runtime_config(w, c.compiler), "");
    std::vector<std::string> options;
    if (*c.mode) options = {"-i", c.mode};
    ZubProgram z = zub_build_and_run(w, options, {c.compiler, c.standard, "-o", w.file("prog"), w.file(c.source)});
    ASSERT_EQ(z.error, "");
    std::string why;
    std::string counted = counted_records(z, canonical(w.file(c.source)), &why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(counted, std::string(c.mode) == "f" ? functions_only(c.counts) : c.counts);
}

INSTANTIATE_TEST_SUITE_P(Programs, RealCode, testing::ValuesIn(real_cases()),
                         [](const testing::TestParamInfo<RealCase>& info) {
                             return mode_case_name(info.param.source, info.param.compiler, info.param.mode);
                         });

}  // namespace
