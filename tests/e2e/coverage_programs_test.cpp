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
    bool marks_decisions;  // its decisions, case labels and lambdas are marked "D", "C" and "L"
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.source << " with " << p.compiler; }

const Program kPrograms[] = {
    {"functions.c", "gcc", false}, {"functions.c", "clang", false}, {"functions.cpp", "g++", false},
    {"functions.cpp", "clang++", false}, {"control.c", "gcc", true}, {"control.c", "clang", true},
    {"control.cpp", "g++", true}, {"control.cpp", "clang++", true},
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
    for (unsigned line : marked_lines(text, "D")) {
        bool compile_time = !gcov[line].executable && gcov[line + 1].executable;  // if constexpr
        EXPECT_TRUE(!gcov[line].branches.empty() || trace.count(line) || compile_time) << p.source << ":" << line;
    }
    EXPECT_FALSE(marked_lines(text, "F").empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, CoverageProgram, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return case_name(info.param); });

}  // namespace

namespace {

struct ZubCase {
    Program program;
    const char* mode;  // "f", "" (the default) or "m"
};
void PrintTo(const ZubCase& c, std::ostream* os) { *os << c.program.source << " with " << c.program.compiler << " -i " << c.mode; }

std::vector<ZubCase> zub_cases() {
    std::vector<ZubCase> cases;
    for (const Program& p : kPrograms)
        for (const char* mode : {"f", "", "m"}) cases.push_back({p, mode});
    return cases;
}

std::set<unsigned> record_lines(const std::vector<SymLine>& records, std::initializer_list<int> kinds) {
    std::set<unsigned> lines;
    for (const SymLine& r : records)
        for (int k : kinds)
            if (r.kind == k) lines.insert(r.line);
    return lines;
}

// Built through zub with the test run-time and run, the program's counts
// equal gcov's; every marked line has its record and no other line has one.
class ZubCoverage : public testing::TestWithParam<ZubCase> {};

TEST_P(ZubCoverage, CountsEqualGcovs) {
    const Program& p = GetParam().program;
    std::string mode = GetParam().mode;
    TempDir gcov_dir;
    std::string source = data_file(p.source), out, why;
    GcovReport gcov = gcov_counts(p.compiler, {standard(p.source)}, source, gcov_dir.path(), &out, &why);
    ASSERT_FALSE(gcov.empty()) << why;
    auto trace = parse_condition_trace(out);

    ZubWork w;
    std::string text = read_file(source);
    w.write(p.source, text);
    ASSERT_EQ(write_runtime_config(w, p.compiler), "");
    std::vector<std::string> options;
    if (!mode.empty()) options = {"-i", mode};
    ZubProgram z = zub_build_and_run(w, options, {p.compiler, standard(p.source), "-O0", "-o", w.file("prog"), w.file(p.source)});
    ASSERT_EQ(z.error, "");
    EXPECT_EQ(z.out, out);
    std::string id = canonical(w.file(p.source));
    const symcheck::Record* record = find_record(z.symbols, id, &why);
    ASSERT_NE(record, nullptr) << why;
    const RtFile* counts = find_counts(z.counts, id);
    ASSERT_NE(counts, nullptr) << "no counts of " << id;
    std::vector<SymLine> records = sym_lines(*record);

    EXPECT_EQ(record_lines(records, {0}), marked_lines(text, "F"));
    if (mode != "f" && p.marks_decisions) {
        EXPECT_EQ(record_lines(records, {4}), marked_lines(text, "L"));
        EXPECT_EQ(record_lines(records, {14, 15}), marked_lines(text, "C"));
        EXPECT_EQ(record_lines(records, {20, 21, 22, 23, 24, 25, 70, 71, 72, 73, 74}), marked_lines(text, "D"));
    }
    Comparison cmp = compare_counts(records, id, *counts, gcov, trace);
    EXPECT_EQ(cmp.faults, std::vector<std::string>{});
    EXPECT_EQ(cmp.functions, marked_lines(text, "F").size());
    if (mode == "m" && !trace.empty()) {
        EXPECT_GT(cmp.rows, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ZubCoverage, testing::ValuesIn(zub_cases()),
                         [](const testing::TestParamInfo<ZubCase>& info) {
                             std::string m = info.param.mode;
                             return case_name(info.param.program) + "_" + (m.empty() ? "default" : m);
                         });

}  // namespace
