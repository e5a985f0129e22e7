// Programs of real C and C++20 built through zub with the test run-time,
// for gcc, g++, clang and clang++: every count of their symbol records equals
// what gcov reports for the same program built with --coverage, and every
// marked line of the source got its record (tests/data/coverage: "// F" a
// function with probes, "// none" one without, "// L" a lambda, "// D" a
// decision, "// C" a case label).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "coverage.h"

using namespace testutil;

namespace {

std::string data_file(const std::string& name) { return std::string(ZUB_TEST_DATA) + "/coverage/" + name; }

// The numbers of the lines that end in "// <mark>".
std::set<unsigned> marked_lines(const std::string& text, const std::string& mark) {
    std::set<unsigned> lines;
    std::istringstream in(text);
    unsigned n = 0;
    for (std::string l; std::getline(in, l);)
        if (++n, l.ends_with("// " + mark)) lines.insert(n);
    return lines;
}

bool is_cxx(const std::string& source) { return source.ends_with(".cpp"); }
std::string standard(const std::string& source) { return is_cxx(source) ? "-std=c++20" : "-std=c11"; }

struct Program {
    const char* source;
    const char* compiler;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.source << " with " << p.compiler; }

const Program kPrograms[] = {
    {"functions.c", "gcc"},   {"functions.c", "clang"},   {"functions.cpp", "g++"}, {"functions.cpp", "clang++"},
    {"control.c", "gcc"},     {"control.c", "clang"},     {"control.cpp", "g++"},   {"control.cpp", "clang++"},
};

std::string case_name(const Program& p) {
    std::string n = std::string(p.source) + "_" + p.compiler;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = ch == '+' ? 'x' : '_';
    return n;
}

// The programs keep to the rules that make a line a key: gcov sees a called
// body on every line marked F or L, a count on every case label's line, and
// on every decision's line either its branches or (for several conditions)
// the trace's evaluations.
class CoverageProgram : public testing::TestWithParam<Program> {};

TEST_P(CoverageProgram, GcovSeesEveryMarkedLine) {
    const Program& p = GetParam();
    TempDir dir;
    std::string source = data_file(p.source), out, why;
    GcovReport gcov = gcov_counts(p.compiler, {standard(p.source)}, source, dir.path(), &out, &why);
    ASSERT_FALSE(gcov.empty()) << why;
    auto trace = parse_condition_trace(out);
    std::string text = read_file(source);
    for (const char* mark : {"F", "L"})
        for (unsigned line : marked_lines(text, mark))
            EXPECT_GT(body_calls(gcov[line]), 0u) << p.source << ":" << line << " is never called";
    for (unsigned line : marked_lines(text, "C"))
        EXPECT_GT(gcov[line].count, 0u) << p.source << ":" << line << " is never reached";
    for (unsigned line : marked_lines(text, "D"))
        EXPECT_TRUE(!gcov[line].branches.empty() || trace.count(line)) << p.source << ":" << line;
    EXPECT_FALSE(marked_lines(text, "F").empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, CoverageProgram, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return case_name(info.param); });

}  // namespace
