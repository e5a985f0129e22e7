// The test run-time (tests/runtime) against hand-instrumented programs: every
// fixture compiles at -Wall -Wextra -Werror with gcc and clang, as C and as
// C++, runs, and leaves exactly the counts that its probes imply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtdata.h"
#include "testutil.h"

using namespace testutil;

namespace {

struct Compiler {
    const char* word;
    bool cxx;
};
const Compiler kCompilers[] = {{"gcc", false}, {"clang", false}, {"g++", true}, {"clang++", true}};

// Compiles one fixture text with the run-time into `exe`; the compiler's output on failure.
RunResult build_fixture(const Compiler& cc, const TempDir& dir, const std::string& source, const std::string& exe) {
    std::string log;
    std::string rt = build_runtime(cc.word, dir.path(), &log);
    if (rt.empty()) return RunResult{1, "", "run-time library does not compile:\n" + log};
    std::vector<std::string> argv = {cc.word, "-Wall", "-Wextra", "-Werror", "-I", runtime_dir()};
    if (cc.cxx) argv.insert(argv.end(), {"-x", "c++"});
    argv.insert(argv.end(), {source, "-x", "none", rt, "-o", exe});
    return run(argv);
}

RunOptions in_dir(const std::string& dir) {
    RunOptions o;
    o.cwd = dir;
    return o;
}

std::string fixture_path(const std::string& name) { return runtime_dir() + "/fixtures/" + name; }

struct Expect {
    const char* fixture;
    long long time_stamp;
    unsigned long long checksum;
    std::vector<uint64_t> f, j, tf, c;
    size_t time_size;
};

// The counts follow from the calls in each fixture's main.
const Expect kExpect[] = {
    // g called three times; its end probe counts a jump in the default mode.
    {"function.c", 1700000001, 0x1234ABCD, {3}, {3}, {}, {}, 0},
    // Function coverage only: the end probe names jump 0 but counts nothing.
    {"function_only.c", 1700000002, 0, {3}, {}, {}, {}, 0},
    // f(1,1) f(1,0) f(0,0) f(0,1): one true decision, three false ones.
    {"decision.c", 1700000003, 0xFFFFFFFF, {4}, {1, 3}, {1, 3}, {}, 0},
    // t(1,..) t(0,..) t(5,..): the ternary's condition is true twice.
    {"ternary.c", 1700000004, 0x10, {3}, {3}, {2, 1}, {}, 0},
    // Rows: a&&b over (0,0) (0,1) (1,0) (1,1) (1,1); (a||b)&&c over all eight
    // inputs; x = a&&b over (1,1) (0,1).
    {"multicondition.c", 1700000005, 0xABCDEF, {5, 8, 2}, {2, 3, 3, 5, 2}, {}, {2, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1}, 0},
    // Case entries by jump and by falling through, a break before the added
    // default, an endless for and an embedded main's returns.
    {"switch.c", 1700000006, 0x77, {5, 2, 1}, {2, 3, 3, 1, 1, 1, 5, 1, 1, 2, 2, 0, 1}, {7, 0, 0, 1}, {}, 0},
    // Timing: one time slot per function.
    {"timing.c", 1700000007, 0x5, {3, 2}, {}, {}, {}, 2},
    // Lambda, declaration condition, throw, try/catch, range for,
    // function-try-block, ternary in a return.
    {"cxx_statements.cpp", 1700000009, 0x99, {1, 2, 5, 2, 1, 3, 3},
     {2, 2, 1, 1, 1, 3, 2, 2, 1, 2, 3, 1, 1, 2, 2, 3}, {1, 1, 3, 2, 1, 2}, {}, 0},
};

struct RuntimeCase {
    const Expect* expect;
    const Compiler* compiler;
};
void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.expect->fixture << " with " << c.compiler->word; }
void PrintTo(const Compiler& c, std::ostream* os) { *os << c.word; }

std::vector<RuntimeCase> runtime_cases() {
    std::vector<RuntimeCase> cases;
    for (const Expect& e : kExpect)
        for (const Compiler& c : kCompilers)
            if (c.cxx || std::string(e.fixture).ends_with(".c")) cases.push_back({&e, &c});
    return cases;
}

std::string case_name(const testing::TestParamInfo<RuntimeCase>& info) {
    std::string name = std::string(info.param.expect->fixture) + "_" + info.param.compiler->word;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class RuntimeFixture : public testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeFixture, CompilesRunsAndCountsEveryProbe) {
    const Expect& e = *GetParam().expect;
    const Compiler& cc = *GetParam().compiler;
    TempDir dir;
    RunResult b = build_fixture(cc, dir, fixture_path(e.fixture), dir.file("prog"));
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    RunResult r = run({dir.file("prog")}, in_dir(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string why;
    auto runs = read_runtime_data(dir.file("zubtest.dat"), &why);
    ASSERT_EQ(runs.size(), 1u) << why;
    EXPECT_EQ(runs[0].testcase, "-");
    ASSERT_EQ(runs[0].files.size(), 1u);
    const RtFile& file = runs[0].files[0];
    EXPECT_EQ(file.id, std::string("/src/") + e.fixture);
    EXPECT_EQ(file.time_stamp, e.time_stamp);
    EXPECT_EQ(file.checksum, e.checksum);
    EXPECT_EQ(file.f, e.f);
    EXPECT_EQ(file.j, e.j);
    EXPECT_EQ(file.tf, e.tf);
    EXPECT_EQ(file.c, e.c);
    EXPECT_EQ(file.time.size(), e.time_size);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RuntimeFixture, testing::ValuesIn(runtime_cases()), case_name);

class RuntimeCompiler : public testing::TestWithParam<Compiler> {};

// Pragma lines: init drops the counts so far, and every test case starts a
// new run section of the data file.
TEST_P(RuntimeCompiler, PragmaLinesResetAndSplitRuns) {
    TempDir dir;
    RunResult b = build_fixture(GetParam(), dir, fixture_path("pragma.c"), dir.file("prog"));
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    ASSERT_EQ(run({dir.file("prog")}, in_dir(dir.path())).status, 0);
    std::string why;
    auto runs = read_runtime_data(dir.file("zubtest.dat"), &why);
    ASSERT_EQ(runs.size(), 3u) << why;
    const char* names[] = {"-", "second", "third"};
    const std::vector<uint64_t> f[] = {{1, 0}, {2, 0}, {1, 0}};
    const std::vector<uint64_t> j[] = {{1, 1}, {2, 2}, {1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].testcase, names[i]);
        ASSERT_EQ(runs[i].files.size(), 1u);
        EXPECT_EQ(runs[i].files[0].f, f[i]) << "run " << i;
        EXPECT_EQ(runs[i].files[0].j, j[i]) << "run " << i;
    }
}

// A probe that names a counter outside its array, or a tail whose counts
// disagree with the definition block, does not compile.
TEST_P(RuntimeCompiler, BadIndexOrCountDoesNotCompile) {
    struct Mutation {
        const char* fixture;
        const char* from;
        const char* to;
    } const mutations[] = {
        {"function.c", "ZUB_FSTART(\"g\", 0)", "ZUB_FSTART(\"g\", 1)"},
        {"decision.c", "ZUB_STMT_RETURN(\"f\", 1, 0)", "ZUB_STMT_RETURN(\"f\", 2, 0)"},
        {"decision.c", "ZUB_COND_END(0)", "ZUB_COND_END(1)"},
        {"multicondition.c", "ZUB_M_END(8)", "ZUB_M_END(11)"},
        {"switch.c", "ZUB_CASE_CURR2(1)", "ZUB_CASE_CURR2(13)"},
        {"decision.c", ",1,2,1,0,0)", ",1,3,1,0,0)"},
    };
    for (const Mutation& m : mutations) {
        TempDir dir;
        std::string text = read_file(fixture_path(m.fixture));
        size_t at = text.find(m.from);
        ASSERT_NE(at, std::string::npos) << m.from;
        text.replace(at, std::string(m.from).size(), m.to);
        write_file(dir.file(m.fixture), text);
        // The fixture reads itself under its own name for the #line directive.
        RunResult b = build_fixture(GetParam(), dir, dir.file(m.fixture), dir.file("prog"));
        EXPECT_NE(b.status, 0) << m.fixture << ": " << m.to;
        EXPECT_NE(b.err.find("negative"), std::string::npos) << b.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, RuntimeCompiler, testing::ValuesIn(kCompilers),
                         [](const testing::TestParamInfo<Compiler>& info) {
                             std::string n = info.param.word;
                             for (char& ch : n)
                                 if (ch == '+') ch = 'x';
                             return n;
                         });

}  // namespace
