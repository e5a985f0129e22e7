// zub builds itself: the project's own sources, compiled and linked through
// zub as CMake's compiler and linker launcher with the test run-time added
// by the configuration, build, and the tests of that build pass and count the
// library's functions (and, outside -i f, its decisions) in the data file.
// Heavy: its own test program, labelled "selfbuild" (ctest -L selfbuild).
// Each build makes only the test programs that it runs, and the whole suite
// runs as CTest runs it, many tests at once: CMAKE_BUILD_PARALLEL_LEVEL and
// CTEST_PARALLEL_LEVEL set how many jobs the build and the run take, one per
// core when unset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "coverage.h"

using namespace testutil;

namespace {

// The number of jobs that the environment's `variable` asks for, else the
// number of cores.
std::string jobs_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
    return std::to_string(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// The end of a long output, where a failure shows.
std::string tail(const std::string& text) { return text.substr(text.size() > 20000 ? text.size() - 20000 : 0); }

// The build of the project through zub with `options`, in the work folder's
// "build", of `targets` and what they need; its symbol file is self.sym.
// `more` adds lines to the configuration. The build is neither optimised nor
// carries debugging information (no build type): the compiler's work on
// the instrumented text is the most of its time, and debugging information
// alone adds two fifths to a source of the library.
void build_through_zub(const ZubWork& w, const std::vector<std::string>& options,
                       const std::vector<std::string>& targets, const std::string& more = "") {
    ASSERT_EQ(write_runtime_config(w, "g++", more), "");
    std::string launcher = zub_binary();
    for (const std::string& o : options) launcher += ";" + o;
    launcher += ";-n;" + w.file("self.sym");
    RunOptions o = w.options();
    o.env["ZUBINIT"] = w.file("zub.ini");  // the compiles run in the build's own folders
    RunResult r = run({"cmake", "-S", source_dir(), "-B", w.file("build"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=",
                       "-DCMAKE_C_COMPILER=gcc", "-DCMAKE_CXX_COMPILER=g++",
                       "-DCMAKE_C_COMPILER_LAUNCHER=" + launcher, "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher,
                       "-DCMAKE_C_LINKER_LAUNCHER=" + launcher, "-DCMAKE_CXX_LINKER_LAUNCHER=" + launcher},
                      o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> build = {"cmake", "--build", w.file("build"), "-j",
                                      jobs_from("CMAKE_BUILD_PARALLEL_LEVEL"), "--target"};
    build.insert(build.end(), targets.begin(), targets.end());
    r = run(build, o);
    ASSERT_EQ(r.status, 0) << tail(r.out) << r.err;
}

// The self-built tests of the labels that `labels` (a regular expression)
// selects pass, run by CTest many at once. Every test process writes the
// data file as it ends, so the file holds no sum of the run.
void run_self_built_suite(const ZubWork& w, const std::string& labels) {
    RunResult r = run({"ctest", "--test-dir", w.file("build"), "-L", labels, "-j", jobs_from("CTEST_PARALLEL_LEVEL"),
                       "--output-on-failure", "--no-tests=error"},
                      w.options(w.file("build")));
    ASSERT_EQ(r.status, 0) << tail(r.out) << r.err;
    EXPECT_NE(r.out.find("100% tests passed"), std::string::npos) << tail(r.out);
}

// The self-built zub_counted_tests (the unit tests of the sources of
// kCalledByUnitTests) pass in one process, so that the data file it writes
// at its end holds the counts of all of them.
void run_counted_tests(const ZubWork& w) {
    RunResult r = run({w.file("build/tests/zub_counted_tests"), "--gtest_brief=1"}, w.options(w.file("build/tests")));
    ASSERT_EQ(r.status, 0) << tail(r.out) << r.err;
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

// Functions of the library that the unit tests of run_counted_tests call, by
// source in src/pre and name.
const std::pair<const char*, const char*> kCalledByUnitTests[] = {
    {"lexer.cpp", "lex_get_token"},
    {"counters.cpp", "ctr_get_count_c"},
    {"condition_tree.cpp", "cond_echo_passed_rest"},
    {"multicondition.cpp", "cond_analyse_decision"},
};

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

// zub and every test program that CTest runs are built in -i f, and the
// whole unit and end-to-end suite of that build passes.
TEST(SelfBuild, FunctionCoverage) {
    ZubWork w;
    build_through_zub(w, {"-i", "f"}, {"zub_unit_tests", "zub_e2e_tests", "zub_counted_tests"});
    if (HasFatalFailure()) return;
    run_self_built_suite(w, "^(unit|e2e)$");
    if (HasFatalFailure()) return;
    expect_a_record_per_source(w);
    run_counted_tests(w);
    if (HasFatalFailure()) return;
    expect_the_library_counted(w, "f");
}

// In the default mode (decisions) and in -i m, only the program of the
// counted unit tests is built, with the library instrumented and the tests'
// own sources excluded, and those tests pass and count their calls and
// decisions.
class SelfBuildModes : public testing::TestWithParam<const char*> {};

TEST_P(SelfBuildModes, UnitTestsCountTheLibrary) {
    std::string mode = GetParam();
    ZubWork w;
    std::vector<std::string> options;
    if (!mode.empty()) options = {"-i", mode};
    build_through_zub(w, options, {"zub_counted_tests"},
                      "EXCLUDE = /usr/include, /usr/local/include, /usr/lib/gcc, /usr/lib/llvm-*, /usr/lib/clang, " +
                          source_dir() + "/tests\n");
    if (HasFatalFailure()) return;
    run_counted_tests(w);
    if (HasFatalFailure()) return;
    expect_the_library_counted(w, mode);
}

INSTANTIATE_TEST_SUITE_P(SelfBuild, SelfBuildModes, testing::Values("", "m"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? info.param : "default");
                         });

}  // namespace
