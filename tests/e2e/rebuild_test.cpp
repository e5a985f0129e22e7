// Rebuilding unchanged sources through zub: a compiler cache behind zub
// (ccache's folder of compiler names first in PATH) answers every compile of
// the rebuild while zub still writes the records, and two builds of one
// source in different runs (different temporary files) give the same object
// byte for byte, with and without -g, with gcc and clang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "coverage.h"

using namespace testutil;
using Words = std::vector<std::string>;

namespace {

const char* kCSource =
    "#include <stdio.h>\n"
    "static int pick(int x) { return x > 2 ? 1 : 0; }\n"
    "int c_part(int n) {\n"
    "    int s = 0;\n"
    "    for (int i = 0; i < n; ++i)\n"
    "        if (pick(i) && i % 2) s += i;\n"
    "    return s;\n"
    "}\n";

// A global object with a constructor: the compilers name its static
// initialiser after the main file (clang always, gcc when the file has no
// public name to take).
const char* kCxxSource =
    "#include <cstdio>\n"
    "#include <string>\n"
    "namespace {\n"
    "struct Greeter {\n"
    "    Greeter() { text = \"hello\"; }\n"
    "    std::string text;\n"
    "} greeter;\n"
    "int twice(int y) { if (y > 0) return y + y; return 0; }\n"
    "}\n";

const char* kMainSource =
    "int c_part(int n);\n"
    "int main(void) { return c_part(6) == 8 ? 0 : 1; }\n";

// The environment of a run whose compilers go through ccache, which keeps
// its cache and its configuration in the work folder.
RunOptions through_ccache(const ZubWork& w) {
    RunOptions o = w.options();
    const char* path = std::getenv("PATH");
    o.env["PATH"] = std::string("/usr/lib/ccache:") + (path ? path : "/usr/bin:/bin");
    o.env["CCACHE_DIR"] = w.file("ccache");
    o.env["CCACHE_CONFIGPATH"] = w.file("ccache.conf");
    for (const char* name : {"CCACHE_DISABLE", "CCACHE_RECACHE", "CCACHE_NODIRECT", "CCACHE_PREFIX"})
        o.env[name] = std::nullopt;
    return o;
}

// ccache's counters ("name<TAB>value" lines of --print-stats).
std::map<std::string, long> ccache_counters(const RunOptions& o) {
    std::map<std::string, long> counters;
    RunResult r = run({"/usr/bin/ccache", "--print-stats"}, o);
    std::istringstream in(r.out);
    for (std::string name, value; in >> name >> value;) counters[name] = std::atol(value.c_str());
    return counters;
}

long ccache_hits(std::map<std::string, long>& c) { return c["direct_cache_hit"] + c["preprocessed_cache_hit"]; }

TEST(Rebuild, CompilerCacheBehindZubAnswersEveryCompile) {
    if (!path_exists("/usr/bin/ccache") || !path_exists("/usr/lib/ccache/gcc"))
        GTEST_SKIP() << "ccache is not installed (/usr/bin/ccache with its folder /usr/lib/ccache)";
    ZubWork w;
    w.write("part.c", kCSource);
    w.write("greet.cpp", kCxxSource);
    w.write("main.c", kMainSource);
    ASSERT_EQ(write_runtime_config(w, "gcc"), "");
    RunOptions o = through_ccache(w);
    w.write("ccache.conf", "");
    // The -i m compiles write their own symbol file: one source in two
    // modes would change its record, and so its instrumented text, each time.
    const std::string sym = w.file("app.sym"), sym_m = w.file("m.sym");
    // Every compile of the build: gcc and clang, C and C++, -g, both the
    // default mode and -i m, and a compile and link in one command.
    const std::vector<Words> commands = {
        {"-n", sym, "gcc", "-O1", "-c", "part.c", "-o", "part.o"},
        {"-n", sym, "g++", "-g", "-c", "greet.cpp", "-o", "greet.o"},
        {"-i", "m", "-n", sym_m, "clang", "-g", "-c", "part.c", "-o", "part_clang.o"},
        {"-i", "m", "-n", sym_m, "clang++", "-c", "greet.cpp", "-o", "greet_clang.o"},
        {"-n", sym, "gcc", "-g", "-o", "prog", "main.c", "part.o"},
    };
    const size_t compiles = commands.size();
    auto build = [&] {
        ASSERT_EQ(run({"/usr/bin/ccache", "-z"}, o).status, 0);
        for (const Words& c : commands) {
            RunResult r = w.zub_with(c, o);
            ASSERT_EQ(r.status, 0) << r.err;
        }
    };

    build();
    std::map<std::string, long> first = ccache_counters(o);
    ASSERT_EQ(first["cache_miss"], static_cast<long>(compiles)) << "the compiles do not go through ccache";
    const std::string symbols = read_file(sym), symbols_m = read_file(sym_m);
    const std::string object = read_file(w.file("greet.o"));
    EXPECT_EQ(run({w.file("prog")}, o).status, 0);

    // The unchanged sources again: every compile is a hit, zub still merges
    // every record (the symbol file stays as it was) and the objects are
    // those of the first build.
    build();
    std::map<std::string, long> second = ccache_counters(o);
    EXPECT_EQ(second["cache_miss"], 0);
    EXPECT_EQ(ccache_hits(second), static_cast<long>(compiles));
    EXPECT_EQ(read_file(sym), symbols);
    EXPECT_EQ(read_file(sym_m), symbols_m);
    EXPECT_EQ(symbol_file_sources(sym).size(), 3u);
    EXPECT_EQ(symbol_file_sources(sym_m).size(), 2u);
    EXPECT_EQ(read_file(w.file("greet.o")), object);
    EXPECT_EQ(run({w.file("prog")}, o).status, 0);
    EXPECT_EQ(w.temp_files(), Words{});
}

// ---- reproducible objects ------------------------------------------------

struct ReproCase {
    const char* compiler;
    const char* source;  // "part.c" or "greet.cpp"
    std::vector<const char*> flags;
    const char* mode;  // "" for the default mode, "m"
};
void PrintTo(const ReproCase& c, std::ostream* os) { *os << c.compiler << " " << c.source << " -i " << c.mode; }

const ReproCase kReproCases[] = {
    {"gcc", "part.c", {}, ""},          {"gcc", "part.c", {"-g"}, ""},         {"gcc", "part.c", {"-g", "-O2"}, "m"},
    {"clang", "part.c", {}, ""},        {"clang", "part.c", {"-g"}, "m"},      {"g++", "greet.cpp", {}, ""},
    {"g++", "greet.cpp", {"-g"}, "m"},  {"clang++", "greet.cpp", {}, ""},      {"clang++", "greet.cpp", {"-g"}, ""},
    {"clang++", "greet.cpp", {"-g"}, "m"},
};

// The names of the static initialisers in an object.
Words static_initialisers(const std::string& object) {
    RunResult r = run({"nm", object});
    Words names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("_GLOBAL__sub_I") != std::string::npos) names.push_back(line.substr(line.rfind(' ') + 1));
    return names;
}

class ReproducibleObject : public testing::TestWithParam<ReproCase> {};

TEST_P(ReproducibleObject, TwoRunsGiveTheSameBytes) {
    const ReproCase& c = GetParam();
    ZubWork w;
    w.write(c.source, std::string(c.source).ends_with(".c") ? kCSource : kCxxSource);
    ASSERT_EQ(write_runtime_config(w, c.compiler), "");
    auto compile = [&](const std::string& object, const std::string& tmpdir) {
        Words args;
        if (*c.mode) args = {"-i", c.mode};
        args.insert(args.end(), {"-n", w.file("app.sym"), c.compiler});
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), {"-c", c.source, "-o", object});
        RunOptions o = w.options();
        o.env["TMPDIR"] = tmpdir;
        return w.zub_with(args, o);
    };
    // The second run's temporary folder has a longer name than the first's.
    RunResult first = compile("first.o", w.tmp());
    ASSERT_EQ(first.status, 0) << first.err;
    w.write("another/temporary/folder/.keep", "");
    RunResult second = compile("second.o", w.file("another/temporary/folder"));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(read_file(w.file("first.o")) == read_file(w.file("second.o")))
        << "the objects of two runs differ";

    // The static initialiser is named as in the plain compile.
    Words plain = {c.compiler};
    plain.insert(plain.end(), c.flags.begin(), c.flags.end());
    plain.insert(plain.end(), {"-c", c.source, "-o", "plain.o"});
    ASSERT_EQ(run(plain, w.options()).status, 0);
    EXPECT_EQ(static_initialisers(w.file("first.o")), static_initialisers(w.file("plain.o")));
}

INSTANTIATE_TEST_SUITE_P(Compilers, ReproducibleObject, testing::ValuesIn(kReproCases),
                         [](const testing::TestParamInfo<ReproCase>& info) {
                             std::string flags;
                             for (const char* f : info.param.flags) flags += f;
                             return mode_case_name(std::string(info.param.source) + flags + "_" +
                                                       std::to_string(info.index),
                                                   info.param.compiler, info.param.mode);
                         });

}  // namespace
