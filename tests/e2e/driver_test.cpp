// zub in front of real gcc, g++, clang and clang++ commands: objects where
// the compiler puts them, the symbol file, temporary files, failures and
// their messages, hooks, response files and file names that a shell would
// misread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <signal.h>
#include <sys/stat.h>

#include "e2eutil.h"
#include "memory.h"
#include "rtdata.h"
#include "symcheck.h"

using namespace testutil;
using Words = std::vector<std::string>;

namespace {

struct Driver {
    const char* word;
    const char* ext;  // the source extension that the driver compiles in its own language
};
const Driver kDrivers[] = {{"gcc", "c"}, {"g++", "cpp"}, {"clang", "c"}, {"clang++", "cpp"}};
void PrintTo(const Driver& d, std::ostream* os) { *os << d.word; }

std::string driver_name(const testing::TestParamInfo<Driver>& info) {
    std::string n = info.param.word;
    std::replace(n.begin(), n.end(), '+', 'x');
    return n;
}

std::string joined(const Words& w) {
    std::string out;
    for (const auto& s : w) out += s + "\n";
    return out;
}

class DriverTest : public testing::TestWithParam<Driver> {
protected:
    std::string src(const std::string& stem) const { return stem + "." + GetParam().ext; }
};

TEST_P(DriverTest, CompileOnlyPutsTheObjectWhereTheCompilerWould) {
    ZubWork w;
    w.write(src("a"), "int a(void) { return 1; }\n");
    RunResult r = w.zub({"-n", w.file("m.sym"), GetParam().word, "-c", src("a")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(path_exists(w.file("a.o")));
    std::string why;
    EXPECT_EQ(symbol_file_sources(w.file("m.sym"), &why), Words{w.file(src("a"))}) << why;
    EXPECT_EQ(w.temp_files(), Words{});
}

TEST_P(DriverTest, CompileAndLinkTwoSourcesRuns) {
    ZubWork w;
    w.write(src("a"), "int b(void);\nint main(void) { return b() - 7; }\n");
    w.write(src("b"), "int b(void) { return 7; }\n");
    w.write("a.o", "the user's own a.o\n");
    RunResult r = w.zub({"-n", "m", GetParam().word, "-o", "prog", src("a"), src("b")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run({w.file("prog")}).status, 0);
    EXPECT_EQ(symbol_file_sources(w.file("m.sym")), (Words{w.file(src("a")), w.file(src("b"))}));
    // As with the compiler alone, the objects were temporary files: the
    // folder holds the program and nothing else new.
    Words files = list_files(w.dir());
    std::sort(files.begin(), files.end());
    // The run wrote its counts.
    Words expected = {"a.o", src("a"), src("b"), "m.dat", "m.sym", "prog"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(read_file(w.file("a.o")), "the user's own a.o\n");
    EXPECT_EQ(w.temp_files(), Words{});
}

TEST_P(DriverTest, OptionsReachThePreprocessorAndTheObjectGoesToItsFolder) {
    ZubWork w;
    w.write("inc/x.h", "#define INC 5\n");
    w.write("src/" + src("x"), "#include \"x.h\"\nint value(void) { return X + INC; }\n");
    w.write(src("main"), "int value(void);\nint main(void) { return value(); }\n");
    ASSERT_EQ(mkdir(w.file("build").c_str(), 0755), 0);
    RunResult r = w.zub({"-i", "m", "-n", "m", GetParam().word, "-O2", "-Iinc", "-DX=1", "-c", "src/" + src("x"),
                         "-o", "build/x.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(path_exists(w.file("build/x.o")));
    EXPECT_FALSE(path_exists(w.file("x.o")));
    // The instrumented object needs the run-time at the link.
    std::string runtime = build_runtime(GetParam().word, w.dir());
    ASSERT_FALSE(runtime.empty());
    RunResult link = run({GetParam().word, w.file(src("main")), w.file("build/x.o"), runtime, "-o", w.file("prog")});
    ASSERT_EQ(link.status, 0) << link.err;
    EXPECT_EQ(run({w.file("prog")}).status, 6);
    EXPECT_EQ(w.temp_files(), Words{});
}

TEST_P(DriverTest, KeptFilesWithoutTheFragment) {
    ZubWork w;
    w.write(src("a"), "int a(void) { return 1; }\n");
    RunResult r = w.zub({"-k", "-n", "m", GetParam().word, "-c", src("a")});
    ASSERT_EQ(r.status, 0) << r.err;
    Words kept = w.temp_files();
    // The folder's mark tells later runs that it is kept.
    auto mark = std::find_if(kept.begin(), kept.end(), [](const auto& f) { return f.ends_with("/.zub-kept"); });
    ASSERT_NE(mark, kept.end()) << joined(kept);
    kept.erase(mark);
    // The preprocessed file, the instrumented file and the final text.
    ASSERT_EQ(kept.size(), 3u) << joined(kept);
    std::string head, final_text;
    bool has_i = false;
    for (const auto& f : kept) {
        has_i |= f.ends_with(".a.i");
        if (f.ends_with(std::string(".a.") + GetParam().ext)) head = read_file(w.tmp() + "/" + f);
        if (f.ends_with(".a.final.i")) final_text = read_file(w.tmp() + "/" + f);
    }
    EXPECT_TRUE(has_i && !head.empty() && !final_text.empty()) << joined(kept);
    // The instrumented file names its source as typed and the symbol file.
    EXPECT_NE(head.find("*    Monitor name    : m "), std::string::npos) << head.substr(0, 1200);
    EXPECT_NE(head.find("*    Source file     : " + src("a") + " "), std::string::npos) << head.substr(0, 1200);
    EXPECT_NE(head.find("\n#line 1 \"" + src("a") + "\"\n"), std::string::npos) << head.substr(0, 1200);
    // The final text names the source from its first line on, and never a
    // temporary file; the banner, a comment, is gone.
    EXPECT_TRUE(std::regex_search(final_text.substr(0, final_text.find('\n')), std::regex("^# [01] \"" + src("a") + "\"$")))
        << final_text.substr(0, 200);
    EXPECT_EQ(final_text.find(w.tmp()), std::string::npos) << final_text.substr(0, 3000);
    EXPECT_EQ(final_text.find("Instrumented at"), std::string::npos) << final_text.substr(0, 3000);
}

// A command with two sources instruments the second one as if it were
// alone: the same instrumented text, the same record in the symbol file.
TEST_P(DriverTest, TheSecondSourceStartsClean) {
    ZubWork w;
    w.write(src("a"), "#include <stdio.h>\nstatic int t[] = { 1, 2 };\nint a(void) { { int x = 1; puts(\"a\"); return x + t[0]; } }\n");
    w.write(src("b"), "int b(int y) {\n  if (y) { return 2; }\n  return y;\n}\n");
    // The instrumented file of b kept by a run, from its "#line 1" on (the
    // banner names the time and the symbol file), and b's record lines.
    auto run_and_take_b = [&](const Words& sources, const std::string& sym) {
        Words before = w.temp_files();
        Words args = {"-k", "-n", sym, GetParam().word, "-c"};
        args.insert(args.end(), sources.begin(), sources.end());
        RunResult r = w.zub(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string text;
        for (const std::string& f : w.temp_files())
            if (f.ends_with(".b." + std::string(GetParam().ext)) &&
                std::find(before.begin(), before.end(), f) == before.end())
                text = read_file(w.tmp() + "/" + f);
        size_t head = text.find("\n#line 1 ");
        EXPECT_NE(head, std::string::npos) << text.substr(0, 2000);
        std::vector<std::string> lines;
        for (const symcheck::Record& rec : symcheck::parse(read_file(w.file(sym + ".sym"))).records)
            if (rec.id == w.file(src("b"))) lines = rec.lines;
        EXPECT_FALSE(lines.empty());
        // The module tail names the data file, which follows the symbol file,
        // and the time stamp of the record, which its own merge settles.
        text = std::regex_replace(str_replace_all(text, w.file(sym + ".dat"), "DATA"),
                                  std::regex("\"DATA\",[0-9]+,"), "\"DATA\",TIME,");
        return std::make_pair(head == std::string::npos ? text : text.substr(head), lines);
    };
    auto alone = run_and_take_b({src("b")}, "alone");
    auto second = run_and_take_b({src("a"), src("b")}, "both");
    EXPECT_EQ(second.first, alone.first);
    EXPECT_EQ(second.second, alone.second);
}

// The long spellings of the options, with "=" or a separate value: the
// object goes where they say, and a header that they include is included
// once (a second time, its struct would be defined twice).
TEST_P(DriverTest, LongOptionsWithTheirValues) {
    const Words cases[] = {
        {"--include=h.h", "--define-macro=V=2", "--output=x.o"},
        {"--include", "h.h", "--define-macro", "V=2", "--output", "x.o"},
        {"-include", "h.h", "-DV=2", "-o", "x.o"},
        {"--imacros=m.h", "--include=h.h", "--undefine-macro=U", "--compile", "--output=x.o"},
    };
    for (const Words& c : cases) {
        ZubWork w;
        w.write("h.h", "struct s { int x; };\n");
        w.write("m.h", "#define V 2\n");
        w.write(src("a"), "struct s v = {V};\n");
        Words args = {"-n", "m", GetParam().word, "-c", src("a")};
        args.insert(args.end(), c.begin(), c.end());
        RunResult r = w.zub(args);
        EXPECT_EQ(r.status, 0) << c[0] << ": " << r.err;
        EXPECT_TRUE(path_exists(w.file("x.o"))) << c[0];
        EXPECT_FALSE(path_exists(w.file("a.o"))) << c[0];
    }
}

// The compiler's main file is the source, not a temporary file: two builds
// of one source, each with its own temporary folder, give the same object,
// debug information and all, and it names no temporary file.
TEST_P(DriverTest, TwoBuildsOfOneSourceGiveOneObject) {
    ZubWork w;
    w.write(src("a"), "static int twice(int x) { return x > 3 ? 2 * x : x; }\nint a(int y) { return twice(y); }\n");
    Words args = {"-n", "m", GetParam().word, "-g", "-O1", "-c", src("a")};
    ASSERT_EQ(w.zub(args).status, 0);
    std::string first = read_file(w.file("a.o"));
    RunResult r = w.zub(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string second = read_file(w.file("a.o"));
    EXPECT_TRUE(first == second) << "the objects differ";
    EXPECT_EQ(second.find("ZUB."), std::string::npos);
    EXPECT_EQ(second.find(w.tmp()), std::string::npos);
    EXPECT_NE(second.find(src("a")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Compilers, DriverTest, testing::ValuesIn(kDrivers), driver_name);

// A command that names the language itself (-x c++ for a .c file) has the
// final text of the second preprocessor run compiled as preprocessed text
// of that language.
TEST(DriverFinalText, ACommandThatNamesTheLanguageCompilesTheFinalTextInIt) {
    ZubWork w;
    w.write("a.c", "struct S { int f() const { return 2; } };\nint a() { return S().f(); }\n");
    for (const Words& language : {Words{"-x", "c++"}, Words{"--language", "c++"}, Words{"--language=c++"}}) {
        Words args = {"-v", "-n", "m", "gcc"};
        args.insert(args.end(), language.begin(), language.end());
        args.insert(args.end(), {"-c", "a.c"});
        std::filesystem::remove(w.file("a.o"));
        RunResult r = w.zub(args);
        ASSERT_EQ(r.status, 0) << language[0] << ": " << r.err;
        EXPECT_TRUE(path_exists(w.file("a.o"))) << language[0];
        EXPECT_NE(r.err.find(" -E -C "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-x c++-cpp-output"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("-x cpp-output"), std::string::npos) << r.err;
    }
}

// ---- failures ------------------------------------------------------------------

// Warning 36 (a ?: measured as one decision under -i m) about a header line
// that every source of a build includes does not flood the build: a run
// gives it once, and a later run of the build not at all, since an earlier
// compile recorded that header. A line of the source itself gets it each time.
TEST(DriverWarnings, TernaryWarningOncePerHeaderLine) {
    ZubWork w;
    w.write("pick.h", "static inline int pick(int a, int b) {\n    return a && b ? 1 : 2;\n}\n");
    for (const char* stem : {"a", "b", "c"})
        w.write(std::string(stem) + ".c", std::string("#include \"pick.h\"\nint ") + stem +
                                              "(int x, int y) {\n    return x || y ? pick(x, y) : 0;\n}\n");
    auto warnings = [&](const Words& sources) {
        Words args = {"-i", "m", "-n", w.file("m.sym"), "gcc", "-c"};
        args.insert(args.end(), sources.begin(), sources.end());
        RunResult r = w.zub(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.err;
    };
    auto warning = [](const std::string& file, int line) {
        return "ZUB++ warning 36: Ternary-?: instrumented for decision coverage only in file " + file +
               " at line " + std::to_string(line) + "\n";
    };
    EXPECT_EQ(warnings({"a.c", "b.c", "c.c"}), warning("pick.h", 2) + warning("a.c", 3) + warning("b.c", 3) +
                                                   warning("c.c", 3));
    std::filesystem::remove(w.file("m.sym"));
    EXPECT_EQ(warnings({"a.c"}), warning("pick.h", 2) + warning("a.c", 3));
    EXPECT_EQ(warnings({"b.c"}), warning("b.c", 3));
    EXPECT_EQ(warnings({"c.c"}), warning("c.c", 3));
}

TEST(DriverFailure, PreprocessorFailureLeavesTheSymbolFileAlone) {
    ZubWork w;
    w.write("ok.c", "int ok(void) { return 0; }\n");
    w.write("nohdr.c", "int x;\n#include \"missing.h\"\n");
    ASSERT_EQ(w.zub({"-n", "m", "gcc", "-c", "ok.c"}).status, 0);
    const std::string sym_before = read_file(w.file("m.sym"));
    RunResult r = w.zub({"-n", "m", "gcc", "-c", "ok.c", "nohdr.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 7:"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(w.file("m.sym")), sym_before);
    EXPECT_EQ(w.temp_files(), Words{});
}

// A preprocessor that ends well but leaves no text behind, or text that does
// not begin with a line marker naming the source (as gcc and clang always
// do), has failed: the source's record keeps what it was, and no object is made.
TEST(DriverFailure, APreprocessorThatWritesNothingFails) {
    ZubWork w;
    w.write("a.c", "int a(void) { return 1; }\n");
    ASSERT_EQ(w.zub({"-n", "m", "gcc", "-c", "a.c"}).status, 0);
    const std::string sym_before = read_file(w.file("m.sym"));
    std::filesystem::remove(w.file("a.o"));
    struct Case {
        const char* does;
        const char* reason;
    } const cases[] = {
        {"", "the preprocessed file is empty"},
        {"printf '' > \"$out\"", "the preprocessed file is empty"},
        {"rm -f \"$out\"", "no preprocessed file: No such file or directory"},
        {"printf '\\n' > \"$out\"", "the preprocessed file does not begin with a line marker naming a.c"},
        {"printf 'int a(void) { return 1; }\\n' > \"$out\"",
         "the preprocessed file does not begin with a line marker naming a.c"},
        {"/usr/bin/gcc -E -P a.c -o \"$out\"", "the preprocessed file does not begin with a line marker naming a.c"},
        {"printf '# 1 \"b.c\"\\nint b;\\n' > \"$out\"",
         "the preprocessed file does not begin with a line marker naming a.c"},
        {"printf 'int b;\\n# 1 \"b.c\"\\n# 1 \"a.c\"\\n' > \"$out\"",
         "the preprocessed file does not begin with a line marker naming a.c"},
        {"printf '# 1 \"a.c\\\\\"\\n' > \"$out\"",
         "the preprocessed file does not begin with a line marker naming a.c"},
    };
    for (const Case& c : cases) {
        std::string cc = w.script("cc/gcc", std::string("case \" $* \" in *\" -E \"*)\n"
                                                        "  while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n  ") +
                                                c.does + "\n  exit 0;;\nesac\nexec /usr/bin/gcc \"$@\"\n");
        RunResult r = w.zub({"-n", "m", cc, "-c", "a.c"});
        EXPECT_EQ(r.status, 1) << c.does;
        EXPECT_NE(r.err.find(std::string("ZUB++ error 7: Cannot execute C or C++ preprocessor or preprocessing failed: ") +
                             c.reason + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(w.file("m.sym")), sym_before) << c.does;
        EXPECT_FALSE(path_exists(w.file("a.o"))) << c.does;
        EXPECT_EQ(w.temp_files(), Words{}) << c.does;
    }
    // Lines before the first marker are no fault while it names the source.
    std::string cc = w.script("cc/gcc", "case \" $* \" in *\" -E \"*)\n"
                                        "  while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                        "  { printf '\\n\\n'; /usr/bin/gcc -E a.c; } > \"$out\"; exit 0;;\n"
                                        "esac\nexec /usr/bin/gcc \"$@\"\n");
    RunResult r = w.zub({"-n", "m", cc, "-c", "a.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(path_exists(w.file("a.o")));
    EXPECT_EQ(read_file(w.file("m.sym")), sym_before);
}

TEST(DriverFailure, EachStepFailsWithItsMessageAndStatusOne) {
    ZubWork w;
    w.write("ok.c", "int ok(void) { return 0; }\n");
    w.write("nohdr.c", "#include \"missing.h\"\n");
    // An error of the compiler's (the analyser itself stops at text it cannot follow).
    w.write("syntax.c", "int f(void) { return undeclared; }\n");
    w.write("undef.c", "int g(void);\nint main(void) { return g(); }\n");
    w.write("ok.m", "int ok(void) { return 0; }\n");
    struct Case {
        Words args;
        const char* message;
    } const cases[] = {
        {{"gcc", "-c", "nohdr.c"}, "ZUB++ error 7: Cannot execute C or C++ preprocessor or preprocessing failed: 0x1\n"},
        {{"gcc", "-c", "syntax.c"}, "ZUB++ error 8: Cannot execute C or C++ compiler or compilation failed: 0x1\n"},
        {{"gcc", "-o", "prog", "undef.c"}, "ZUB++ error 16: Cannot execute linker or linking failed: 0x1\n"},
        {{"-C", "RUN_AFTER_CPP=false", "gcc", "-c", "ok.c"},
         "ZUB++ error 30: Cannot execute the user-specified command or the command failed: "},
        {{"/nonexistent/gcc", "-c", "ok.c"},
         "ZUB++ error 7: Cannot execute C or C++ preprocessor or preprocessing failed: No such file or directory\n"},
        // Every language but C takes the C++ template; an empty one runs nothing.
        {{"-C", "PREPROC_C=", "gcc", "-c", "ok.c"}, "ZUB++ error 20: Missing definition \"PREPROC_C\" in configuration file\n"},
        {{"-C", "PREPROC_CXX=", "gcc", "-c", "ok.m"},
         "ZUB++ error 20: Missing definition \"PREPROC_CXX\" in configuration file\n"},
        // The second preprocessor run is part of the compile: it fails as the
        // compile does, also when it ends well but leaves no text.
        {{"-C", "PREPROC_FINAL=false %FILE%", "gcc", "-c", "ok.c"},
         "ZUB++ error 8: Cannot execute C or C++ compiler or compilation failed: 0x1\n"},
        {{"-C", "PREPROC_FINAL=true %FILE% %RESULT%", "gcc", "-c", "ok.c"},
         "ZUB++ error 8: Cannot execute C or C++ compiler or compilation failed: the preprocessed file is empty\n"},
    };
    for (const Case& c : cases) {
        Words args = {"-n", "m"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = w.zub(args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(w.temp_files(), Words{}) << c.message;
    }
}

// The merge settles the record that the instrumented file carries; a failure
// after it and before the compile (the instrumented file cannot be written
// for a full disk, a RUN_AFTER_INSTR hook fails, also under -no-comp, a
// SIGTERM or SIGHUP arrives, which then ends zub as before) takes the record
// back: the symbol file is as it was before the command, in every
// lock mode, whether the merge created the file, added a record or changed
// one. A compile that ran and failed keeps its record.
TEST(DriverFailure, AFailureBeforeTheCompileLeavesTheSymbolFileAsItWas) {
    ZubWork w;
    // Small functions get many probes: the instrumented file is far larger
    // than the preprocessed one, which a string makes larger than the record.
    auto source = [](int functions) {
        std::string text = "const char big[] = \"" + std::string(20000, 'x') + "\";\n";
        for (int i = 0; i < functions; ++i)
            text += "int f" + std::to_string(i) + "(int x) { if (x > " + std::to_string(i) + ") return 1; return 0; }\n";
        return text;
    };
    w.write("other.c", "int other(int x) { return x ? 1 : 2; }\n");
    const std::string sym = w.file("m.sym");
    const std::string failing_cc =
        w.script("cc/gcc", "case \" $* \" in *\" -E \"*) exec /usr/bin/gcc \"$@\";; esac\nexit 1\n");
    // The file-size limit lets the preprocessed file (about 25 KB) and the
    // symbol file through, and stops the instrumented file (about 44 KB).
    const std::string full_disk = "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"";
    // The hook's parent is zub.
    const std::string terminate = "RUN_AFTER_INSTR=" + w.script("term", "kill -TERM $PPID\n");
    const std::string hang_up = "RUN_AFTER_INSTR=" + w.script("hup", "kill -HUP $PPID\n");
    struct Failure {
        const char* what;
        Words args;
        const char* message;
        bool keeps_record;
        int status = 1;
    } const failures[] = {
        {"full disk", {"gcc", "-c", "big.c"}, "ZUB++ error 34: Cannot write file ", false},
        {"hook", {"-C", "RUN_AFTER_INSTR=false", "gcc", "-c", "big.c"}, "ZUB++ error 30: ", false},
        {"hook, -no-comp", {"-no-comp", "-C", "RUN_AFTER_INSTR=false", "gcc", "-c", "big.c"}, "ZUB++ error 30: ",
         false},
        {"compile", {failing_cc, "-c", "big.c"}, "ZUB++ error 8: ", true},
        {"SIGTERM", {"-C", terminate, "gcc", "-c", "big.c"}, "", false, 128 + SIGTERM},
        {"SIGHUP, -no-comp", {"-no-comp", "-C", hang_up, "gcc", "-c", "big.c"}, "", false, 128 + SIGHUP},
    };
    enum Before { NO_FILE, OTHER_RECORD, OLD_RECORD };
    for (const char* wait : {"", "5", "0"}) {
        for (const Failure& f : failures) {
            for (Before before : {NO_FILE, OTHER_RECORD, OLD_RECORD}) {
                std::string label = std::string(f.what) + ", wait \"" + wait + "\", before " + std::to_string(before);
                std::filesystem::remove(sym);
                if (before != NO_FILE) {
                    ASSERT_EQ(w.zub({"-n", "m", "gcc", "-c", "other.c"}).status, 0);
                }
                if (before == OLD_RECORD) {
                    w.write("big.c", source(90));
                    ASSERT_EQ(w.zub({"-n", "m", "gcc", "-c", "big.c"}).status, 0);
                }
                const std::string kept = before == NO_FILE ? "" : read_file(sym);
                std::filesystem::remove(w.file("big.o"));
                w.write("big.c", source(100));
                RunOptions o = w.options();
                o.env["ZUB_LOCK_MAX_WAIT"] = wait;
                Words args = {"-n", "m"};
                args.insert(args.end(), f.args.begin(), f.args.end());
                RunResult r;
                if (std::string(f.what) == "full disk") {
                    Words argv = {"/bin/sh", "-c", full_disk, zub_binary()};
                    argv.insert(argv.end(), args.begin(), args.end());
                    r = run(argv, o);
                } else {
                    r = w.zub_with(args, o);
                }
                EXPECT_EQ(r.status, f.status) << label;
                EXPECT_TRUE(r.err.starts_with(f.message)) << label << ": " << r.err;
                EXPECT_FALSE(path_exists(w.file("big.o"))) << label;
                EXPECT_EQ(w.temp_files(), Words{}) << label;
                if (f.keeps_record) {
                    std::vector<std::string> ids = symbol_file_sources(sym);
                    EXPECT_TRUE(!ids.empty() && ids.back().ends_with("/big.c")) << label;
                    continue;
                }
                if (before == NO_FILE) {
                    EXPECT_FALSE(path_exists(sym)) << label << ": " << read_file(sym);
                } else {
                    EXPECT_EQ(read_file(sym), kept) << label;
                }
                for (const std::string& name : entries_of(w.dir())) {
                    EXPECT_TRUE(name.find("m.sym.") == std::string::npos) << label << ": " << name;
                }
            }
        }
    }
}

// The instrumented text keeps the preprocessor's line markers: the
// compiler's diagnostics name the user's file and line.
TEST(DriverFailure, DiagnosticsNameTheSourceLine) {
    ZubWork w;
    w.write("bad.c", "#include <stdio.h>\n\nint f(void) { return undeclared; }\n");
    RunResult r = w.zub({"-n", "m", "gcc", "-c", "bad.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.c:3:"), std::string::npos) << r.err;
}

TEST(DriverFailure, ExitStatusOfTheCompilerIsShownInHex) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    std::string cc = w.script("gcc", "case \" $* \" in *\" -E \"*) exec /usr/bin/gcc \"$@\";; esac\nexit 26\n");
    RunResult r = w.zub({"-n", "m", cc, "-c", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("compilation failed: 0x1A\n"), std::string::npos) << r.err;
    // A compiler killed by a signal is a failure too.
    cc = w.script("gcc", "case \" $* \" in *\" -E \"*) exec /usr/bin/gcc \"$@\";; esac\nkill -KILL $$\n");
    r = w.zub({"-n", "m", cc, "-c", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("compilation failed: killed by signal 9"), std::string::npos) << r.err;
    EXPECT_FALSE(path_exists(w.file("a.o")));
}

// Ctrl-C in a terminal interrupts the compiler and zub together: zub outlives
// its child, reports the step and leaves no temporary file behind.
TEST(DriverFailure, InterruptDuringACompileLeavesNoTemporaryFile) {
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "interrupts are ignored here, as in a background job";
    ZubWork w;
    w.write("a.c", "int a;\n");
    std::string cc = w.script("gcc", "case \" $* \" in *\" -E \"*) exec /usr/bin/gcc \"$@\";; esac\n"
                                     "kill -INT $PPID\nkill -INT $$\nsleep 5\nexit 0\n");
    RunResult r = w.zub({"-n", "m", cc, "-c", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("compilation failed: killed by signal 2"), std::string::npos) << r.err;
    EXPECT_EQ(w.temp_files(), Words{});
}

// ---- statuses and screens ----------------------------------------------------------

TEST(DriverScreens, StatusesAndWhatIsPrinted) {
    ZubWork w;
    RunResult r = w.zub({});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("zub [zub-options] comp/link-command"), std::string::npos) << r.out;
    r = w.zub({"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("comp/link-command"), std::string::npos);
    r = w.zub({"-V"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Version"), std::string::npos) << r.err;
    r = w.zub({"frobnicate", "-c", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 13: Erroneous command line, unknown command frobnicate"), std::string::npos);
    r = w.zub({"-x", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown option -x"), std::string::npos) << r.err;
    r = w.zub({"-n", "m", "arm-none-eabi-gcc", "--version"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown command arm-none-eabi-gcc\n"), std::string::npos) << r.err;
    // A versioned word finds its section by its shortened form; this one
    // names no program, and its command, which names no file, is a link.
    r = w.zub({"-n", "m", "gcc-99.1", "--version"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 16: Cannot execute linker or linking failed: No such file or directory\n"),
              std::string::npos)
        << r.err;
    // A command without a file runs unchanged; nothing is instrumented.
    r = w.zub({"-n", "m", "gcc", "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("gcc"), std::string::npos);
    EXPECT_FALSE(path_exists(w.file("m.sym")));
    EXPECT_EQ(w.temp_files(), Words{});
}

// A command that makes no object file runs unchanged: it writes what the
// compiler alone writes, and no symbol file.
TEST(DriverScreens, CommandsThatMakeNoObjectRunUnchanged) {
    const Words cases[] = {
        {"gcc", "-E", "a.c"},        {"gcc", "-S", "a.c"},          {"clang", "-S", "-emit-llvm", "a.c"},
        {"gcc", "-M", "a.c"},        {"gcc", "-MM", "-MF", "d.d", "a.c"}, {"gcc", "-fsyntax-only", "a.c"},
        {"clang", "--analyze", "a.c"}, {"clang", "-emit-ast", "a.c"},  {"gcc", "-dumpmachine"},
    };
    for (const Words& c : cases) {
        ZubWork real, w;
        real.write("a.c", "#include \"h.h\"\nint f(int *p) { return p ? 0 : *p; }\n");
        real.write("h.h", "#define H 1\n");
        w.write("a.c", read_file(real.file("a.c")));
        w.write("h.h", read_file(real.file("h.h")));
        RunResult theirs = run(c, real.options());
        Words args = {"-n", "m"};
        args.insert(args.end(), c.begin(), c.end());
        RunResult mine = w.zub(args);
        EXPECT_EQ(mine.status, theirs.status) << c[1] << ": " << mine.err;
        EXPECT_EQ(mine.out, theirs.out) << c[1];
        Words made = list_files(w.dir()), expected = list_files(real.dir());
        std::sort(made.begin(), made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected) << c[1];
        EXPECT_EQ(w.temp_files(), Words{}) << c[1];
    }
}

// ---- -2comp, -no-comp, hooks -----------------------------------------------------

TEST(DriverHooks, HooksRunInOrderAroundEachFile) {
    ZubWork w;
    w.write("a.c", "int b(void);\nint main(void) { return b(); }\n");
    w.write("b.c", "int b(void) { return 0; }\n");
    std::string log = w.file("log");
    auto hook = [&](const char* name) {
        // A per-file hook gets the compiler, the source, its file and the user's command.
        return w.script(name, std::string("echo \"") + name + " $2 $(basename \"$3\" | sed 's/.*\\.//') $4 $5\" >> " +
                                  log + "\n");
    };
    std::string before = w.script("before", "echo \"before $2 $3\" >> " + log + "\n");
    std::string cc = w.script("gcc", "echo \"gcc $*\" | sed 's#/[^ ]*/ZUB[^ ]*\\.\\([a-z]*\\)#Z.\\1#g' >> " + log +
                                         "\nexec /usr/bin/gcc \"$@\"\n");
    RunResult r = w.zub({"-n", "m", "-C", "RUN_BEFORE_ALL=" + before, "-C", "RUN_AFTER_CPP=," + hook("cpp"), "-C",
                         "RUN_AFTER_INSTR=" + hook("instr"), "-C", "RUN_AFTER_COMP=" + hook("comp"), cc, "-o", "p",
                         "a.c", "b.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = read_file(log);
    // Order of the steps, by their first words.
    Words steps;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) steps.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    EXPECT_EQ(steps, (Words{"before " + cc, "gcc -E", "cpp a.c", "instr a.c", "gcc -E", "gcc -oZ.o", "comp a.c",
                            "gcc -E", "cpp b.c", "instr b.c", "gcc -E", "gcc -oZ.o", "comp b.c", "gcc -o"}))
        << text;
    EXPECT_NE(text.find("cpp a.c i " + cc + " -o\n"), std::string::npos) << text;
    EXPECT_NE(text.find("instr a.c c " + cc + " -o\n"), std::string::npos) << text;
    EXPECT_NE(text.find("comp a.c c " + cc + " -o\n"), std::string::npos) << text;
    // The compile: a second, quiet preprocessor run over the instrumented
    // file with the compile's options, then the compile of its output as
    // preprocessed text, without the options of the preprocessor alone.
    EXPECT_NE(text.find("gcc -E -C -w -Ulinux -Uunix -Ui386 -I" + source_dir() + "/tests/runtime Z.c -o Z.i\n"
                        "gcc -oZ.o -c -undef -x cpp-output Z.i\n"),
              std::string::npos)
        << text;
    // The link: the objects, then the LIBRARY value (the test run-time).
    EXPECT_NE(text.find("gcc -o p Z.o Z.o /"), std::string::npos) << text;
    EXPECT_EQ(run({w.file("p")}).status, 0);
}

TEST(DriverHooks, NoCompRunsTheInstrHooksOnly) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    std::string log = w.file("log");
    std::string instr = w.script("instr", "echo instr >> " + log + "\n");
    std::string comp = w.script("comp", "echo comp >> " + log + "\n");
    RunResult r = w.zub({"-no-comp", "-n", "m", "-C", "RUN_AFTER_INSTR=" + instr, "-C", "RUN_AFTER_COMP=" + comp,
                         "gcc", "-c", "a.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log), "instr\n");
    EXPECT_FALSE(path_exists(w.file("a.o")));
    EXPECT_EQ(symbol_file_sources(w.file("m.sym")).size(), 1u);
}

TEST(DriverHooks, RunBeforeAllAnswerIsReadAsOptions) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    std::string hook = w.script("answer", "echo '-n answered -C OPT_ADD_COMPILE=-DFROM_HOOK' > \"$1\"\n");
    RunResult r = w.zub({"-v", "-n", "m", "-C", "RUN_BEFORE_ALL=" + hook, "gcc", "-c", "a.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(path_exists(w.file("answered.sym")));
    EXPECT_FALSE(path_exists(w.file("m.sym")));
    EXPECT_NE(r.err.find("-DFROM_HOOK"), std::string::npos) << r.err;
    EXPECT_EQ(w.temp_files(), Words{});
}

// A -dump-config that only an answer gives finds no log open: the run goes on.
TEST(DriverHooks, DumpConfigFromAnAnswerIsHarmless) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    std::string hook = w.script("answer", "echo '-dump-config' > \"$1\"\n");
    RunResult r = w.zub({"-n", "m", "-C", "RUN_BEFORE_ALL=" + hook, "gcc", "-c", "a.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(path_exists(w.file("a.o")));
}

TEST(DriverHooks, TwoCompRunsTheOriginalFirstAndGoesOnWhenItFails) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    // This compiler refuses the user's own command and nothing else.
    std::string cc = w.script("gcc", "[ \"$*\" = \"-c a.c\" ] && exit 3\nexec /usr/bin/gcc \"$@\"\n");
    RunResult r = w.zub({"-v", "-2comp", "-n", "m", cc, "-c", "a.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t original = r.err.find("zub: " + cc + " -c a.c\n");
    size_t warning = r.err.find("ZUB++ warning 35: Original compile/link command failed (-2comp)");
    size_t first_file = r.err.find("zub: processing file a.c");
    ASSERT_NE(original, std::string::npos) << r.err;
    EXPECT_LT(original, warning);
    EXPECT_LT(warning, first_file);
    EXPECT_TRUE(path_exists(w.file("a.o")));
}

// ---- response files ----------------------------------------------------------------

TEST(DriverResponseFiles, ALineLongerThanTheLimitGetsAResponseFile) {
    ZubWork w;
    w.write("a.c", "int a = A + B;\n");
    Words cmd = {"gcc", "-DA=1", "-DB=2", "-Wall", "-O1", "-c", "a.c"};
    auto run_with = [&](const std::string& limit) {
        Words args = {"-v", "-n", "m", "-C", "MAX_CMDLINE_LENGTH=" + limit};
        args.insert(args.end(), cmd.begin(), cmd.end());
        return w.zub(args);
    };
    // The length of the compile line of the instrumented file, as -v shows it.
    auto line_length = [&] {
        RunResult r = run_with("100000");
        EXPECT_EQ(r.status, 0) << r.err;
        size_t at = r.err.find("zub: gcc -Wall");
        EXPECT_NE(at, std::string::npos) << r.err;
        return at == std::string::npos ? 0 : r.err.find('\n', at) - at - 5;
    };
    // The line names temporary files by process numbers, which may gain a
    // digit from one run to the next: the runs count when the length before
    // them and after them is the same.
    RunResult at_limit, below;
    for (int attempt = 0; attempt < 5; ++attempt) {
        size_t length = line_length();
        ASSERT_GT(length, 1u);
        at_limit = run_with(std::to_string(length));
        below = run_with(std::to_string(length - 1));
        if (line_length() == length) break;
    }
    ASSERT_EQ(at_limit.status, 0) << at_limit.err;
    EXPECT_NE(at_limit.err.find("zub: gcc -Wall -O1"), std::string::npos) << at_limit.err;
    ASSERT_EQ(below.status, 0) << below.err;
    EXPECT_EQ(below.err.find("zub: gcc -Wall -O1"), std::string::npos) << below.err;
    EXPECT_NE(below.err.find("zub: gcc @"), std::string::npos) << below.err;
    EXPECT_TRUE(path_exists(w.file("a.o")));
    EXPECT_EQ(w.temp_files(), Words{});
}

// A link whose objects the build lists in an @file longer than the system
// allows on a command line: zub reads the file and passes the words on in
// a response file of its own, as the compiler does for its linker.
TEST(DriverResponseFiles, ALinkFromALongOptionFileRuns) {
    ZubWork w;
    w.write("e.c", "\n");  // an object with no symbol, linked many times over
    w.write("m.c", "int main(void) { return 0; }\n");
    ASSERT_EQ(run({"gcc", "-c", "e.c", "m.c"}, w.options()).status, 0);
    std::string words;
    std::string object;
    for (int i = 0; i < 1990; ++i) object += "./";
    object += "e.o";
    for (int i = 0; i < 560; ++i) words += object + (i % 2 ? "\n" : " ");
    ASSERT_GT(words.size(), 2u * 1024 * 1024);
    w.write("objs.rsp", words);
    RunResult r = w.zub({"-n", "m", "gcc", "-o", "p", "m.o", "@objs.rsp"});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(run({w.file("p")}).status, 0);
    EXPECT_EQ(w.temp_files(), Words{});
}

// ---- file names ---------------------------------------------------------------------

TEST(DriverNames, NamesReachTheCompilerByteForByte) {
    ZubWork w;
    const Words stems = {"a b", "it's", "q\"uote", "$(touch PWNED)", "x;touch PWNED", "star*", "caf\xC3\xA9",
                         "back\\slash", "a%FLAGS%b", "dir*/in"};
    for (const char* templ : {"", "PREPROC_C=%COMMAND% -E %FLAGS% %FILE% > %RESULT%"}) {
        for (const std::string& stem : stems) {
            w.write(stem + ".c", "int f(void) { return 3; }\n");
            Words args = {"-n", "m"};
            if (*templ) args.insert(args.end(), {"-C", templ});
            args.insert(args.end(), {"gcc", "-c", stem + ".c", "-o", stem + ".o"});
            RunResult r = w.zub(args);
            EXPECT_EQ(r.status, 0) << stem << ": " << r.err;
            EXPECT_TRUE(path_exists(w.file(stem + ".o"))) << stem;
            unlink(w.file(stem + ".o").c_str());
        }
    }
    EXPECT_FALSE(path_exists(w.file("PWNED")));
    EXPECT_EQ(symbol_file_sources(w.file("m.sym")).size(), stems.size());
    EXPECT_EQ(w.temp_files(), Words{});

    // A line-based symbol file cannot hold a name with a line end: such a
    // source is refused before anything runs, and the symbol file stays whole.
    std::string before = read_file(w.file("m.sym"));
    w.write("new\nline.c", "int f(void) { return 3; }\n");
    RunResult r = w.zub({"-n", "m", "gcc", "-c", "new\nline.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 13: Erroneous command line, line end in the name of source file new\nline.c"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(path_exists(w.file("new\nline.o")));
    EXPECT_EQ(read_file(w.file("m.sym")), before);
    EXPECT_EQ(w.temp_files(), Words{});
}

// ---- the command and its records ------------------------------------------------

TEST(DriverRecords, SourcesWithOneStemKeepTheirOwnObjects) {
    ZubWork w;
    w.write("d1/u.c", "int one(void) { return 1; }\n");
    w.write("d2/u.c", "int two(void) { return 2; }\n");
    w.write("m.c", "int one(void); int two(void);\nint main(void) { return one() + two() - 3; }\n");
    RunResult r = w.zub({"-n", "m", "gcc", "-o", "p", "d1/u.c", "d2/u.c", "m.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run({w.file("p")}).status, 0);
}

TEST(DriverRecords, OneOutputForSeveralSourcesIsRefused) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    w.write("b.c", "int b;\n");
    RunResult r = w.zub({"-n", "m", "gcc", "-c", "-o", "x.o", "a.c", "b.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 13"), std::string::npos) << r.err;
    EXPECT_FALSE(path_exists(w.file("x.o")));
}

TEST(DriverRecords, OptionFileThatNamesItselfEndsWithAMessage) {
    ZubWork w;
    w.write("a.c", "int a = A;\n");
    w.write("opts", "-DA=1 @opts2\n");
    w.write("opts2", "-c @opts\n");
    RunResult r = w.zub({"-n", "m", "gcc", "@opts", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("compiler option file names itself"), std::string::npos) << r.err;
    w.write("opts2", "-c\n");
    r = w.zub({"-n", "m", "gcc", "@opts", "a.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(path_exists(w.file("a.o")));
}

// A NUL character would cut a word short on its way to the file system or a
// child: a file of zub options, a compiler option file or a RUN_BEFORE_ALL
// answer that holds one is refused, and nothing is made.
TEST(DriverRecords, FilesOfWordsWithANulCharacterAreRefused) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    w.write("opts", std::string("-n nul\0tail.sym\n", 17));
    w.write("ccopts", std::string("-c -o nul\0tail.o\n", 18));
    std::string hook = w.script("answer", "printf -- '-n nul\\000tail.sym' > \"$1\"\n");
    struct Case {
        Words args;
        const char* message;
    } const cases[] = {
        {{"@opts", "gcc", "-c", "a.c"}, "Erroneous command line, NUL character in option file @opts\n"},
        {{"gcc", "@ccopts", "a.c"}, "Erroneous command line, NUL character in compiler option file ccopts\n"},
        {{"-C", "RUN_BEFORE_ALL=" + hook, "gcc", "-c", "a.c"},
         "Erroneous command line, NUL character in the answer file "},
    };
    for (const Case& c : cases) {
        RunResult r = w.zub(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(std::string("ZUB++ error 13: ") + c.message), std::string::npos) << r.err;
        EXPECT_EQ(testutil::entries_of(w.dir()), (Words{"a.c", "answer", "ccopts", "opts"})) << c.message;
        EXPECT_EQ(w.temp_files(), Words{}) << c.message;
    }
}

TEST(DriverRecords, DependencyFileNamesTheObjectNotATemporaryFile) {
    ZubWork w;
    w.write("h.h", "#define H 1\n");
    w.write("a.c", "#include \"h.h\"\nint a = H;\n");
    ASSERT_EQ(mkdir(w.file("obj").c_str(), 0755), 0);
    RunResult r = w.zub({"-n", "m", "gcc", "-MMD", "-c", "a.c", "-o", "obj/a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string deps = read_file(w.file("obj/a.d"));
    EXPECT_EQ(deps.rfind("obj/a.o: a.c h.h", 0), 0u) << deps;
    EXPECT_EQ(deps.find(w.tmp()), std::string::npos);
    EXPECT_EQ(w.temp_files(), Words{});
}

// The dependency file of every form of -MD and -MMD is the one that the
// compiler itself writes: same name, same target, same files.
class DependencyFiles : public testing::TestWithParam<const char*> {};

TEST_P(DependencyFiles, AreTheCompilersOwn) {
    struct Case {
        Words args;
        bool same_target;  // gcc takes a -Wp,-MD target from the source, clang from the output
    } const cases[] = {
        {{"-MD", "-c", "sub/a.c"}, true},
        {{"-MMD", "-c", "sub/a.c", "-o", "obj/a.o"}, true},
        {{"-MD", "-MF", "obj/x.d", "-MT", "t", "-c", "sub/a.c"}, true},
        {{"-MMD", "-MP", "-MQ", "$t", "-c", "sub/a.c", "-o", "obj/a.o"}, true},
        {{"-MD", "-o", "obj/prog", "sub/a.c"}, true},
        {{"-MMD", "-MF", "dep.d", "-o", "prog", "sub/a.c"}, true},
        {{"-MMD", "-c", "sub/a.c", "b.c"}, true},
        {{"-Wp,-MMD,obj/wp.d", "-c", "sub/a.c", "-o", "obj/a.o"}, std::string(GetParam()) == "clang"},
    };
    for (const Case& c : cases) {
        ZubWork real, w;
        for (const ZubWork* x : {&real, &w}) {
            x->write("sub/h.h", "#define H 1\n");
            x->write("sub/a.c", "#include \"h.h\"\nint a = H;\nint main(void) { return 0; }\n");
            x->write("b.c", "int b;\n");
            ASSERT_EQ(mkdir(x->file("obj").c_str(), 0755), 0);
        }
        Words args = {GetParam()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunOptions o = real.options();
        ASSERT_EQ(run(args, o).status, 0) << args[1];
        Words zub_args = {"-n", "m"};
        zub_args.insert(zub_args.end(), args.begin(), args.end());
        RunResult r = w.zub(zub_args);
        ASSERT_EQ(r.status, 0) << r.err;
        Words deps;
        for (const std::string& f : list_files(real.dir()))
            if (f.ends_with(".d")) deps.push_back(f);
        ASSERT_FALSE(deps.empty()) << args[1];
        for (const std::string& f : deps) {
            ASSERT_TRUE(path_exists(w.file(f))) << f << " of " << args[1];
            std::string mine = read_file(w.file(f)), theirs = read_file(real.file(f));
            EXPECT_EQ(mine.find(w.tmp()), std::string::npos) << mine;
            if (c.same_target) {
                EXPECT_EQ(mine, theirs) << f << " of " << args[1];
            } else {
                EXPECT_EQ(mine.substr(mine.find(':')), theirs.substr(theirs.find(':'))) << f << " of " << args[1];
            }
        }
        EXPECT_EQ(w.temp_files(), Words{});
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, DependencyFiles, testing::Values("gcc", "clang"));

// ---- the crash handler ---------------------------------------------------------------

TEST(DriverCrash, SegmentationFaultIsReported) {
    ZubWork w;
    w.write("a.c", "int a;\n");
    std::string hook = w.script("crash", "kill -SEGV $PPID\nsleep 1\n");
    RunResult r = w.zub({"-n", "m", "-C", "RUN_BEFORE_ALL=" + hook, "gcc", "-c", "a.c"});
    EXPECT_EQ(r.status, 128 + 11);
    EXPECT_NE(r.err.find("ZUB: application failure (0x0000000b)\n"), std::string::npos) << r.err;
    // The private temporary folder (the hook's answer file was in it) goes too.
    EXPECT_TRUE(std::filesystem::is_empty(w.tmp())) << joined(list_files(w.tmp()));
}

}  // namespace
