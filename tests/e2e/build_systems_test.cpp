// zub as the compiler of real builds: make -j8 with CC = zub ... gcc, and
// CMake (Ninja and Makefiles) with zub as the compiler and linker launcher.
// The builds run; a rebuild keeps the symbol file byte for byte; touching a
// header rebuilds exactly its dependents; no dependency file names a
// temporary file. Precompiled headers of CMake build through zub too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "e2eutil.h"

using namespace testutil;
using Words = std::vector<std::string>;

namespace {

// Modification times of the object files below a folder, by path.
std::map<std::string, long long> object_times(const std::string& dir) {
    // Keys are the names list_files gives, joined to dir for stat. Each time is seconds times 1e9
    // plus nanoseconds, so two builds within the same second still differ.
    std::map<std::string, long long> times;
    for (const std::string& f : list_files(dir)) {
        // Only names ending in .o count. Shorter names and other files, such as dependency files,
        // are skipped, and a file that stat cannot read is left out.
        if (f.size() < 2 || f.compare(f.size() - 2, 2, ".o") != 0) continue;
        struct stat st;
        if (stat((dir + "/" + f).c_str(), &st) == 0)
            times[f] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return times;
}

// Names each object in after that is new or has another time; objects found only in before are
// ignored. The result follows map key order, so tests compare it with a sorted list.
Words changed(const std::map<std::string, long long>& before, const std::map<std::string, long long>& after) {
    Words out;
    for (const auto& [f, t] : after) {
        auto it = before.find(f);
        if (it == before.end() || it->second != t) out.push_back(f);
    }
    return out;
}

// Moves a file's time a few seconds ahead, as an edit would.
void touch_later(const std::string& path) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // Five seconds ahead keeps the header newer than every object just built, even where
    // timestamps are coarse.
    times[0].tv_sec += 5;
    // Access and modification time are set to the same value.
    times[1] = times[0];
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every dependency file (and Ninja's log of them) below a folder that names
// the temporary folder.
Words deps_naming(const std::string& dir, const std::string& text) {
    Words out;
    for (const std::string& f : list_files(dir)) {
        // Matches names ending in .d, names holding depend, and .ninja_deps. Names of one or two
        // characters are never read.
        bool dep = f.size() > 2 && (f.compare(f.size() - 2, 2, ".d") == 0 || f.find("depend") != std::string::npos ||
                                    f == ".ninja_deps");
        if (dep && read_file(dir + "/" + f).find(text) != std::string::npos) out.push_back(f);
    }
    return out;
}

// Sixteen sources return 1 to 16, each plus a zero macro from a.h (s01 to s08) or b.h (s09 to
// s16). So sum() is 136 and prog exits 0.
TEST(BuildSystems, MakeJ8WithZubAsCC) {
    ZubWork w;
    std::string objs = "main.o";
    std::string main_text = "int sum(void);\nint main(void) { return sum() == 136 ? 0 : 1; }\n";
    std::string sum_text = "int sum(void) { return 0";
    w.write("a.h", "#define A_PART 0\n");
    w.write("b.h", "#define B_PART 0\n");
    for (int i = 1; i <= 16; ++i) {
        // Zero padding, e.g. 7 becomes s07, makes the name order of changed() follow number order.
        std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        w.write("s" + n + ".c", std::string("#include \"") + (i <= 8 ? "a.h" : "b.h") + "\"\nint f" + n +
                                     "(void) { return " + std::to_string(i) + (i <= 8 ? " + A_PART" : " + B_PART") +
                                     "; }\n");
        objs += " s" + n + ".o";
        main_text += "int f" + n + "(void);\n";
        sum_text += " + f" + n + "()";
    }
    w.write("main.c", main_text + sum_text + "; }\n");
    // Every compile and the link run as zub -n app.sym gcc. -MMD writes the .d files that -include
    // reads, which is how make learns that an object depends on a.h or b.h.
    w.write("Makefile", "CC = $(ZUB) -n $(SYM) gcc\nOBJS = " + objs +
                            "\nprog: $(OBJS)\n\t$(CC) -o $@ $(OBJS)\n%.o: %.c\n\t$(CC) -MMD -O1 -c $< -o $@\n"
                            "-include $(OBJS:.o=.d)\n");
    RunOptions o = w.options();
    Words make = {"make", "-j8", "ZUB=" + zub_binary(), "SYM=" + w.file("app.sym")};
    RunResult r = run(make, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(run({w.file("prog")}).status, 0);
    // Seventeen compiled sources: s01 to s16 and main.c.
    EXPECT_EQ(symbol_file_sources(w.file("app.sym")).size(), 17u);
    const std::string sym = read_file(w.file("app.sym"));
    EXPECT_EQ(deps_naming(w.dir(), w.tmp()), Words{});

    // Every source compiled again: the symbol file stays as it was.
    auto before = object_times(w.dir());
    // -B remakes every target, so all 17 objects get new times, while the symbol file must come
    // out unchanged.
    ASSERT_EQ(run({"make", "-B", "-j8", "ZUB=" + zub_binary(), "SYM=" + w.file("app.sym")}, o).status, 0);
    EXPECT_EQ(changed(before, object_times(w.dir())).size(), 17u);
    EXPECT_EQ(read_file(w.file("app.sym")), sym);

    before = object_times(w.dir());
    touch_later(w.file("a.h"));
    ASSERT_EQ(run(make, o).status, 0);
    // Only s01 to s08 include a.h, so exactly those eight rebuild; main.o and s09 to s16 keep
    // their times.
    EXPECT_EQ(changed(before, object_times(w.dir())),
              (Words{"s01.o", "s02.o", "s03.o", "s04.o", "s05.o", "s06.o", "s07.o", "s08.o"}));
    EXPECT_EQ(read_file(w.file("app.sym")), sym);
    EXPECT_EQ(run({w.file("prog")}).status, 0);
    EXPECT_EQ(w.temp_files(), Words{});
}

struct CMakeCase {
    const char* generator;
    const char* cc;
    const char* cxx;
};
// gtest prints a parameter through PrintTo in its failure messages, e.g. Ninja with clang.
void PrintTo(const CMakeCase& c, std::ostream* os) { *os << c.generator << " with " << c.cc; }
const CMakeCase kCMakeCases[] = {{"Ninja", "gcc", "g++"},
                                 {"Unix Makefiles", "gcc", "g++"},
                                 {"Ninja", "clang", "clang++"},
                                 {"Unix Makefiles", "clang", "clang++"}};
std::string cmake_case_name(const testing::TestParamInfo<CMakeCase>& info) {
    // Only the first letter is tested: 'N' gives Ninja_ and any other generator gives Makefiles_.
    // The four cases become Ninja_gcc, Makefiles_gcc, Ninja_clang and Makefiles_clang.
    return std::string(info.param.generator[0] == 'N' ? "Ninja_" : "Makefiles_") + info.param.cc;
}

// Builds w's build folder.
RunResult build_in(const ZubWork& w) { return run({"cmake", "--build", w.file("build"), "-j8"}, w.options()); }

// Configures w's src folder into its build folder with zub (writing to sym)
// as the compiler launcher and zub as the linker launcher, and builds it.
RunResult configure_and_build_through_zub(const ZubWork& w, const CMakeCase& c, const std::string& sym) {
    // CMake splits a launcher value at ';', so each compile runs zub -n sym before the compiler.
    // The linker launcher is zub alone, with no symbol file.
    std::string launcher = zub_binary() + ";-n;" + sym;
    RunResult r = run({"cmake", "-S", w.file("src"), "-B", w.file("build"), "-G", c.generator,
                       "-DCMAKE_BUILD_TYPE=Release", std::string("-DCMAKE_C_COMPILER=") + c.cc,
                       std::string("-DCMAKE_CXX_COMPILER=") + c.cxx, "-DCMAKE_C_COMPILER_LAUNCHER=" + launcher,
                       "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher, "-DCMAKE_C_LINKER_LAUNCHER=" + zub_binary(),
                       "-DCMAKE_CXX_LINKER_LAUNCHER=" + zub_binary()},
                      w.options());
    // A failed configure is returned as it is, and nothing is built.
    return r.status == 0 ? build_in(w) : r;
}

class CMakeBuild : public testing::TestWithParam<CMakeCase> {};

TEST_P(CMakeBuild, ZubAsCompilerAndLinkerLauncher) {
    ZubWork w;
    // If the include folder were split at its blank, c.h would not be found, and if the macro
    // value were split, c.c would not compile. So both check that arguments with blanks reach the
    // compiler whole.
    w.write("src/CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.21)\nproject(p C CXX)\n"
            // A library with an include folder and a macro value that hold blanks.
            "add_library(lib STATIC c.c)\n"
            "target_include_directories(lib PRIVATE \"inc dir\")\n"
            "target_compile_definitions(lib PRIVATE \"TEXT=\\\"a b\\\"\")\n"
            "add_executable(app main.cpp a.c b.cpp)\ntarget_link_libraries(app lib)\n");
    w.write("src/h.h", "#define H 2\n");
    w.write("src/a.c", "#include \"h.h\"\nint a(void) { return H; }\n");
    w.write("src/b.cpp", "#include \"h.h\"\nint b() { return H * 10; }\n");
    w.write("src/inc dir/c.h", "#define C 96\n");
    // sizeof(TEXT) is 4 for "a b" with its terminator, so c() is 100. With a() at 2 and b() at 20,
    // main checks for 122.
    w.write("src/c.c", "#include \"c.h\"\nint c(void) { return C + (int)sizeof(TEXT); }\n");
    w.write("src/main.cpp",
            "extern \"C\" int a(void);\nextern \"C\" int c(void);\nint b();\n"
            "int main() { return a() + b() + c() == 122 ? 0 : 1; }\n");
    std::string sym = w.file("app.sym");
    RunResult r = configure_and_build_through_zub(w, GetParam(), sym);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(run({w.file("build/app")}).status, 0);
    // Four compiled sources: main.cpp, a.c, b.cpp and c.c.
    EXPECT_EQ(symbol_file_sources(sym).size(), 4u);
    const std::string sym_text = read_file(sym);

    auto before = object_times(w.file("build"));
    ASSERT_EQ(build_in(w).status, 0);
    // A build with nothing changed rebuilds no object and leaves the symbol file as it was.
    EXPECT_EQ(changed(before, object_times(w.file("build"))), Words{});
    EXPECT_EQ(read_file(sym), sym_text);

    touch_later(w.file("src/h.h"));
    r = build_in(w);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Only a.c and b.cpp include h.h, so only their objects differ from the times taken before the
    // no-op build.
    EXPECT_EQ(changed(before, object_times(w.file("build"))),
              (Words{"CMakeFiles/app.dir/a.c.o", "CMakeFiles/app.dir/b.cpp.o"}));
    EXPECT_EQ(read_file(sym), sym_text);
    EXPECT_EQ(run({w.file("build/app")}).status, 0);
    EXPECT_EQ(deps_naming(w.file("build"), w.tmp()), Words{});
    EXPECT_EQ(w.temp_files(), Words{});
}

// Each CMakeBuild test runs once for each entry of kCMakeCases.
INSTANTIATE_TEST_SUITE_P(Generators, CMakeBuild, testing::ValuesIn(kCMakeCases), cmake_case_name);

// target_precompile_headers: the step that makes the precompiled header runs
// unchanged and gets no record; every source that uses it is preprocessed
// with the header's text and compiled without the precompiled header, so an
// edit of the header reaches the program through the instrumented compiles.
class CMakePrecompiledHeaders : public testing::TestWithParam<CMakeCase> {};

TEST_P(CMakePrecompiledHeaders, HeaderStepRunsUnchangedAndItsUsersAreInstrumented) {
    ZubWork w;
    w.write("src/CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.21)\nproject(p C CXX)\n"
            "add_library(clib STATIC c.c)\ntarget_precompile_headers(clib PRIVATE c_common.h)\n"
            "add_executable(app main.cpp util.cpp)\ntarget_precompile_headers(app PRIVATE common.h)\n"
            "target_link_libraries(app clib)\n");
    // Rewrites common.h with SCALE set to scale: 3 at first and 4 for the rebuild.
    auto write_common = [&](int scale) {
        w.write("src/common.h", "#include <cstdio>\n#include <vector>\n#define SCALE " + std::to_string(scale) +
                                    "\ninline int scaled(int x) { return SCALE * x; }\n");
    };
    write_common(3);
    w.write("src/c_common.h", "#define C_BASE 100\nstatic inline int c_twice(int x) { return 2 * x; }\n");
    w.write("src/c.c", "int c_part(void) { return c_twice(C_BASE); }\n");
    w.write("src/util.cpp", "int util() { return scaled(4); }\n");
    // The sources include nothing: the precompiled headers are their first include.
    w.write("src/main.cpp",
            "int util();\nextern \"C\" int c_part(void);\n"
            "int main() { std::vector<int> v{1, 2}; std::printf(\"%d\\n\", scaled(v[1]) + util() + c_part()); }\n");
    const bool gcc = std::string(GetParam().cc) == "gcc";
    // The header steps of gcc write .gch files and those of clang write .pch files; finding them
    // shows those steps ran.
    const Words made_by_header_steps = gcc ? Words{"CMakeFiles/app.dir/cmake_pch.hxx.gch",
                                                   "CMakeFiles/clib.dir/cmake_pch.h.gch"}
                                           : Words{"CMakeFiles/app.dir/cmake_pch.hxx.pch",
                                                   "CMakeFiles/clib.dir/cmake_pch.h.pch"};
    std::string sym = w.file("app.sym");
    RunResult r = configure_and_build_through_zub(w, GetParam(), sym);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& f : made_by_header_steps) EXPECT_TRUE(path_exists(w.file("build/" + f))) << f;
    r = run({w.file("build/app")});
    ASSERT_EQ(r.status, 0);
    // With SCALE 3, scaled(2) is 6, util() is 12 and c_part() is c_twice(100) = 200, giving 218.
    EXPECT_EQ(r.out, "218\n");
    std::string error;
    Words sources = symbol_file_sources(sym, &error);
    // The header steps get no record, so only c.c, main.cpp and util.cpp are listed.
    ASSERT_EQ(sources.size(), 3u) << error;
    // All sources sit in the src folder, so the sorted full paths line up with the suffixes in the
    // same order.
    std::sort(sources.begin(), sources.end());
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(sources[i].ends_with((Words{"/c.c", "/main.cpp", "/util.cpp"}[i]))) << sources[i];
    const std::string sym_text = read_file(sym);

    auto before = object_times(w.file("build"));
    ASSERT_EQ(build_in(w).status, 0);
    EXPECT_EQ(changed(before, object_times(w.file("build"))), Words{});
    EXPECT_EQ(read_file(sym), sym_text);

    write_common(4);
    // Setting the time ahead makes the edit visible to the build, however fine the file system's
    // timestamps are.
    touch_later(w.file("src/common.h"));
    r = build_in(w);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Only the sources of app use common.h; c.c uses c_common.h, so its object keeps its time.
    EXPECT_EQ(changed(before, object_times(w.file("build"))),
              (Words{"CMakeFiles/app.dir/main.cpp.o", "CMakeFiles/app.dir/util.cpp.o"}));
    r = run({w.file("build/app")});
    // With SCALE 4: 8 + 16 + 200 = 224.
    EXPECT_EQ(r.out, "224\n");
    EXPECT_EQ(symbol_file_sources(sym).size(), 3u);
    EXPECT_EQ(deps_naming(w.file("build"), w.tmp()), Words{});
    EXPECT_EQ(w.temp_files(), Words{});
}

INSTANTIATE_TEST_SUITE_P(Generators, CMakePrecompiledHeaders, testing::ValuesIn(kCMakeCases), cmake_case_name);

}  // namespace
