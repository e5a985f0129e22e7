// Real headers instrumented whole: <bits/stdc++.h> as C++17 and C++20 and the
// common glibc headers as C, with EXCLUDE emptied so that every function of
// the headers is instrumented, in -i f, the default mode and -i m, built
// through zub with gcc, g++, clang and clang++ and the test run-time: each
// compiles, links and runs.
#include <gtest/gtest.h>

#include "coverage.h"

using namespace testutil;

namespace {

struct WholeHeaderCase {
    const char* source;  // in tests/data/roundtrip
    const char* compiler;
    const char* standard;
    const char* mode;  // "f", "" (the default) or "m"
};
void PrintTo(const WholeHeaderCase& c, std::ostream* os) {
    *os << c.source << " with " << c.compiler << " " << c.standard << " -i " << c.mode;
}

std::vector<WholeHeaderCase> header_cases() {
    std::vector<WholeHeaderCase> cases;
    for (const char* mode : {"f", "", "m"}) {
        for (const char* cxx : {"g++", "clang++"}) {
            cases.push_back({"stdcxx.cpp", cxx, "-std=c++17", mode});
            cases.push_back({"stdcxx20.cpp", cxx, "-std=c++20", mode});
        }
        for (const char* cc : {"gcc", "clang"}) cases.push_back({"headers.c", cc, "-std=gnu11", mode});
    }
    return cases;
}

class HeadersInstrumented : public testing::TestWithParam<WholeHeaderCase> {};

TEST_P(HeadersInstrumented, InstrumentedWholeCompileAndRun) {
    const WholeHeaderCase& c = GetParam();
    ZubWork w;
    std::string source = std::string(ZUB_TEST_DATA) + "/roundtrip/" + c.source;
    w.write(c.source, read_file(source));
    ASSERT_EQ(write_runtime_config(w, c.compiler), "");
    std::vector<std::string> options = {"-C", "EXCLUDE="};
    if (*c.mode) options.insert(options.end(), {"-i", c.mode});
    ZubProgram z =
        zub_build_and_run(w, options, {c.compiler, c.standard, "-o", w.file("prog"), w.file(c.source), "-lm"});
    EXPECT_EQ(z.error, "");
    EXPECT_EQ(z.symbols.error, "");
}

INSTANTIATE_TEST_SUITE_P(Headers, HeadersInstrumented, testing::ValuesIn(header_cases()),
                         [](const testing::TestParamInfo<WholeHeaderCase>& info) {
                             return mode_case_name(info.param.source, info.param.compiler, info.param.mode);
                         });

}  // namespace
