// Function probes: the start and end probes and records of an instrumented
// body, function-try-block handlers, bodies copied without probes, and the
// name patterns.
#include <gtest/gtest.h>

#include "bodytest.h"

namespace {

using Lines = std::vector<std::string>;

class FunctionProbes : public BodyTest {};

TEST_F(FunctionProbes, DefaultModeStartAndEnd) {
    EXPECT_EQ(instrument("void g(void) { x(); }"),
              "void g ( void ) { ZUB_FSTART(\"g\", 0) x ( ) ; }  ZUB_FEND(\"g\", 0, 0) \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 g", "90 0 0 0 0 ( void )", "1 1 1 0 0 g"}));
    EXPECT_EQ(ctr_get_count_f(), 1u);
    EXPECT_EQ(ctr_get_count_j(), 1u);
    EXPECT_TRUE(out_has_probes());
}

TEST_F(FunctionProbes, FunctionCoverageOnlyHandsOutNoJump) {
    mode(false);
    EXPECT_EQ(instrument("void g(void) { x(); }"),
              "void g ( void ) { ZUB_FSTART(\"g\", 0) x ( ) ; }  ZUB_FEND(\"g\", 0, 0) \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 g", "90 0 0 0 0 ( void )", "2 1 1 0 0 g"}));
    EXPECT_EQ(ctr_get_count_j(), 0u);
}

TEST_F(FunctionProbes, AReturnedValueEndsWithoutCounter) {
    mode(false);  // function coverage only: the return itself gets no probe
    EXPECT_EQ(instrument("int f(int a,\n int b)\n{ if (a) return b; y = a; }"),
              "int f ( int a , \nint b ) \n{ ZUB_FSTART(\"f\", 0) if ( a ) return b ; y = a ; }  ZUB_FEND_NR \n");
    // The parameter text leaves the newline out; the end stands on line 3.
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 f", "90 0 0 0 0 ( int a , int b )", "2 3 2 0 0 f"}));
    EXPECT_EQ(ctr_get_count_j(), 0u);
}

TEST_F(FunctionProbes, TimingNamesTheFunctionsOwnIndex) {
    mode(true, false, true);
    EXPECT_EQ(instrument("void g(void) { }\nvoid h() { }"),
              "void g ( void ) { ZUB_FSTART(\"g\", 0) }  ZUB_FEND(\"g\", 0, 0) \n"
              "void h ( ) { ZUB_FSTART(\"h\", 1) }  ZUB_FEND(\"h\", 1, 1) \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 g", "90 0 0 0 0 ( void )", "1 1 1 0 0 g", "0 2 0 1 0 h",
                                "90 0 0 0 0 ( )", "1 2 1 1 0 h"}));  // "{ }" counts as a statement
}

TEST_F(FunctionProbes, ADoubleQuoteInTheNameIsEscapedInProbesOnly) {
    display_name = "operator\"\"_km";
    EXPECT_EQ(instrument("long operator_km(long v) { }", LANG_CXX),
              "long operator_km ( long v ) { ZUB_FSTART(\"operator\\\"\\\"_km\", 0) }  "
              "ZUB_FEND(\"operator\\\"\\\"_km\", 0, 0) \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 operator\"\"_km", "90 0 0 0 0 ( long v )", "1 1 1 0 0 operator\"\"_km"}));
}

// Backslashes that would end the literal elsewhere than at its closing quote
// (stray ones, before a double quote or ending the name) are doubled; those
// of a universal character name stay.
TEST_F(FunctionProbes, BackslashesInTheNameKeepTheLiteralWhole) {
    const struct {
        const char* name;
        const char* escaped;
    } rows[] = {
        {"operator_\\", "operator_\\\\"},
        {"a\\\\", "a\\\\\\\\"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"caf\\u00e9", "caf\\u00e9"},
        {"a\\b\\", "a\\b\\\\"},
    };
    for (const auto& row : rows) {
        display_name = row.name;
        EXPECT_EQ(instrument("void f() { }", LANG_CXX), std::string("void f ( ) { ZUB_FSTART(\"") + row.escaped +
                                                             "\", 0) }  ZUB_FEND(\"" + row.escaped + "\", 0, 0) \n")
            << row.name;
        EXPECT_EQ(records().front(), std::string("0 1 0 0 0 ") + row.name);
    }
}

// The return probe names the function as its start probe does, escaped
// once at the body's start, but for a NUL, at which the start and end
// probes end the name as a "%s" would; the function after it shows its
// own name again.
TEST_F(FunctionProbes, TheReturnProbeNamesTheFunctionAsTheStartProbe) {
    const struct {
        std::string name;
        std::string in_start;
        std::string in_return;
    } rows[] = {
        {"q\"t", "q\\\"t", "q\\\"t"},
        {"b\\", "b\\\\", "b\\\\"},
        {std::string("n\0x", 3), "n", std::string("n\0x", 3)},
        {std::string("m\"\0\"", 4), "m\\\"", std::string("m\\\"\0\\\"", 6)},
    };
    auto probed = [](const std::string& in_start, const std::string& in_return) {
        return "int f ( void ) { ZUB_FSTART(\"" + in_start + "\", 0)  ZUB_STMT_RETURN(\"" + in_return +
               "\", 0, 0) return 1 ;  ZUB_STMT_END }  ZUB_FEND_NR \n";
    };
    for (const auto& row : rows) {
        display_name = row.name;
        EXPECT_EQ(instrument("int f(void) { return 1; }"), probed(row.in_start, row.in_return)) << row.name;
        display_name.clear();
        EXPECT_EQ(instrument("int f(void) { return 1; }"), probed("f", "f")) << row.name;
    }
}

// In C and Objective-C a definition declared inline and not static has
// external linkage and may name nothing of the file's own, such as the
// probes' counters: it is copied without probes or records. static inline
// and C++'s inline functions get their probes.
TEST_F(FunctionProbes, ExternalInlineDefinitionsOfCAreCopied) {
    struct Row {
        const char* text;
        Language language;
        bool probed;
    };
    const Row rows[] = {
        {"inline int f(int x) { return x; }", LANG_C, false},
        {"__inline__ int f(int x) { return x; }", LANG_C, false},
        {"__inline int f(int x) { return x; }", LANG_C, false},
        {"extern inline int f(int x) { return x; }", LANG_C, false},
        {"inline __attribute__((always_inline)) int f(int x) { return x; }", LANG_C, false},
        {"int g(void);\ninline int f(int x) { return x; }", LANG_C, false},
        {"inline int f(int x) { return x; }", LANG_OBJC, false},
        {"static inline int f(int x) { return x; }", LANG_C, true},
        {"inline static int f(int x) { return x; }", LANG_C, true},
        {"int f(int x) { return x; }", LANG_C, true},
        {"static int always_inline; int f(int x) { return x; }", LANG_C, true},
        {"inline int f(int x) { return x; }", LANG_CXX, true},
    };
    for (const Row& row : rows) {
        std::string out = instrument(row.text, row.language);
        EXPECT_EQ(out.find("ZUB_FSTART") != std::string::npos, row.probed) << row.text << "\n" << out;
        EXPECT_EQ(records().empty(), !row.probed) << row.text;
    }
}

TEST_F(FunctionProbes, EmbeddedFunctionsEndWithTheMainProbe) {
    config("EMBED_FUNCTION_NAME=ma*");
    EXPECT_EQ(instrument("int main(void) { run(); }"),
              "int main ( void ) { ZUB_FSTART(\"main\", 0) run ( ) ; }  ZUB_FEND_MAIN(\"main\", 0, 0) \n");
}

TEST_F(FunctionProbes, ACopiedEmbeddedBodyFramesItsExitsAtStatementStart) {
    // Copied because of SKIP_FUNCTION_NAME; only the exact EMBED value counts there.
    config("SKIP_FUNCTION_NAME=main");
    config("EMBED_FUNCTION_NAME=ma*");
    EXPECT_EQ(instrument("int main(void) { if (a) return 1; }"), "int main ( void ) { if ( a ) return 1 ; } \n");
    EXPECT_FALSE(out_has_probes());

    config("EMBED_FUNCTION_NAME=main");
    EXPECT_EQ(instrument("int main(void) {\n"
                         "  if (a) return 1; else throw 2;\n"
                         "  x = c ? throw e : 0;\n"
                         "  y = c ? 0 : throw e;\n"
                         "  switch (a) { case 1: return [] { return 3; }(); default: ; }\n"
                         "  lbl: return 0;\n"
                         "}",
                         LANG_CXX),
              "int main ( void ) { \n"
              "if ( a )  ZUB_MAIN_START return 1 ;  ZUB_MAIN_END else  ZUB_MAIN_START throw 2 ;  ZUB_MAIN_END \n"
              "x = c ? throw e : 0 ; \n"
              "y = c ? 0 : throw e ; \n"
              "switch ( a ) { case 1 :  ZUB_MAIN_START return [ ] { return 3 ; } ( ) ;  ZUB_MAIN_END default : ; } \n"
              "lbl :  ZUB_MAIN_START return 0 ;  ZUB_MAIN_END \n"
              " ZUB_MAIN_START  ZUB_MAIN_END } \n");
    EXPECT_TRUE(out_has_probes());
    EXPECT_TRUE(records().empty());
}

TEST_F(FunctionProbes, FunctionTryBlockHandlers) {
    EXPECT_EQ(instrument("void f(int a)\ntry { g(); }\ncatch (int e) { h(); }\ncatch (...) { }\nint x;",
                         LANG_CXX),
              "void f ( int a ) \ntry { ZUB_FSTART(\"f\", 0) g ( ) ; }  ZUB_FEND(\"f\", 0, 0) \n"
              "catch ( int e ) {  ZUB_CTRCATCH_START(1) h ( ) ; }  ZUB_CTRCATCH_END(\"f\", 2) \n"
              "catch ( ... ) {  ZUB_CTRCATCH_START(3) }  ZUB_CTRCATCH_END(\"f\", 4) \n"
              "int x ; \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 f", "90 0 0 0 0 ( int a )", "43 2 0 0 0", "1 2 1 0 0 f",
                                "63 3 1 1 0 int e", "3 3 2 0 0", "63 4 2 3 0 ...", "3 4 3 0 0"}));

    // Function coverage only: no handler probe, no record 43.
    mode(false);
    EXPECT_EQ(instrument("void f() try { } catch (int) { }", LANG_CXX),
              "void f ( ) try { ZUB_FSTART(\"f\", 0) }  ZUB_FEND(\"f\", 0, 0) catch ( int ) { } \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 f", "90 0 0 0 0 ( )", "2 1 1 0 0 f"}));
}

// The row variable of the multicondition probes stands between a body's
// (or a handler's) "{" and its start probe, only where a decision got rows.
TEST_F(FunctionProbes, MulticonditionRowVariableAfterTheOpeningBrace) {
    mode(true, true);
    std::string out = instrument("void f(int a) try { if (a && b) g(); } catch (int e) { if (e || a) h(); } "
                                 "catch (...) { if (a) h(); }\nvoid k(void) { if (a) g(); }",
                                 LANG_CXX);
    EXPECT_NE(out.find("try { ZUB_MULTI_TMP ZUB_FSTART(\"f\", 0) if ( ZUB_M_START"), std::string::npos) << out;
    EXPECT_NE(out.find("catch ( int e ) { ZUB_MULTI_TMP  ZUB_CTRCATCH_START("), std::string::npos) << out;
    EXPECT_NE(out.find("catch ( ... ) {  ZUB_CTRCATCH_START("), std::string::npos) << out;
    EXPECT_NE(out.find("void k ( void ) { ZUB_FSTART(\"k\", 1) if"), std::string::npos) << out;
    size_t count = 0;
    for (size_t at = out.find("ZUB_MULTI_TMP"); at != std::string::npos; at = out.find("ZUB_MULTI_TMP", at + 1)) ++count;
    EXPECT_EQ(count, 2u);
}

// A lambda's row variable hides the one of the function around it: it is
// declared with the shadowing warnings off, and only then.
TEST_F(FunctionProbes, NestedRowVariableUnderTheFunctionsOwn) {
    mode(true, true);
    const std::string off =
        "_Pragma(\"GCC diagnostic push\") _Pragma(\"GCC diagnostic ignored \\\"-Wpragmas\\\"\") "
        "_Pragma(\"GCC diagnostic ignored \\\"-Wunknown-warning-option\\\"\") "
        "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow\\\"\") "
        "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow=local\\\"\") "
        "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow=compatible-local\\\"\") "
        "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow-all\\\"\") ";
    std::string out = instrument("void f(int a) { auto l = [](int x) { if (x && a) g(); }; if (a || b) l(a); }\n"
                                 "void k(int a) { auto l = [](int x) { if (x && a) g(); }; if (a) l(a); }",
                                 LANG_CXX);
    EXPECT_NE(out.find("void f ( int a ) { ZUB_MULTI_TMP ZUB_FSTART(\"f\", 0) auto l = [ ] ( int x ) { " + off +
                       "ZUB_MULTI_TMP _Pragma(\"GCC diagnostic pop\")  ZUB_LAMBDA_START("),
              std::string::npos)
        << out;
    // A function without rows of its own: the lambda's variable hides nothing.
    EXPECT_NE(out.find("void k ( int a ) { ZUB_FSTART(\"k\", 1) auto l = [ ] ( int x ) { ZUB_MULTI_TMP  ZUB_LAMBDA_START("),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("_Pragma", out.find("void k")), std::string::npos) << out;
}

// No probe inside a handler carries a timing argument; the function after
// it has its timing again.
TEST_F(FunctionProbes, HandlersTimeNothing) {
    mode(true, false, true);
    std::string out = instrument("void g(void) { }\nvoid f(int a) try { return; } catch (int) { return; }\n"
                                 "void h(void) { return; }",
                                 LANG_CXX);
    EXPECT_NE(out.find("try { ZUB_FSTART(\"f\", 1)  ZUB_STMT_RETURN(\"f\", 1, 1) return ;"), std::string::npos) << out;
    EXPECT_NE(out.find("catch ( int ) {  ZUB_CTRCATCH_START(2)  ZUB_STMT_RETURN(\"f\", 3, 0) return ;"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("void h ( void ) { ZUB_FSTART(\"h\", 2)  ZUB_STMT_RETURN(\"h\", 4, 2) return ;"),
              std::string::npos)
        << out;
    EXPECT_TRUE(g_opts.mode.timing_inclusive);
}

// Skip and endskip pragma lines in a body make its end record count no
// statements; a body without them counts its statements.
TEST_F(FunctionProbes, SkipPragmasInABodyZeroItsStatementCount) {
    testing::internal::CaptureStderr();  // warning 25
    instrument("void f(void) { a(); b();\n#pragma ZUB skip\nc();\n#pragma ZUB endskip\nd(); }\n"
               "void g(void) { a(); b(); }");
    testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = records();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "1 5 0 0 0 f");
    EXPECT_EQ(lines[5], "1 6 2 1 0 g");
}

TEST_F(FunctionProbes, HandlersOfACopiedFunctionTryBlockAreCopied) {
    config("SKIP_FUNCTION_NAME=f");
    EXPECT_EQ(instrument("void f() try { } catch (int) { } catch (...) { } int y;", LANG_CXX),
              "void f ( ) try { } catch ( int ) { } catch ( ... ) { } int y ; \n");
    EXPECT_TRUE(records().empty());
}

// Inline assembler and pragma lines in a copied body: copied, each in its
// place; a statement of assembler leaves the next one at statement start.
TEST_F(FunctionProbes, CopiedBodiesPassAssemblerAndPragmaLines) {
    config("SKIP_FUNCTION_NAME=f");
    EXPECT_EQ(instrument("int f(void) { asm(\"nop\" : : : \"memory\");\n#pragma ZUB annotation a\nreturn 0; }"),
              "int f ( void ) { asm ( \"nop\" : : : \"memory\" ) ; \n\nreturn 0 ; } \n");
    config("EMBED_FUNCTION_NAME=f");
    EXPECT_EQ(instrument("int f(void) { asm(\"nop\"); return 0; }"),
              "int f ( void ) { asm ( \"nop\" ) ;  ZUB_MAIN_START return 0 ;  ZUB_MAIN_END  ZUB_MAIN_START  "
              "ZUB_MAIN_END } \n");
}

// Bodies that get no probes are copied unchanged, token for token.
TEST_F(FunctionProbes, BodiesCopiedWithoutProbes) {
    const std::string body = "{ if ( a ) { return 1 ; } return 0 ; } \n";

    config("SKIP_FUNCTION_NAME=");  // an empty value matches nothing
    config("SKIP_FUNCTION_NAME+T*");
    EXPECT_EQ(instrument("int Test(int a) { if (a) { return 1; } return 0; }"), "int Test ( int a ) " + body);
    EXPECT_FALSE(out_has_probes());

    instrument("constexpr int sq(int a) { if (a) { return 1; } return 0; }", LANG_CXX);
    EXPECT_TRUE(records().empty());
    decl_clear_flags();

    g_opts.no_templates = 1;
    function_template = true;
    EXPECT_EQ(instrument("int t(int a) { if (a) { return 1; } return 0; }", LANG_CXX), "int t ( int a ) " + body);
    function_template = false;
    template_scope = "Box";
    EXPECT_EQ(instrument("int m(int a) { if (a) { return 1; } return 0; }", LANG_CXX), "int m ( int a ) " + body);
    template_scope.clear();
    EXPECT_TRUE(records().empty());
    g_opts.no_templates = 0;

    config("EXCLUDE=/usr/include");
    EXPECT_EQ(instrument("# 1 \"/usr/include/x.h\"\nint u(int a) { if (a) { return 1; } return 0; }\n"
                         "# 5 \"/src/f.c\"\nint v(void) { }"),
              "# 1 \"/usr/include/x.h\"\nint u ( int a ) " + body +
                  "# 5 \"/src/f.c\"\nint v ( void ) { ZUB_FSTART(\"v\", 0) }  ZUB_FEND(\"v\", 0, 0) \n");
    EXPECT_EQ(ctr_get_count_f(), 1u);
    EXPECT_FALSE(skip_depth_is_active());
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(NamePatterns, StarIsTheOnlySpecialCharacter) {
    const WildcardCase cases[] = {
        {"TestA", "Test*", true},      {"Test", "Test*", true},          {"test", "Test*", false},
        {"A::Init", "*::Init", true},  {"A::B::Init", "*::Init", true},  {"A::Init2", "*::Init", false},
        {"abxbc", "a*b*c", true},      {"abc", "a*b*c", true},           {"ab", "a*b*c", false},
        {"abab", "*ab", true},         {"ab", "ab*b", false},            {"main", "main", true},
        {"main", "mai", false},        {"main", "", false},              {"", "", false},
        {"a.b", "a?b", false},         {"x", "*", true},                 {"abc", "a**c", true},
        {"f", "f*", true},             {"N::C::~C", "N::*::~*", true},   {"g", "*g*", true},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(match_wildcard(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

}  // namespace

namespace {

const char k_c_program[] =
    "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "void noop(void) { }\n"
    "int twice(int x) { return 2 * x; }\n"
    "int main(void) {\n"
    "  int s = 0;\n"
    "  for (int i = 0; i < 5; i++) { noop(); s += twice(i); }\n"
    "  s += fib(10);\n"
    "  return s == 20 + 55 ? 0 : 1;\n"
    "}\n";
const std::vector<uint64_t> k_c_calls = {177, 5, 5, 1};

const char k_cxx_program[] =
    "struct Counter {\n"
    "  int n;\n"
    "  Counter() : n(0) { }\n"
    "  ~Counter() { }\n"
    "  void add(int k) { n += k; }\n"
    "};\n"
    "template <class T> T twice(T v) { return v + v; }\n"
    "namespace ns { int seven() { return 7; } }\n"
    "int main() {\n"
    "  Counter c;\n"
    "  for (int i = 0; i < 3; ++i) c.add(i);\n"
    "  int a = twice(2);\n"
    "  double b = twice(1.5);\n"
    "  return (c.n == 3 && a == 4 && b == 3.0 && ns::seven() == 7) ? 0 : 1;\n"
    "}\n";
// Both instances of the template count on its one counter.
const std::vector<uint64_t> k_cxx_calls = {1, 1, 3, 2, 1, 1};

class FunctionCounts : public BodyTest, public testing::WithParamInterface<const char*> {};

// Compiled with the test run-time and run, every function counts its calls.
TEST_P(FunctionCounts, EqualTheCalls) {
    std::string compiler = GetParam();
    bool cxx = compiler.ends_with("++");
    walk(cxx ? k_cxx_program : k_c_program, cxx ? LANG_CXX : LANG_C);
    testutil::RtFile counts;
    ASSERT_TRUE(build_and_run(compiler, cxx ? "prog.cpp" : "prog.c", "/src/prog", &counts));
    EXPECT_EQ(counts.f, cxx ? k_cxx_calls : k_c_calls);
}

INSTANTIATE_TEST_SUITE_P(Compilers, FunctionCounts, testing::Values("gcc", "clang", "g++", "clang++"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (ch == '+') ch = 'x';
                             return n;
                         });

}  // namespace
