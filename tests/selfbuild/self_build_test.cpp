// zub builds itself: the project's own sources, compiled and linked through
// zub as CMake's compiler and linker launcher with the test run-time added
// by the configuration, build, and the test suite of that build passes.
// Heavy: its own test program, labelled "selfbuild" (ctest -L selfbuild).
#include <gtest/gtest.h>

#include <filesystem>

#include "coverage.h"

using namespace testutil;

namespace {

// The build of the project through zub with `options`, in the work folder's
// "build"; its symbol file is self.sym.
void build_through_zub(const ZubWork& w, const std::vector<std::string>& options) {
    ASSERT_EQ(write_runtime_config(w, "g++"), "");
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
    r = run({"cmake", "--build", w.file("build"), "-j8"}, o);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 20000 ? r.out.size() - 20000 : 0) << r.err;
}

// The self-built test program passes every test, in one process, so that the
// data file it writes at its end holds the counts of the whole run.
void run_self_built_tests(const ZubWork& w) {
    RunOptions o = w.options(w.file("build/tests"));
    RunResult r = run({w.file("build/tests/zub_tests"), "--gtest_brief=1"}, o);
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

TEST(SelfBuild, FunctionCoverage) {
    ZubWork w;
    build_through_zub(w, {"-i", "f"});
    if (HasFatalFailure()) return;
    run_self_built_tests(w);
    if (HasFatalFailure()) return;
    expect_a_record_per_source(w);
}

}  // namespace
