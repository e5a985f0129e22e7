// Round trip of the reader with the real compilers: a file preprocessed by
// gcc, g++, clang or clang++ (C, C++, Objective-C and Objective-C++) and echoed through the reader keeps every line
// in its place, compiles without new warnings and to the same object as the
// unchanged preprocessed text; a program whose strings hold trigraphs prints
// the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "rtdata.h"
#include "testutil.h"

namespace {

using testutil::read_file;
using testutil::run;
using testutil::RunResult;
using testutil::TempDir;

struct RoundTrip {
    const char* name;
    const char* compiler;
    const char* standard;
    const char* source;    // in tests/data/roundtrip
    const char* language;  // for zub_echo -x
    bool run_program;
    bool objc = false;  // Objective-C(++) against gcc's run-time
};

std::ostream& operator<<(std::ostream& os, const RoundTrip& c) { return os << c.name; }

std::string roundtrip_data(const std::string& name) { return std::string(ZUB_TEST_DATA) + "/roundtrip/" + name; }

size_t count_lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// "file:line: warning: text" of every warning, without the column.
std::set<std::string> warnings(const std::string& err) {
    std::set<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(": warning: ");
        if (at == std::string::npos) continue;
        std::string where = line.substr(0, at);
        size_t last = where.rfind(':'), prev = last == std::string::npos ? last : where.rfind(':', last - 1);
        if (prev != std::string::npos) where.erase(last);  // file:line:column -> file:line
        out.insert(where + line.substr(at));
    }
    return out;
}

// The sections of an object as objdump shows them, without its file name.
std::string object_dump(const std::string& object, const char* option) {
    RunResult r = run({"objdump", option, object});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("file format");
    return at == std::string::npos ? r.out : r.out.substr(r.out.find('\n', at));
}

// The compiler's options: the standard, the warnings, and for Objective-C
// the exceptions and (for clang) the GNU run-time's headers.
std::vector<std::string> options(const RoundTrip& c) {
    std::vector<std::string> out = {c.standard, "-Wall", "-Wextra"};
    if (!c.objc) return out;
    out.push_back("-fobjc-exceptions");
    if (std::string(c.compiler).starts_with("clang")) {
        std::string include = run({"gcc", "-print-file-name=include"}).out;
        out.push_back("-I" + include.substr(0, include.find('\n')));
    }
    return out;
}

// A compile command: the compiler, its options and the rest.
std::vector<std::string> command(const RoundTrip& c, std::initializer_list<std::string> rest) {
    std::vector<std::string> out = {c.compiler};
    for (const std::string& o : options(c)) out.push_back(o);
    out.insert(out.end(), rest);
    return out;
}

class ReaderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ReaderRoundTrip, EchoCompilesToTheSameObject) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    std::string source = roundtrip_data(c.source);
    std::string preprocessed = dir.file("pre.i");
    std::string echo_dir = dir.file("echo");
    ASSERT_EQ(run({"mkdir", echo_dir}).status, 0);
    std::string echo = echo_dir + "/" + c.source;  // the compiler may name symbols after the file

    RunResult pp = run(command(c, {"-E", source, "-o", preprocessed}));
    ASSERT_EQ(pp.status, 0) << pp.err;
    RunResult e = run({ZUB_ECHO_BINARY, "-x", c.language, "-s", source, preprocessed, echo});
    ASSERT_EQ(e.status, 0) << e.err;

    // Every input line keeps its place after the head, which ends with "#line 1".
    std::string input = read_file(preprocessed), output = read_file(echo);
    size_t head = output.find("#line 1 \"");
    ASSERT_NE(head, std::string::npos);
    std::string body = output.substr(output.find('\n', head) + 1);
    EXPECT_EQ(count_lines(body), count_lines(input));

    std::string ref_object = dir.file("ref.o"), echo_object = dir.file("echo.o");
    RunResult ref, cmp;
    if (c.objc) {
        // An Objective-C object holds the name of the file as compiled: both
        // are compiled under the source's name, each in a folder of its own.
        std::string ref_dir = dir.file("ref");
        ASSERT_EQ(run({"mkdir", ref_dir}).status, 0);
        testutil::write_file(ref_dir + "/" + c.source, input);
        testutil::RunOptions in_ref, in_echo;
        in_ref.cwd = ref_dir;
        in_echo.cwd = echo_dir;
        ref = run(command(c, {"-c", c.source, "-o", ref_object}), in_ref);
        cmp = run(command(c, {"-c", c.source, "-o", echo_object}), in_echo);
    } else {
        ref = run(command(c, {"-c", preprocessed, "-o", ref_object}));
        cmp = run(command(c, {"-c", echo, "-o", echo_object}));
    }
    ASSERT_EQ(ref.status, 0) << ref.err;
    ASSERT_EQ(cmp.status, 0) << cmp.err;

    std::set<std::string> known = warnings(pp.err), got = warnings(cmp.err);
    for (const std::string& w : warnings(ref.err)) known.insert(w);
    for (const std::string& w : got) EXPECT_TRUE(known.count(w)) << "new warning: " << w;

    EXPECT_TRUE(object_dump(ref_object, "-s") == object_dump(echo_object, "-s")) << "section contents differ";
    EXPECT_TRUE(object_dump(ref_object, "-d") == object_dump(echo_object, "-d")) << "code differs";

    if (c.run_program) {
        std::string ref_program = dir.file("ref"), echo_program = dir.file("echo.out");
        ASSERT_EQ(run({c.compiler, ref_object, "-o", ref_program}).status, 0);
        ASSERT_EQ(run({c.compiler, echo_object, "-o", echo_program}).status, 0);
        RunResult want = run({ref_program}), have = run({echo_program});
        EXPECT_EQ(want.status, 0);
        EXPECT_NE(want.out.find("?\?!|?\?=|"), std::string::npos) << want.out;
        EXPECT_EQ(have.out, want.out);
        EXPECT_EQ(have.status, want.status);
    }
}

// A literal that the preprocessor passes on unclosed is message 26 at the
// source line where it opens, after the line markers of a header.
TEST(ReaderErrors, UnclosedLiteralNamesTheSourceLine) {
    TempDir dir;
    std::string source = dir.file("bad.c");
    testutil::write_file(source, "#include <stddef.h>\nint a;\n\nchar c = 'x;\nint b;\n");
    RunResult pp = run({"gcc", "-E", source, "-o", dir.file("bad.i")});
    ASSERT_EQ(pp.status, 0) << pp.err;
    RunResult e = run({ZUB_ECHO_BINARY, "-x", "c", "-s", source, dir.file("bad.i"), dir.file("out.c")});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("ZUB++ error 26: Syntax error in file " + source + " at line 4 \n"), std::string::npos)
        << e.err;
}

// A preprocessed text with line splices (a hook or another preprocessor can
// leave them): the echo compiles to the same object, with the splice after
// a raw string, or inside the suffix of a raw string that spans lines,
// outside the string; the lines of the tokens after them (__builtin_LINE)
// stay.
TEST(ReaderRoundTripSplices, SplicesKeepTheirPlaceBetweenTokens) {
    TempDir dir;
    std::string text =
        "const char* s = R\"(\n)\"\\\n;\n"
        "const char* t = R\"x(a\nb)x\"\\\n\\\n  ;\n"
        "int ab\\\ncd = 1;\n"
        "int f() { return s[0] + t[1] + abcd +\\\n2; }\n"
        "unsigned long operator\"\"_n(const char*, decltype(sizeof 0) n) { return n; }\n"
        "unsigned long u = R\"x(\n)x\"\\\n_n + R\"(a\n)\"_\\\nn\\\n;\n"
        "int line = __builtin_LINE();\n";
    testutil::write_file(dir.file("pre.cpp"), text);
    RunResult e = run({ZUB_ECHO_BINARY, "-x", "c++", dir.file("pre.cpp"), dir.file("echo.cpp")});
    ASSERT_EQ(e.status, 0) << e.err;
    std::string echo = read_file(dir.file("echo.cpp"));
    EXPECT_NE(echo.find("R\"(\n)\" \\\n; "), std::string::npos) << echo;
    for (const char* compiler : {"g++", "clang++"}) {
        RunResult ref = run({compiler, "-std=c++17", "-c", dir.file("pre.cpp"), "-o", dir.file("ref.o")});
        ASSERT_EQ(ref.status, 0) << ref.err;
        RunResult cmp = run({compiler, "-std=c++17", "-c", dir.file("echo.cpp"), "-o", dir.file("echo.o")});
        ASSERT_EQ(cmp.status, 0) << cmp.err;
        EXPECT_TRUE(object_dump(dir.file("ref.o"), "-s") == object_dump(dir.file("echo.o"), "-s")) << compiler;
    }
}

// A directive line that ends the input with a backslash and no newline (the
// compilers take the backslash as a character of the line), or with a splice
// whose continuation the input's end leaves out: the module tail of the
// instrumented file goes out after it without being spliced onto it (the
// macro's body), so that the object registers its module.
TEST(ReaderRoundTripSplices, BackslashEndingTheLastDirectiveLineSplicesNothingOn) {
    TempDir dir;
    const std::string include = "-I" + testutil::runtime_dir();
    struct Case {
        const char* last_line;
        const char* before_tail;
    } const cases[] = {{"#define X 2 \\", "#define X 2 \\/**/\n"}, {"#define X 2 \\\n", "#define X 2 \\\n\n"}};
    for (const Case& c : cases) {
        testutil::write_file(dir.file("pre.c"), std::string("int f(int a) { return a; }\n") + c.last_line);
        RunResult e = run({ZUB_ECHO_BINARY, "-x", "c", "-i", "f", dir.file("pre.c"), dir.file("echo.c")});
        ASSERT_EQ(e.status, 0) << e.err;
        std::string echo = read_file(dir.file("echo.c"));
        EXPECT_NE(echo.find(std::string(c.before_tail) + "ZUB_MODULE_TAIL("), std::string::npos) << echo;
        for (const char* compiler : {"gcc", "clang"}) {
            RunResult ref = run({compiler, "-c", dir.file("pre.c"), "-o", dir.file("ref.o")});
            ASSERT_EQ(ref.status, 0) << ref.err;
            RunResult cmp = run({compiler, include, "-c", dir.file("echo.c"), "-o", dir.file("echo.o")});
            ASSERT_EQ(cmp.status, 0) << compiler << ": " << cmp.err;
            EXPECT_NE(run({"nm", dir.file("echo.o")}).out.find("zub_module_register"), std::string::npos)
                << compiler << " " << c.last_line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, ReaderRoundTrip,
                         ::testing::Values(RoundTrip{"gcc_c", "gcc", "-std=gnu17", "headers.c", "c", false},
                                           RoundTrip{"clang_c", "clang", "-std=gnu17", "headers.c", "c", false},
                                           RoundTrip{"gxx_cxx17", "g++", "-std=c++17", "stdcxx.cpp", "c++", false},
                                           RoundTrip{"clangxx_cxx17", "clang++", "-std=c++17", "stdcxx.cpp", "c++", false},
                                           RoundTrip{"gxx_cxx20", "g++", "-std=c++20", "stdcxx20.cpp", "c++", false},
                                           RoundTrip{"clangxx_cxx20", "clang++", "-std=c++20", "stdcxx20.cpp", "c++", false},
                                           RoundTrip{"gcc_trigraphs", "gcc", "-std=gnu17", "trigraph.c", "c", true},
                                           RoundTrip{"clang_trigraphs", "clang", "-std=gnu17", "trigraph.c", "c", true},
                                           RoundTrip{"gcc_objc", "gcc", "-std=gnu17", "objc.m", "objc", false, true},
                                           RoundTrip{"clang_objc", "clang", "-std=gnu17", "objc.m", "objc", false, true},
                                           RoundTrip{"gxx_objcxx", "g++", "-std=c++20", "objcxx.mm", "objc", false, true},
                                           RoundTrip{"clangxx_objcxx", "clang++", "-std=c++20", "objcxx.mm", "objc", false,
                                                     true}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

}  // namespace
