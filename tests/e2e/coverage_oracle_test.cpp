// The count oracle of the coverage tests, proved on the hand-instrumented
// programs of the test run-time: each fixture's source without its probes is
// built with --coverage and read back with gcov (llvm-cov gcov for clang);
// the fixture itself runs with the test run-time; the counts of the records
// that the fixture's probes stand for equal gcov's, and a count that is off
// by one is caught.
#include <gtest/gtest.h>

#include <regex>

#include "coverage.h"

using namespace testutil;

namespace {

struct OracleCase {
    const char* fixture;
    const char* compiler;
    const char* records;  // record lines as the symbol file would hold them
};
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.fixture << " with " << c.compiler; }

// The records that each fixture's probes stand for (lines as in the fixture
// after its "#line 1"); a lambda that shares its line with its function is
// left out, since gcov cannot tell their calls apart, and so is the ternary
// of tern, whose constant arms clang computes without a branch.
const char* const kFunction = "0 3 0 0 0 g\n";
const char* const kSwitch = "0 1 0 0 0 sw\n0 2 0 1 0 sw2\n0 3 0 2 0 main\n20 3 1 1 1 n != 11 + 8\n";
const char* const kTernary = "0 1 0 0 0 t\n25 1 1 0 1 c\n";
const char* const kStatements =
    "0 2 0 1 0 dc\n20 2 0 0 1 int w = v * 2\n0 3 0 2 0 thrower\n20 3 0 1 1 v\n0 4 0 3 0 tc\n0 5 0 4 0 sum\n"
    "0 7 0 5 0 ft\n0 8 0 6 0 tern\n";

const OracleCase kCases[] = {
    {"function.c", "gcc", kFunction},         {"function.c", "clang", kFunction},
    {"switch.c", "gcc", kSwitch},             {"switch.c", "clang", kSwitch},
    {"ternary.c", "gcc", kTernary},           {"ternary.c", "clang", kTernary},
    {"cxx_statements.cpp", "g++", kStatements}, {"cxx_statements.cpp", "clang++", kStatements},
};

// The fixture's source as the user wrote it: the text after its "#line 1"
// line, without the tail and without the probes.
std::string without_probes(const std::string& fixture) {
    size_t start = fixture.find('\n', fixture.find("#line 1 ")) + 1;
    size_t end = fixture.find("\nZUB_MODULE_TAIL");
    std::string text = fixture.substr(start, end - start + 1);
    static const std::regex probe(R"(ZUB_[A-Z0-9_]+(\([^()]*\))?)");
    return std::regex_replace(text, probe, "");
}

symcheck::Record record_of(const std::string& lines) {
    symcheck::Record r;
    r.id = "fixture";
    size_t pos = 0;
    for (size_t nl; (nl = lines.find('\n', pos)) != std::string::npos; pos = nl + 1) r.lines.push_back(lines.substr(pos, nl - pos));
    r.lines.push_back("%0,0,0,0,0,0");
    return r;
}

class CoverageOracle : public testing::TestWithParam<OracleCase> {};

TEST_P(CoverageOracle, FixtureCountsEqualGcovs) {
    const OracleCase& c = GetParam();
    TempDir dir;
    std::string fixture = read_file(runtime_dir() + "/fixtures/" + c.fixture);
    ASSERT_FALSE(fixture.empty());
    bool cxx = std::string(c.fixture).ends_with(".cpp");

    // gcov's counts of the plain program.
    ASSERT_EQ(run({"mkdir", dir.file("plain")}).status, 0);
    std::string plain = dir.file("plain/") + c.fixture;
    write_file(plain, without_probes(fixture));
    std::string why;
    GcovReport gcov = gcov_counts(c.compiler, {cxx ? "-std=c++20" : "-std=c11"}, plain, dir.file("plain"), nullptr, &why);
    ASSERT_FALSE(gcov.empty()) << why;

    // The run-time's counts of the fixture.
    std::string rt = build_runtime(c.compiler, dir.path(), &why);
    ASSERT_FALSE(rt.empty()) << why;
    RunResult b = run({c.compiler, "-I", runtime_dir(), runtime_dir() + "/fixtures/" + c.fixture, rt, "-o",
                       dir.file("prog")});
    ASSERT_EQ(b.status, 0) << b.err;
    RunOptions in_dir;
    in_dir.cwd = dir.path();
    ASSERT_EQ(run({dir.file("prog")}, in_dir).status, 0);
    auto runs = read_runtime_data(dir.file("zubtest.dat"), &why);
    ASSERT_EQ(runs.size(), 1u) << why;
    ASSERT_EQ(runs[0].files.size(), 1u);

    std::vector<SymLine> records = sym_lines(record_of(c.records));
    Comparison cmp = compare_counts(records, "fixture", runs[0].files[0], gcov, {});
    EXPECT_EQ(cmp.faults, std::vector<std::string>{});
    EXPECT_EQ(cmp.functions + cmp.decisions, records.size());

    // A count that is one off is caught, in every record.
    for (size_t i = 0; i < records.size(); ++i) {
        RtFile wrong = runs[0].files[0];
        std::vector<uint64_t>& counts = records[i].kind == 0 ? wrong.f : wrong.tf;
        counts[records[i].kind == 0 ? records[i].counter : 2 * records[i].counter] += 1;
        auto faults = compare_counts(records, "fixture", wrong, gcov, {}).faults;
        EXPECT_EQ(faults.size(), 1u) << i << ": " << testing::PrintToString(faults);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CoverageOracle, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OracleCase>& info) {
                             std::string n = std::string(info.param.fixture) + "_" + info.param.compiler;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = ch == '+' ? 'x' : '_';
                             return n;
                         });

// gcc's gcov lists a call that may throw among the line's branches, as its
// return (a fall-through) and its throw: the pair is no test's and is left out,
// so the test's own pair stays whole.
TEST(CoverageOracleGcovText, ACallsReturnAndThrowAreNoBranchPair) {
    GcovReport g = parse_gcov_text("        2:  137:    if (checked(v) < 0)\n"
                                   "call    0 returned 2\n"
                                   "branch  1 taken 2 (fallthrough)\n"
                                   "branch  2 taken 0 (throw)\n"
                                   "branch  3 taken 1 (fallthrough)\n"
                                   "branch  4 taken 1\n"
                                   "        1:  138:        throw std::runtime_error(\"bad\");\n");
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[137].count, 2u);
    EXPECT_EQ(g[137].branches, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 1}}));
    EXPECT_TRUE(g[138].branches.empty());
}

// The trace of a program's conditions gives each evaluation's pattern, and
// the rows and multi-condition decisions are compared against it.
TEST(CoverageOracleTrace, PatternsRowsAndDecisionsOfSeveralConditions) {
    auto trace = parse_condition_trace("x\nC 5 0 0\nC 5 0 1\nC 5 1 0\nC 5 0 1\nC 5 1 1\nC 7 0 1\nC 7 2 0\n");
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[5], (std::vector<std::string>{"F", "TF", "TT"}));
    EXPECT_EQ(trace[7], (std::vector<std::string>{"T_F"}));

    // if (a && b) on line 5 under -i m: rows 0 (F && _), 1 (T && F), 2 (T && T).
    symcheck::Record r = record_of("70 5 0 0 1 a && b\n75 5 0 2 1 T && T\n76 5 0 1 1 T && F\n76 5 0 0 1 F && _\n"
                                   "20 5 0 0 1 a && b\n");
    RtFile counts;
    counts.c = {1, 1, 1};
    counts.tf = {1, 2};
    GcovReport gcov;
    gcov[6].executable = true;
    gcov[6].count = 1;
    Comparison cmp = compare_counts(sym_lines(r), "fixture", counts, gcov, trace);
    EXPECT_EQ(cmp.faults, std::vector<std::string>{});
    EXPECT_EQ(cmp.rows, 3u);
    EXPECT_EQ(cmp.decisions, 1u);
    counts.c = {2, 1, 0};
    counts.tf = {2, 1};
    EXPECT_EQ(compare_counts(sym_lines(r), "fixture", counts, gcov, trace).faults.size(), 3u);
}

}  // namespace
