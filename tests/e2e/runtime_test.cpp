// The test run-time (tests/runtime) against hand-instrumented programs: every
// fixture compiles at -Wall -Wextra -Werror with gcc and clang, as C and as
// C++, runs, and leaves exactly the counts that its probes imply. Programs
// that hold every probe (tests/data/runtime) build through zub in every mode
// with every standard under strict warnings and -Werror, and count as gcov
// does; the library compiles under the same warnings.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "coverage.h"
#include "rtdata.h"
#include "testutil.h"

using namespace testutil;

namespace {

struct RuntimeTestCompiler {
    const char* word;
    bool cxx;
};
const RuntimeTestCompiler kCompilers[] = {{"gcc", false}, {"clang", false}, {"g++", true}, {"clang++", true}};

// Compiles one fixture text with the run-time into `exe`; the compiler's output on failure.
RunResult build_fixture(const RuntimeTestCompiler& cc, const TempDir& dir, const std::string& source, const std::string& exe) {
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
    const RuntimeTestCompiler* compiler;
};
void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.expect->fixture << " with " << c.compiler->word; }
void PrintTo(const RuntimeTestCompiler& c, std::ostream* os) { *os << c.word; }

std::vector<RuntimeCase> runtime_cases() {
    std::vector<RuntimeCase> cases;
    for (const Expect& e : kExpect)
        for (const RuntimeTestCompiler& c : kCompilers)
            if (c.cxx || std::string(e.fixture).ends_with(".c")) cases.push_back({&e, &c});
    return cases;
}

std::string runtime_case_name(const testing::TestParamInfo<RuntimeCase>& info) {
    std::string name = std::string(info.param.expect->fixture) + "_" + info.param.compiler->word;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class RuntimeFixture : public testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeFixture, CompilesRunsAndCountsEveryProbe) {
    const Expect& e = *GetParam().expect;
    const RuntimeTestCompiler& cc = *GetParam().compiler;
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

INSTANTIATE_TEST_SUITE_P(Fixtures, RuntimeFixture, testing::ValuesIn(runtime_cases()), runtime_case_name);

class RuntimeCompiler : public testing::TestWithParam<RuntimeTestCompiler> {};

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
                         [](const testing::TestParamInfo<RuntimeTestCompiler>& info) {
                             std::string n = info.param.word;
                             for (char& ch : n)
                                 if (ch == '+') ch = 'x';
                             return n;
                         });

// ---- strict warnings ----------------------------------------------------

// The warnings of projects with strict builds. clang's are all of them but
// those that no project keeps on (-Wpadded; the C++98 compatibility ones in
// C++) and two that zub's own text still draws, which the header cannot
// help: clang's warning of a default label that zub adds to a switch that
// names every enumerator, and of the "]]" that ends an attribute, which zub
// writes as two tokens. The tool's pragma lines are unknown to the plain
// compiler, so a project that uses them turns -Wunknown-pragmas off.
const std::vector<std::string> kGccC = {
    "-Wall", "-Wextra", "-pedantic", "-Werror", "-Wno-unknown-pragmas", "-Wshadow", "-Wconversion",
    "-Wsign-conversion", "-Wcast-qual", "-Wcast-align", "-Wredundant-decls", "-Wmissing-declarations",
    "-Wmissing-prototypes", "-Wstrict-prototypes", "-Wold-style-definition", "-Wundef", "-Wunused-macros",
    "-Wdouble-promotion", "-Wformat=2", "-Wwrite-strings", "-Wpointer-arith", "-Wlogical-op", "-Wduplicated-cond",
    "-Wduplicated-branches", "-Wnull-dereference", "-Wjump-misses-init", "-Wbad-function-cast", "-Wnested-externs",
    "-Wdeclaration-after-statement", "-Wc++-compat"};
const std::vector<std::string> kGxx = {
    "-Wall", "-Wextra", "-pedantic", "-Werror", "-Wno-unknown-pragmas", "-Wshadow", "-Wconversion",
    "-Wsign-conversion", "-Wold-style-cast", "-Wuseless-cast", "-Wzero-as-null-pointer-constant", "-Wcast-qual",
    "-Wcast-align", "-Wredundant-decls", "-Wmissing-declarations", "-Wundef", "-Wunused-macros",
    "-Wdouble-promotion", "-Wformat=2", "-Wlogical-op", "-Wduplicated-cond", "-Wduplicated-branches",
    "-Wnull-dereference", "-Wnon-virtual-dtor", "-Woverloaded-virtual", "-Wextra-semi"};
const std::vector<std::string> kClangC = {"-Weverything", "-Werror", "-Wno-unknown-pragmas", "-Wno-padded"};
const std::vector<std::string> kClangXx = {"-Weverything",
                                           "-Werror",
                                           "-Wno-unknown-pragmas",
                                           "-Wno-padded",
                                           "-Wno-c++98-compat",
                                           "-Wno-c++98-compat-pedantic",
                                           "-Wno-covered-switch-default",
                                           "-Wno-compound-token-split-by-space"};

const std::vector<std::string> kCStandards = {"-std=c89", "-std=c99", "-std=c11", "-std=c17", "-std=c2x"};
const std::vector<std::string> kCxxStandards = {"-std=c++98", "-std=c++11", "-std=c++14",
                                                "-std=c++17", "-std=c++20", "-std=c++2b"};

struct StrictSet {
    const char* compiler;
    const std::vector<std::string>* flags;
    const std::vector<std::string>* standards;
};
void PrintTo(const StrictSet& s, std::ostream* os) { *os << s.compiler; }
const StrictSet kStrictSets[] = {
    {"gcc", &kGccC, &kCStandards},
    {"clang", &kClangC, &kCStandards},
    {"g++", &kGxx, &kCxxStandards},
    {"clang++", &kClangXx, &kCxxStandards},
};

struct StrictRun {
    const StrictSet* set;
    std::string standard, mode;
};
void PrintTo(const StrictRun& r, std::ostream* os) {
    *os << r.set->compiler << " " << r.standard << " -i " << (r.mode.empty() ? "d" : r.mode);
}

std::vector<StrictRun> strict_runs() {
    std::vector<StrictRun> runs;
    for (const StrictSet& set : kStrictSets)
        for (const std::string& standard : *set.standards)
            for (const char* mode : {"f", "", "m", "te", "ti"}) runs.push_back({&set, standard, mode});
    return runs;
}

std::vector<std::string> strict_command(const StrictRun& r) {
    std::vector<std::string> command = {r.set->compiler, r.standard};
    command.insert(command.end(), r.set->flags->begin(), r.set->flags->end());
    return command;
}

// tests/data/runtime/probes.c or probes.cpp: functions, nested bodies,
// decisions, conditions, multicondition rows, jumps, loops, case labels,
// try/catch and lambdas (C++), the tool's pragma lines. Built through zub
// under the strict set, without a word, the program runs to the plain
// build's output and counts as gcov does. Its pragma lines end with a test
// case and init, so the data file holds the counts of the whole run and
// then a run "end" that init emptied.
class StrictProbes : public testing::TestWithParam<StrictRun> {};

TEST_P(StrictProbes, BuildSilentlyRunAndCount) {
    const StrictRun& r = GetParam();
    bool cxx = std::string(r.set->compiler).find("++") != std::string::npos;
    std::string name = cxx ? "probes.cpp" : "probes.c";
    std::string source = std::string(ZUB_TEST_DATA) + "/runtime/" + name;
    TempDir gcov_dir;
    std::string out, why;
    GcovReport gcov = gcov_counts(r.set->compiler, {r.standard}, source, gcov_dir.path(), &out, &why);
    ASSERT_FALSE(gcov.empty()) << why;

    ZubWork w;
    w.write(name, read_file(source));
    ASSERT_EQ(write_runtime_config(w, r.set->compiler), "");
    std::vector<std::string> plain = strict_command(r);
    plain.insert(plain.end(), {"-o", "plain", name});
    RunResult p = run(plain, w.options());
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(p.err, "");

    std::vector<std::string> args;
    if (!r.mode.empty()) args = {"-i", r.mode};
    args.insert(args.end(), {"-no-warnings", "-n", w.file("prog.sym")});
    std::vector<std::string> command = strict_command(r);
    args.insert(args.end(), command.begin(), command.end());
    args.insert(args.end(), {"-o", "prog", name});
    RunResult z = w.zub(args);
    ASSERT_EQ(z.status, 0) << z.out << z.err;
    EXPECT_EQ(z.err, "");
    RunResult ran = run({w.file("prog")}, w.options());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, out);

    auto runs = read_runtime_data(w.file("prog.dat"), &why);
    ASSERT_EQ(runs.size(), 2u) << why;
    std::string id = canonical(w.file(name));
    const RtFile* whole = find_counts(runs, id);
    ASSERT_NE(whole, nullptr) << "no counts of " << id;
    ASSERT_EQ(runs[1].files.size(), 1u);
    EXPECT_EQ(runs[1].testcase, "end");
    for (const std::vector<uint64_t>* emptied : {&runs[1].files[0].f, &runs[1].files[0].j, &runs[1].files[0].tf})
        EXPECT_EQ(std::accumulate(emptied->begin(), emptied->end(), uint64_t{0}), 0u);

    symcheck::File symbols = symcheck::parse(read_file(w.file("prog.sym")));
    const symcheck::Record* record = find_record(symbols, id, &why);
    ASSERT_NE(record, nullptr) << why;
    Comparison cmp = compare_counts(sym_lines(*record), id, *whole, gcov, parse_condition_trace(out));
    EXPECT_EQ(cmp.faults, std::vector<std::string>{});
    EXPECT_GE(cmp.functions, 8u);
    bool timing = r.mode == "te" || r.mode == "ti";
    EXPECT_EQ(whole->time.size(), timing ? whole->f.size() : 0u);
    if (timing) {
        EXPECT_GT(std::accumulate(whole->time.begin(), whole->time.end(), uint64_t{0}), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Strict, StrictProbes, testing::ValuesIn(strict_runs()),
                         [](const testing::TestParamInfo<StrictRun>& info) {
                             std::string standard = info.param.standard.substr(info.param.standard.find('=') + 1);
                             return mode_case_name(standard, info.param.set->compiler, info.param.mode);
                         });

// The library compiles without a word under the strict C sets, in every C
// standard, with the C compiler of each family.
class StrictLibrary : public testing::TestWithParam<StrictSet> {};

TEST_P(StrictLibrary, CompilesSilently) {
    const StrictSet& set = GetParam();
    TempDir dir;
    for (const std::string& standard : *set.standards) {
        std::vector<std::string> argv = {set.compiler, standard};
        argv.insert(argv.end(), set.flags->begin(), set.flags->end());
        argv.insert(argv.end(), {"-c", runtime_dir() + "/zubrt.c", "-o", dir.file("zubrt.o")});
        RunResult r = run(argv);
        EXPECT_EQ(r.status, 0) << standard << ":\n" << r.err;
        EXPECT_EQ(r.err, "") << standard;
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, StrictLibrary, testing::Values(kStrictSets[0], kStrictSets[1]),
                         [](const testing::TestParamInfo<StrictSet>& info) { return std::string(info.param.compiler); });

}  // namespace
