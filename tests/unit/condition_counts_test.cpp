// Programs instrumented under multicondition coverage (alone and with
// inclusive or exclusive timing) and with pragma lines, compiled with real
// compilers and the test run-time and run: every evaluation row counts
// exactly the evaluations whose combination of conditions it names, every
// conditional operator its true and false outcomes, and the pragma lines
// do what they say.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "bodytest.h"

namespace {

using Counts = std::vector<uint64_t>;

enum Timing { NO_TIMING, INCLUSIVE, EXCLUSIVE };

struct Compiler {
    const char* word;
    Language language;
    Timing timing = NO_TIMING;  // -i ti, -i te
};

std::string compiler_name(const testing::TestParamInfo<Compiler>& info) {
    std::string name = info.param.word;
    for (char& ch : name)
        if (ch == '+') ch = 'x';
    return name + (info.param.timing == INCLUSIVE ? "_ti" : info.param.timing == EXCLUSIVE ? "_te" : "");
}

const auto k_compilers = testing::Values(Compiler{"gcc", LANG_C}, Compiler{"clang", LANG_C},
                                         Compiler{"g++", LANG_CXX}, Compiler{"clang++", LANG_CXX});

// Nine decisions with several conditions: an if, a while, the right sides
// of a compound assignment and of an initialisation, a for, a do-while, an
// if with an else if, and an if whose second condition reads through a
// pointer (which C++ must not take for a declaration); and two conditional
// operators, one of them with "&&" in its condition (one decision, warning 36).
const char* const k_program =
    "int decide(int a, int b, int c) {\n"
    "  int n = 0;\n"
    "  if ((a || b) && c) n += 1;\n"
    "  while (a > 0 && (b > 0 || c > 0)) { a--; b--; n += 2; }\n"
    "  n += !(a && b) || c;\n"
    "  int ok = a == 1 || b == 2 || c == 3;\n"
    "  for (int i = 0; i < 3 && (i != b || !c); i++) n++;\n"
    "  int k = 2;\n"
    "  do { k--; } while (k > 0 && (a > 1 || c));\n"
    "  if (a > 1 && b > 1) n += 3;\n"
    "  else if (a == 0 || (b == 0 && c)) n += 4;\n"
    "  int v[2] = {c, 0};\n"
    "  int *p = b >= 0 ? &v[0] : 0;\n"
    "  if (p && *p) n += 5;\n"
    "  n += (a && c) ? 6 : 0;\n"
    "  return n + ok + k;\n"
    "}\n"
    "int main(void) {\n"
    "  int t = 0;\n"
    "  for (int a = 0; a < 3; a++)\n"
    "    for (int b = -1; b < 3; b++)\n"
    "      for (int c = 0; c < 2; c++) t += decide(a, b, c);\n"
    "  return t < 0;\n"
    "}\n";

std::string tf(bool v) { return v ? "T" : "F"; }

// The same evaluations in this process: for each decision, in program
// order, the row text of every evaluation, as the row records spell it;
// and the true and false counts of the two conditional operators.
std::vector<std::map<std::string, uint64_t>> expected_evaluations(Counts* ternaries) {
    std::vector<std::map<std::string, uint64_t>> d(9);
    *ternaries = Counts(4);
    for (int a0 = 0; a0 < 3; a0++)
        for (int b0 = -1; b0 < 3; b0++)
            for (int c = 0; c < 2; c++) {
                int a = a0, b = b0;
                bool l = a || b;
                d[0]["(" + tf(a) + " || " + (a ? "_" : tf(b)) + ") && " + (l ? tf(c) : "_")]++;
                for (;;) {
                    bool x = a > 0, y = b > 0, z = c > 0;
                    d[1][tf(x) + " && (" + (x ? tf(y) : "_") + " || " + (x && !y ? tf(z) : "_") + ")"]++;
                    if (!(x && (y || z))) break;
                    a--;
                    b--;
                }
                bool both = a && b;
                d[2]["!(" + tf(a) + " && " + (a ? tf(b) : "_") + ") || " + (both ? tf(c) : "_")]++;
                bool p = a == 1, q = b == 2;
                d[3][tf(p) + " || " + (p ? "_" : tf(q)) + " || " + (p || q ? "_" : tf(c == 3))]++;
                for (int i = 0;; i++) {
                    bool x = i < 3, y = i != b, z = !c;
                    d[4][tf(x) + " && (" + (x ? tf(y) : "_") + " || " + (x && !y ? tf(z) : "_") + ")"]++;
                    if (!(x && (y || z))) break;
                }
                for (int k = 1;; k--) {
                    bool x = k > 0, y = a > 1, z = c;
                    d[5][tf(x) + " && (" + (x ? tf(y) : "_") + " || " + (x && !y ? tf(z) : "_") + ")"]++;
                    if (!(x && (y || z))) break;
                }
                bool big = a > 1 && b > 1;
                d[6][tf(a > 1) + " && " + (a > 1 ? tf(b > 1) : "_")]++;
                if (!big) {
                    bool zero = a == 0, bz = b == 0;
                    d[7][tf(zero) + " || (" + (zero ? "_" : tf(bz)) + " && " + (!zero && bz ? tf(c) : "_") + ")"]++;
                }
                bool pointer = b >= 0;
                (*ternaries)[pointer ? 0 : 1]++;
                d[8][tf(pointer) + " && " + (pointer ? tf(c) : "_")]++;
                (*ternaries)[a && c ? 2 : 3]++;
            }
    return d;
}

class MulticonditionCounts : public BodyTest, public testing::WithParamInterface<Compiler> {};

TEST_P(MulticonditionCounts, EveryRowCountsItsEvaluations) {
    const Compiler& p = GetParam();
    bool c = p.language == LANG_C;
    mode(true, true, p.timing == INCLUSIVE, p.timing == EXCLUSIVE);
    testing::internal::CaptureStderr();
    walk(k_program, p.language);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZUB++ warning 36: Ternary-?: instrumented for decision coverage only in file " + g_cur_file +
                  " at line 15\n");
    // Each decision's rows: the first condition counter (record 78) and the
    // counter and text of every row (records 75 and 76); the decision
    // counters of the conditional operators (records 25).
    std::vector<std::map<std::string, uint32_t>> rows;
    std::vector<uint32_t> ternaries;
    for (const std::string& line : records()) {
        std::istringstream in(line);
        uint32_t kind, at, statements, counter, level;
        in >> kind >> at >> statements >> counter >> level;
        std::string text;
        std::getline(in >> std::ws, text);
        if (kind == 78) rows.emplace_back();
        if (kind == 75 || kind == 76) rows.back()[text] = counter;
        if (kind == 25) ternaries.push_back(counter);
    }
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_EQ(ternaries.size(), 2u);
    testutil::RtFile counts;
    ASSERT_TRUE(build_and_run(p.word, c ? "rows.c" : "rows.cpp", "/src/rows", &counts));
    Counts expected(counts.c.size());
    Counts ternary_counts;
    std::vector<std::map<std::string, uint64_t>> evaluations = expected_evaluations(&ternary_counts);
    for (size_t d = 0; d < rows.size(); ++d) {
        for (const auto& [text, n] : evaluations[d]) {
            ASSERT_TRUE(rows[d].count(text)) << "decision " << d << " has no row " << text;
            expected[rows[d][text]] = n;
        }
    }
    EXPECT_EQ(counts.c, expected);
    EXPECT_EQ(counts.c.size(), 5u + 4u + 4u + 4u + 4u + 4u + 3u + 4u + 3u);
    for (size_t t = 0; t < ternaries.size(); ++t) {
        EXPECT_EQ(counts.tf[2 * ternaries[t]], ternary_counts[2 * t]) << "?: " << t << " true";
        EXPECT_EQ(counts.tf[2 * ternaries[t] + 1], ternary_counts[2 * t + 1]) << "?: " << t << " false";
    }
    // With timing on, every function's time is taken too.
    EXPECT_EQ(counts.time.size(), p.timing == NO_TIMING ? 0u : counts.f.size());
}

INSTANTIATE_TEST_SUITE_P(Compilers, MulticonditionCounts,
                         testing::Values(Compiler{"gcc", LANG_C}, Compiler{"clang", LANG_C},
                                         Compiler{"g++", LANG_CXX}, Compiler{"clang++", LANG_CXX},
                                         Compiler{"gcc", LANG_C, INCLUSIVE}, Compiler{"clang++", LANG_CXX, EXCLUSIVE}),
                         compiler_name);

// Pragma lines in bodies: a count pragma counts its passes, a skip region
// leaves its statements without probes and records, test cases split the
// run's counts, and a pragma between an if and its statement is misplaced.
const char* const k_pragma_program =
    "int work(int n) {\n"
    "  int s = 0;\n"
    "  for (int i = 0; i < n; i++) {\n"
    "#pragma ZUB count loop_body\n"
    "    s += i;\n"
    "  }\n"
    "#pragma ZUB skip\n"
    "  if (s > 3) s--;\n"
    "#pragma ZUB endskip\n"
    "  if (s > 100)\n"
    "#pragma ZUB count never\n"
    "    s = 0;\n"
    "  return s;\n"
    "}\n"
    "int main(void) {\n"
    "#pragma ZUB testcase \"first\"\n"
    "  work(3);\n"
    "#pragma ZUB testcase second\n"
    "  work(5);\n"
    "  work(1);\n"
    "  return 0;\n"
    "}\n";

class PragmaCounts : public BodyTest, public testing::WithParamInterface<Compiler> {};

TEST_P(PragmaCounts, PragmaLinesDoWhatTheySay) {
    const Compiler& p = GetParam();
    bool c = p.language == LANG_C;
    testing::internal::CaptureStderr();
    walk(k_pragma_program, p.language);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("warning 3: Bad or misplaced ZUB++ pragma \"#pragma ZUB count never\" in file " +
                            g_cur_file + " at line 11"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("warning 25: Pragma \"ZUB SKIP\" encountered in function body"), std::string::npos);
    std::vector<std::string> kinds;
    for (const std::string& line : records()) kinds.push_back(line.substr(0, line.find(' ')));
    // work: start, parameters, the for, the count pragma, the if after the region, return, end; main likewise.
    EXPECT_EQ(kinds, (std::vector<std::string>{"0", "90", "23", "55", "3", "20", "3", "13", "2", "0", "90", "13", "2"}));
    EXPECT_EQ(records()[3].substr(0, 3), "55 ");
    EXPECT_NE(records()[3].find(" loop_body"), std::string::npos);

    config("DATAFILE=" + dir.file("run.dat"));
    out_finish_file("/src/pragmas");
    std::string source = dir.file(c ? "pragmas.c" : "pragmas.cpp");
    ASSERT_EQ(std::rename(dir.file("out.c").c_str(), source.c_str()), 0);
    std::string log;
    std::string rt = testutil::build_runtime(p.word, dir.path(), &log);
    ASSERT_FALSE(rt.empty()) << log;
    testutil::RunResult b =
        testutil::run({p.word, "-Wall", "-Werror", "-I", testutil::runtime_dir(), source, rt, "-o", dir.file("prog")});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    testutil::RunOptions in_dir;
    in_dir.cwd = dir.path();
    ASSERT_EQ(testutil::run({dir.file("prog")}, in_dir).status, 0);
    std::string why;
    std::vector<testutil::RtRun> runs = testutil::read_runtime_data(dir.file("run.dat"), &why);
    ASSERT_EQ(runs.size(), 3u) << why;
    EXPECT_EQ(runs[0].testcase, "-");
    EXPECT_EQ(runs[1].testcase, "\"first\"");
    EXPECT_EQ(runs[2].testcase, "second");
    // J: the count pragma, the return, work's end; main's return and end.
    EXPECT_EQ(runs[1].files[0].j[0], 3u);  // work(3): three passes
    EXPECT_EQ(runs[2].files[0].j[0], 6u);  // work(5) and work(1)
    EXPECT_EQ(runs[2].files[0].f, (Counts{2, 0}));
}

INSTANTIATE_TEST_SUITE_P(Compilers, PragmaCounts, k_compilers, compiler_name);

}  // namespace
