// zub builds itself: the project's own sources, compiled and linked through
// zub as CMake's compiler and linker launcher with the test run-time added
// by the configuration, build, and the tests of that build pass and count the
// library's functions (and, outside -i f, its decisions) in the data file.
// Heavy: its own test program, labelled "selfbuild" (ctest -L selfbuild).
#include <gtest/gtest.h>

#include <filesystem>

#include "coverage.h"

using namespace testutil;

namespace {

// The build of the project through zub with `options`, in the work folder's
// "build", of `target` (all when empty); its symbol file is self.sym. `more`
// adds lines to the configuration.
void build_through_zub(const ZubWork& w, const std::vector<std::string>& options, const std::string& target = "",
                       const std::string& more = "") {
    ASSERT_EQ(write_runtime_config(w, "g++", more), "");
    std::string launcher = zub_binary();
    for (const std::string& o : options) launcher += ";" + o;
    launcher += ";-n;" + w.file("self.sym");
    RunOptions o = w.options();
    o.env["ZUBINIT"] = w.file("zub.ini");  // the compiles run in the build's own folders
    RunResult r = run({"cmake", "-S", source_dir(), "-B", w.file("build"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                       "-DCMAKE_C_COMPILER=gcc", "-DCMAKE_CXX_COMPILER=g++",
                       "-DCMAKE_C_COMPILER_LAUNCHER=" + launcher, "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher,
                       "-DCMAKE_C_LINKER_LAUNCHER=" + launcher, "-DCMAKE_CXX_LINKER_LAUNCHER=" + launcher},
                      o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> build = {"cmake", "--build", w.file("build"), "-j8"};
    if (!target.empty()) build.insert(build.end(), {"--target", target});
    r = run(build, o);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 20000 ? r.out.size() - 20000 : 0) << r.err;
}

// The self-built test program passes the tests that `filter` names (every
// test when empty), in one process, so that the data file it writes at its
// end holds the counts of the whole run.
void run_self_built_tests(const ZubWork& w, const std::string& filter = "") {
    RunOptions o = w.options(w.file("build/tests"));
    std::vector<std::string> command = {w.file("build/tests/zub_tests"), "--gtest_brief=1"};
    if (!filter.empty()) command.push_back("--gtest_filter=" + filter);
    RunResult r = run(command, o);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 20000 ? r.out.size() - 20000 : 0) << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
}

// Every source of the library has its record in the symbol file.
void expect_a_record_per_source(const ZubWork& w) {
    std::string why;
    std::vector<std::string> ids = symbol_file_sources(w.file("self.sym"), &why);
    ASSERT_FALSE(ids.empty()) << why;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/src/pre")) {
        if (entry.path().extension() != ".cpp") continue;
        std::string id = canonical(entry.path().string());
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
}

// Functions of the library that the unit tests of run_self_built_tests call,
// by source in src/pre and name.
const std::pair<const char*, const char*> kCalledByUnitTests[] = {
    {"lexer.cpp", "lex_get_token"},
    {"counters.cpp", "ctr_get_count_c"},
    {"condition_tree.cpp", "cond_free_tree"},
    {"multicondition.cpp", "cond_analyse_decision"},
};
const char* const kUnitTests = "LexTest.*:Counters.*:ConditionTreeTest.*:MulticonditionTest.*:ClassifierTest.*";

// The counts of `counters` of a source added up over every run and process
// that wrote the data file.
struct SourceCounts {
    std::vector<uint64_t> f, tf, c;
};
SourceCounts counts_of(const std::vector<RtRun>& runs, const std::string& id) {
    SourceCounts s;
    auto add = [](std::vector<uint64_t>& sum, const std::vector<uint64_t>& more) {
        if (sum.size() < more.size()) sum.resize(more.size());
        for (size_t i = 0; i < more.size(); ++i) sum[i] += more[i];
    };
    for (const RtRun& run : runs)
        for (const RtFile& f : run.files)
            if (f.id == id) add(s.f, f.f), add(s.tf, f.tf), add(s.c, f.c);
    return s;
}

// The data file holds a nonzero count for each function of kCalledByUnitTests;
// outside -i f, the decisions of those sources were counted too, and under
// -i m their rows of conditions.
void expect_the_library_counted(const ZubWork& w, const std::string& mode) {
    std::string why;
    symcheck::File symbols = symcheck::parse(read_file(w.file("self.sym")));
    std::vector<RtRun> runs = read_runtime_data(w.file("self.dat"), &why);
    ASSERT_FALSE(runs.empty()) << "no counts in self.dat: " << why;
    for (auto [source, name] : kCalledByUnitTests) {
        std::string id = canonical(source_dir() + "/src/pre/" + source);
        const symcheck::Record* record = find_record(symbols, id, &why);
        ASSERT_NE(record, nullptr) << why;
        SourceCounts counts = counts_of(runs, id);
        bool found = false;
        uint64_t decisions = 0, rows = 0;
        for (const SymLine& r : sym_lines(*record)) {
            if (r.kind == 0 && r.text == name) {
                found = true;
                ASSERT_LT(static_cast<size_t>(r.counter), counts.f.size()) << id << " " << name;
                EXPECT_GT(counts.f[r.counter], 0u) << id << " " << name;
            } else if (r.kind >= 20 && r.kind <= 25 && 2 * static_cast<size_t>(r.counter) + 1 < counts.tf.size()) {
                decisions += counts.tf[2 * r.counter] + counts.tf[2 * r.counter + 1];
            } else if ((r.kind == 75 || r.kind == 76) && static_cast<size_t>(r.counter) < counts.c.size()) {
                rows += counts.c[r.counter];
            }
        }
        EXPECT_TRUE(found) << "no function record " << name << " of " << id;
        if (mode != "f") {
            EXPECT_GT(decisions, 0u) << id;
        }
        if (mode == "m") {
            EXPECT_GT(rows, 0u) << id;
        }
    }
}

// Everything is built in -i f and the whole test suite of that build passes.
TEST(SelfBuild, FunctionCoverage) {
    ZubWork w;
    build_through_zub(w, {"-i", "f"});
    if (HasFatalFailure()) return;
    run_self_built_tests(w);
    if (HasFatalFailure()) return;
    expect_a_record_per_source(w);
    expect_the_library_counted(w, "f");
}

// In the default mode (decisions) and in -i m, only the test program is
// built, with the library instrumented and the tests' own sources excluded,
// and the library's unit tests pass and count their calls and decisions.
class SelfBuildModes : public testing::TestWithParam<const char*> {};

TEST_P(SelfBuildModes, UnitTestsCountTheLibrary) {
    std::string mode = GetParam();
    ZubWork w;
    std::vector<std::string> options;
    if (!mode.empty()) options = {"-i", mode};
    build_through_zub(w, options, "zub_tests",
                      "EXCLUDE = /usr/include, /usr/local/include, /usr/lib/gcc, /usr/lib/llvm-*, /usr/lib/clang, " +
                          source_dir() + "/tests\n");
    if (HasFatalFailure()) return;
    run_self_built_tests(w, kUnitTests);
    if (HasFatalFailure()) return;
    expect_the_library_counted(w, mode);
}

INSTANTIATE_TEST_SUITE_P(SelfBuild, SelfBuildModes, testing::Values("", "m"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? info.param : "default");
                         });

}  // namespace
