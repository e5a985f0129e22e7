// Statements inside instrumented bodies: jumps, labels, switch, if chains,
// loops, try blocks, nested bodies and skip strings, with their probes and
// records; the messages of labels and skip strings.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "bodytest.h"
#include "preerror.h"

namespace {

using Lines = std::vector<std::string>;
using Counts = std::vector<uint64_t>;

class Statements : public BodyTest {
protected:
    // A program of C that is C++ too, built through the instrumenter in its
    // own language with gcc, clang, g++ and clang++ and run: the counts of each
    // (a failed build counts nothing).
    std::vector<std::pair<std::string, testutil::RtFile>> counts_in_every_compiler(const char* program,
                                                                                    const std::string& stem) {
        std::vector<std::pair<std::string, testutil::RtFile>> all;
        for (const char* compiler : {"gcc", "clang", "g++", "clang++"}) {
            bool cxx = std::string(compiler).ends_with("++");
            walk(program, cxx ? LANG_CXX : LANG_C);
            testutil::RtFile counts;
            EXPECT_TRUE(build_and_run(compiler, stem + (cxx ? ".cpp" : ".c"), "/src/" + stem, &counts)) << compiler;
            all.emplace_back(compiler, counts);
        }
        return all;
    }
    // The text between the function's ZUB_FSTART and its end probe.
    std::string body_of(const std::string& function, Language language = LANG_CXX) {
        std::string text = instrument(function, language);
        size_t start = text.find(") ", text.find("ZUB_FSTART"));
        size_t end = text.rfind('}');
        return text.substr(start + 2, end - start - 2);
    }
    // The records after the function's 0 and 90 records, without its end record.
    static Lines inner_records() {
        Lines all = records();
        return Lines(all.begin() + 2, all.end() - 1);
    }
    // Messages that the instrumentation of `text` prints, info messages included.
    std::string messages_of(const std::string& text, Language language = LANG_CXX) {
        forked::Result r = forked::run([&] {
            report_hooks().warning_level = [] { return "info"; };
            walk(text, language);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        return r.err;
    }
};

// --- the worked examples ------------------------------------------------------

TEST_F(Statements, DecisionAndReturns) {
    EXPECT_EQ(instrument("int f(int a, int b) { if (a && b) return 1; return 0; }"),
              "int f ( int a , int b ) { ZUB_FSTART(\"f\", 0) if ( ZUB_COND_START(0) a && b ZUB_COND_END(0) )  "
              "ZUB_STMT_RETURN(\"f\", 0, 0) return 1 ;  ZUB_STMT_END  ZUB_STMT_RETURN(\"f\", 1, 0) return 0 ;  "
              "ZUB_STMT_END }  ZUB_FEND_NR \n");
    EXPECT_EQ(records(), (Lines{"0 1 0 0 0 f", "90 0 0 0 0 ( int a , int b )", "20 1 0 0 1 a && b", "13 1 1 0 2 1",
                                "3 1 1 0 1", "13 1 2 1 1 0", "2 1 2 0 0 f"}));
    EXPECT_EQ(ctr_get_count_f(), 1u);
    EXPECT_EQ(ctr_get_count_j(), 2u);
    EXPECT_EQ(ctr_get_count_tf(), 1u);
    EXPECT_EQ(ctr_get_count_c(), 0u);
}

TEST_F(Statements, TimedReturnWithFunctionCoverageOnly) {
    mode(false, false, true);
    EXPECT_EQ(body_of("int f(int x) { if (x) return x; }"),
              "if ( x )  ZUB_STMT_TIMER_RETURN(\"f\", 0) return x ;  ZUB_STMT_END ");
    EXPECT_EQ(inner_records(), Lines{});
    EXPECT_EQ(ctr_get_count_j(), 0u);
}

TEST_F(Statements, ExitsOfAnEmbeddedFunctionAreFramedInOrder) {
    config("EMBED_FUNCTION_NAME=main");
    EXPECT_EQ(body_of("int main() { if (x) return 1; throw 2; }"),
              "if ( ZUB_COND_START(0) x ZUB_COND_END(0) )  ZUB_STMT_RETURN(\"main\", 0, 0)  ZUB_MAIN_START return 1 ;  "
              "ZUB_MAIN_END  ZUB_STMT_END  ZUB_STMT_RETURN(\"main\", 1, 0)  ZUB_MAIN_START throw 2 ;  ZUB_MAIN_END  "
              "ZUB_STMT_END ");
    mode(false, false, false, true);
    EXPECT_EQ(body_of("int main() { return 1; }"),
              " ZUB_MAIN_START  ZUB_STMT_TIMER_RETURN(\"main\", 0) return 1 ;  ZUB_STMT_END  ZUB_MAIN_END ");
}

// --- jumps and labels -------------------------------------------------------------

TEST_F(Statements, JumpsAndLabels) {
    EXPECT_EQ(body_of("void f() { again: while (x) { if (y) continue; break; } goto again; }"),
              "again : while ( ZUB_COND_START(0) x ZUB_COND_END(0) ) { if ( ZUB_COND_START(1) y ZUB_COND_END(1) )  "
              "ZUB_STMT_JUMP(0) continue ;  ZUB_STMT_END  ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END }  "
              "ZUB_STMT_JUMP(2) goto again ;  ZUB_STMT_END ");
    EXPECT_EQ(inner_records(), (Lines{"45 1 0 0 1 again", "22 1 0 0 1 x", "20 1 0 1 2 y", "11 1 1 0 3",
                                      "3 1 1 0 2", "12 1 2 1 2", "3 1 2 0 1", "10 1 3 2 1 again"}));
    config("DIALECT_CXX=MICROSOFT");
    EXPECT_EQ(body_of("void f() { __try { __leave; } __finally { } }"),
              "__try  ZUB_TRY_START(0) {  ZUB_STMT_JUMP(1) __leave ;  ZUB_STMT_END }  ZUB_TRY_END __finally  "
              "ZUB_CATCH_START(2, 0) { }  ZUB_CATCH_END ");
    EXPECT_EQ(inner_records()[1], "66 1 1 1 2");
}

// The operand of a jump and a braced group in it are read token by token:
// a line splice before one of their tokens, or before the ";", is echoed
// where it stood but is no part of the record's text.
TEST_F(Statements, LineSplicesStayOutOfAJumpsRecordText) {
    EXPECT_EQ(instrument("int f(int a) { return a \\\n+ 1 \\\n; }"),
              "int f ( int a ) { ZUB_FSTART(\"f\", 0)  ZUB_STMT_RETURN(\"f\", 0, 0) return a \\\n+ 1 \\\n;  "
              "ZUB_STMT_END }  ZUB_FEND_NR \n");
    EXPECT_EQ(inner_records(), (Lines{"13 3 1 0 1 a + 1"}));
    walk("struct S { int x, y; };\nint f(int a) { return (struct S){ a \\\n, 1 \\\n}.x; }");
    EXPECT_EQ(inner_records(), (Lines{"13 4 1 0 1 ( struct S ) { a , 1 } . x"}));
}

TEST_F(Statements, ThrowIsAJumpOnlyAsAStatement) {
    EXPECT_EQ(body_of("void f() { y = c ? throw e : 0; throw e; }"),
              "y =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? throw e : 0 ;  ZUB_STMT_RETURN(\"f\", 0, 0) "
              "throw e ;  ZUB_STMT_END ");
    EXPECT_EQ(inner_records(), (Lines{"25 1 0 0 1 c", "62 1 2 0 1 e"}));
}

TEST_F(Statements, CoroutineReturnsAndYields) {
    // co_return is a return; both words end a conditional operator's condition.
    walk("task f(int x) { co_yield x; co_return x + 1; }", LANG_CXX);
    uint32_t words = 0;
    for (TokenNode* node = out_fragment_list()->first; node; node = node->next) {
        std::string_view text = node->token.text();
        if (text == "co_yield " || text == "co_return ") {
            EXPECT_EQ(node->token.code, static_cast<uint32_t>(KW_RETURN)) << text;
            ++words;
        }
    }
    EXPECT_EQ(words, 2u);
    std::string text = body_text();
    EXPECT_NE(text.find("co_yield x ;  ZUB_STMT_RETURN(\"f\", 0, 0) co_return x + 1 ;  ZUB_STMT_END }"),
              std::string::npos)
        << text;
    EXPECT_EQ(inner_records(), (Lines{"13 1 2 0 1 x + 1"}));
    // In C they are ordinary names.
    EXPECT_EQ(body_of("void f(void) { co_return = 1; }", LANG_C), "co_return = 1 ; ");
}

TEST_F(Statements, AValueReturnedInANestedBodyIsNotTheFunctions) {
    EXPECT_EQ(instrument("void f() { auto l = [] { return 1; }; }", LANG_CXX),
              "void f ( ) { ZUB_FSTART(\"f\", 0) auto l = [ ] {  ZUB_LAMBDA_START(0)  ZUB_STMT_RETURN(\"f\", 1, 0) "
              "return 1 ;  ZUB_STMT_END }  ZUB_LAMBDA_END_NR ; }  ZUB_FEND(\"f\", 2, 0) \n");
    EXPECT_EQ(instrument("int f() { auto l = [] { return; }; return 1; }", LANG_CXX),
              "int f ( ) { ZUB_FSTART(\"f\", 0) auto l = [ ] {  ZUB_LAMBDA_START(0)  ZUB_STMT_RETURN(\"f\", 1, 0) "
              "return ;  ZUB_STMT_END }  ZUB_LAMBDA_END_NR ;  ZUB_STMT_RETURN(\"f\", 2, 0) return 1 ;  ZUB_STMT_END "
              "}  ZUB_FEND_NR \n");
}

// A return or throw in a nested body leaves only the nested function: it
// stops no timer of the function around it (under timing its probe only
// counts) and is no exit of an embedded function.
TEST_F(Statements, ReturnsInANestedBodyLeaveOnlyTheNestedFunction) {
    const char* text = "int main() { auto l = [](int v) { if (v) throw v; return 1; }; return l(0); }";
    mode(true, false, true);
    EXPECT_EQ(body_of(text),
              "auto l = [ ] ( int v ) {  ZUB_LAMBDA_START(0) if ( ZUB_COND_START(0) v ZUB_COND_END(0) )  "
              "ZUB_STMT_JUMP(1) throw v ;  ZUB_STMT_END  ZUB_STMT_JUMP(2) return 1 ;  ZUB_STMT_END }  "
              "ZUB_LAMBDA_END_NR ;  ZUB_STMT_RETURN(\"main\", 3, 0) return l ( 0 ) ;  ZUB_STMT_END ");
    EXPECT_EQ(inner_records()[2], "62 1 1 1 3 v");
    EXPECT_EQ(inner_records()[4], "13 1 2 2 2 1");
    mode(false, false, true);
    EXPECT_EQ(body_of(text), "auto l = [ ] ( int v ) { if ( v ) throw v ; return 1 ; } ;  "
                             "ZUB_STMT_TIMER_RETURN(\"main\", 0) return l ( 0 ) ;  ZUB_STMT_END ");
    config("EMBED_FUNCTION_NAME=main");
    mode(true);
    EXPECT_EQ(body_of(text),
              "auto l = [ ] ( int v ) {  ZUB_LAMBDA_START(0) if ( ZUB_COND_START(0) v ZUB_COND_END(0) )  "
              "ZUB_STMT_RETURN(\"main\", 1, 0) throw v ;  ZUB_STMT_END  ZUB_STMT_RETURN(\"main\", 2, 0) return 1 ;  "
              "ZUB_STMT_END }  ZUB_LAMBDA_END_NR ;  ZUB_STMT_RETURN(\"main\", 3, 0)  ZUB_MAIN_START return l ( 0 ) ;  "
              "ZUB_MAIN_END  ZUB_STMT_END ");
    mode(false);
    EXPECT_EQ(body_of(text), "auto l = [ ] ( int v ) { if ( v ) throw v ; return 1 ; } ;  ZUB_MAIN_START "
                             "return l ( 0 ) ;  ZUB_MAIN_END ");
}

// --- switch --------------------------------------------------------------------

TEST_F(Statements, CaseLabelsAndFallThrough) {
    EXPECT_EQ(body_of("void f() { switch (x) { case 1: a(); case 2: b(); break; default: ; } }"),
              "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) a ( ) ;  ZUB_CASE_PREV(1) case 2 :  ZUB_CASE_CURR2(1) "
              "b ( ) ;  ZUB_STMT_JUMP(2) break ;  ZUB_STMT_END default :  ZUB_CASE_CURR1(3) ; } ");
    EXPECT_EQ(inner_records(),
              (Lines{"42 1 0 0 1 x", "14 1 0 0 1 1", "14 1 1 1 1 2", "12 1 3 2 2", "15 1 3 3 1", "3 1 4 0 1"}));

    // A jump one level deeper than the label's statements falls through.
    EXPECT_EQ(body_of("void f() { switch (x) { case 1: if (y) break; case 2: ; default: ; } }"),
              "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) if ( ZUB_COND_START(0) y ZUB_COND_END(0) )  "
              "ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END  ZUB_CASE_PREV(2) case 2 :  ZUB_CASE_CURR2(2) ;  "
              "ZUB_CASE_PREV(3) default :  ZUB_CASE_CURR2(3) ; } ");

    // The label's text runs to its own ":".
    body_of("void f() { switch (x) { case A ? 1 : 2: ; case (B ? C : D) ... 9: ; default: ; } }");
    EXPECT_EQ(inner_records()[1], "14 1 0 0 1 A ? 1 : 2");
    EXPECT_EQ(inner_records()[2], "14 1 1 1 1 ( B ? C : D ) ... 9");
}

TEST_F(Statements, MissingDefault) {
    // After a break directly in the last label; the record stands at the switch's level.
    EXPECT_EQ(body_of("void f() { switch (x) { case 1: int y = g(); h(y); break; } }"),
              "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) ZUB_BLOCK_START int y = g ( ) ; h ( y ) ;  "
              "ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END ZUB_BLOCK_END  ZUB_MISSING_DEFAULT_NR(2) } ");
    EXPECT_EQ(inner_records(), (Lines{"42 1 0 0 1 x", "14 1 0 0 1 1", "12 1 3 1 2", "16 1 3 2 1", "3 1 3 0 1"}));
    // After a break one level deeper, and with no label directly in the block.
    EXPECT_EQ(body_of("void f() { switch (x) { case 1: if (y) break; } switch (x) { { } } }"),
              "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) ZUB_BLOCK_START if ( ZUB_COND_START(0) y ZUB_COND_END(0) "
              ")  ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END ZUB_BLOCK_END  ZUB_MISSING_DEFAULT(2) } switch ( x ) { "
              "ZUB_BLOCK_START { } ZUB_BLOCK_END  ZUB_MISSING_DEFAULT(3) } ");
    EXPECT_EQ(inner_records()[5], "16 1 1 2 1");
    EXPECT_EQ(inner_records()[8], "16 1 2 3 1");
    // A default label anywhere, even a misplaced one, means none is missing.
    EXPECT_EQ(body_of("void f() { switch (x) { case 1: ; default: ; } switch (x) { { default: ; } } }"),
              "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) ;  ZUB_CASE_PREV(1) default :  ZUB_CASE_CURR2(1) ; } "
              "switch ( x ) { { default : ; } } ");
}

// In C++ a jump to the added default may not cross the initialization of a
// variable that the last label declared.
TEST_F(Statements, AMissingDefaultAfterADeclarationCompiles) {
    const char* program =
        "int f(int x) {\n"
        "  int s = 0;\n"
        "  switch (x) { case 0: s = 1; break; case 1: int y = 2; s += y; }\n"
        "  return s;\n"
        "}\n"
        "int main() { return f(0) + f(1) + f(2) != 3; }\n";
    for (const char* compiler : {"g++", "clang++"}) {
        walk(program, LANG_CXX);
        testutil::RtFile counts;
        ASSERT_TRUE(build_and_run(compiler, "decl.cpp", "/src/decl", &counts)) << compiler;
        // case 0, its break, case 1, the missing default, the two returns
        EXPECT_EQ(counts.j, (Counts{1, 1, 1, 1, 3, 1})) << compiler;
    }
}

// The decision probes of a constant condition leave it as written, so that
// the compiler still sees that the loop never ends: no warning that the end
// of a function without a return is reached (-Wall -Werror). g++ folds no
// condition with a side effect in it, so the count stands outside it.
TEST_F(Statements, InstrumentedConstantConditionsStayConstant) {
    const char* program =
        "int spin(int n) {\n"
        "  while (1) { if (n-- <= 0) return n; }\n"
        "}\n"
        "int wait(int n) {\n"
        "  for (;;) { if (--n < 0) return n; }\n"
        "}\n"
        "int main(void) { return spin(2) + wait(1) == -2 ? 0 : 1; }\n";
    for (const auto& [compiler, counts] : counts_in_every_compiler(program, "spin")) {
        EXPECT_EQ(counts.tf, (Counts{3, 0, 1, 2, 2, 0, 1, 1, 1, 0})) << compiler;
        EXPECT_EQ(counts.j, (Counts{1, 1, 1})) << compiler;  // the returns (the loops' ends are not reached)
    }
}

// A constant condition counted outside it counts every evaluation as the
// condition would: a true loop condition where the body starts (a continue
// of a for loop evaluates it again), a false one before the loop, a do
// statement's where its body ends and at each continue; an if's before the
// if, moved to true where its statement starts.
TEST_F(Statements, ConstantConditionsCountEveryEvaluation) {
    const char* program =
        "int loops(int n) {\n"
        "  int s = 0, i = 0;\n"
        "  while (1) { if (++i > n) break; }\n"
        "  while (0) s += 100;\n"
        "  for (i = 0; 0; ++i) s += 100;\n"
        "  for (i = 0;; ++i) { if (i == 2) continue; if (i >= n) break; s += i; }\n"
        "  do { if (++s % 2) continue; s += 3; } while (0);\n"
        "  i = 0;\n"
        "  do { if (++i == 2) continue; if (i > 3) break; } while (1);\n"
        "  if (0) s = -1; else if (1) s += 1;\n"
        "  return s;\n"
        "}\n"
        "int main(void) { return loops(3) == 6 ? 0 : 1; }\n";
    for (const auto& [compiler, counts] : counts_in_every_compiler(program, "loops")) {
        EXPECT_EQ(counts.tf, (Counts{4, 0, 1, 3, 0, 1, 0, 1, 4, 0, 1, 3, 1, 2, 0, 1, 0, 1, 1, 3, 1, 2, 3, 0, 0, 1,
                                     1, 0, 1, 0}))
            << compiler;
    }
}

// The probes of a constant condition, by the construct and the condition's
// truth; the records are those of the probes around the condition.
TEST_F(Statements, ConstantConditionShapes) {
    struct Row {
        const char* body;
        const char* out;
    };
    const Row rows[] = {
        // A false loop condition is counted before the loop, in a block around it.
        {"void f() { while (0) a(); }", "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) while ( 0 ) a ( ) ; ZUB_BLOCK_END "},
        {"void f() { for (i = 0; (!1); ++i) a(); }",
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) for ( i = 0 ; ( ! 1 ) ; ++ i ) a ( ) ; ZUB_BLOCK_END "},
        // Literals of every base, suffix and separator; true and false.
        {"void f() { while (0x0uLL) a(); while (0b10) b(); while (true) c(); }",
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) while ( 0x0uLL ) a ( ) ; ZUB_BLOCK_END while ( 0b10 ) "
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(1)  ZUB_DECL_COND_END(1) b ( ) ; ZUB_BLOCK_END while ( true ) "
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(2)  ZUB_DECL_COND_END(2) c ( ) ; ZUB_BLOCK_END "},
        // A do statement: where its body ends and at each continue that leaves it.
        {"void f() { do { if (x) continue; a(); } while (1); }",
         "do ZUB_BLOCK_START { if ( ZUB_COND_START(0) x ZUB_COND_END(0) )  ZUB_STMT_JUMP(0)  ZUB_DECL_COND_START(1)  "
         "ZUB_DECL_COND_END(1) continue ;  ZUB_STMT_END a ( ) ; }  ZUB_DECL_COND_START(1)  ZUB_DECL_COND_END(1)  "
         "ZUB_BLOCK_END while ( 1 ) ; "},
        // A continue of an inner loop is not the do statement's.
        {"void f() { do for (;;) continue; while (0); }",
         "do ZUB_BLOCK_START for ( ; ; ) ZUB_BLOCK_START  ZUB_DECL_COND_START(0)  ZUB_DECL_COND_END(0)  "
         "ZUB_STMT_JUMP(0) continue ;  ZUB_STMT_END ZUB_BLOCK_END  ZUB_DECL_COND_START(1)  ZUB_BLOCK_END while ( 0 "
         ") ; "},
        // A continue that got no probe (in a skip region) leaves the probes in the condition.
        {"void f() { do { \"ZUB SKIP\"; continue; \"ZUB ENDSKIP\"; } while (0); }",
         "do { \"ZUB SKIP\" ; continue ; \"ZUB ENDSKIP\" ; } while ( ZUB_COND_START(0) 0 ZUB_COND_END(0) ) ; "},
        // A constant whose truth is not read off a literal keeps its probes in the condition.
        {"void f() { while (1 == 1) a(); }", "while ( ZUB_COND_START(0) 1 == 1 ZUB_COND_END(0) ) a ( ) ; "},
        // An if in the declaration form, whatever the constant.
        {"void f() { if (2 > 1) a(); }",
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if ( 2 > 1 ) ZUB_BLOCK_START  ZUB_DECL_COND_END(0) a ( ) ; "
         "ZUB_BLOCK_END ZUB_BLOCK_END "},
    };
    for (const Row& row : rows) EXPECT_EQ(body_of(row.body), row.out) << row.body;
    EXPECT_EQ(body_of("void f() { while (0) a(); }"), rows[0].out);
    EXPECT_EQ(inner_records(), (Lines{"32 1 0 0 1 0", "3 1 1 0 1"}));
    body_of("void f() { do a(); while (1); }");
    EXPECT_EQ(inner_records(), (Lines{"41 1 0 0 1", "34 1 1 0 1 1", "3 1 2 0 1"}));
}

// A conditional operator where the language wants a constant expression,
// or in an operand that is never evaluated, gets no probe; the one beside
// it, in an expression that runs, does.
TEST_F(Statements, ConstantPlacesGetNoTernaryProbe) {
    struct Row {
        const char* body;
        Language language;
        const char* out;
    };
    const Row rows[] = {
        {"void f() { _Static_assert(N ? 1 : 0, \"n\"); x = c ? 1 : 2; }", LANG_C,
         "_Static_assert ( N ? 1 : 0 , \"n\" ) ; x =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 ; "},
        {"void f() { static_assert(N ? 1 : 0, \"n\"); }", LANG_CXX, "static_assert ( N ? 1 : 0 , \"n\" ) ; "},
        {"void f() { _Alignas(N ? 8 : 4) char b[8] __attribute__((aligned(N ? 8 : 4))); }", LANG_C,
         "_Alignas ( N ? 8 : 4 ) char b [ 8 ] __attribute__ ( ( aligned ( N ? 8 : 4 ) ) ) ; "},
        {"void f() { x = _Alignof(char[N ? 2 : 1]) + __alignof__(c ? a : b); }", LANG_C,
         "x = _Alignof ( char [ N ? 2 : 1 ] ) + __alignof__ ( c ? a : b ) ; "},
        {"void f() { x = __builtin_choose_expr(N ? 1 : 0, a, b) + __builtin_constant_p(c ? 1 : 2); }", LANG_C,
         "x = __builtin_choose_expr ( N ? 1 : 0 , a , b ) + __builtin_constant_p ( c ? 1 : 2 ) ; "},
        {"void f() { x = __builtin_offsetof(struct s, a[N ? 1 : 0]); }", LANG_C,
         "x = __builtin_offsetof ( struct s , a [ N ? 1 : 0 ] ) ; "},
        {"void f() { __typeof__(c ? a : b) y = c ? a : b; typeof(c ? a : b) z; }", LANG_C,
         "__typeof__ ( c ? a : b ) y =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? a : b ; typeof ( c ? a : b "
         ") z ; "},
        {"void f() { bool b = noexcept(c ? g() : h()); }", LANG_CXX, "bool b = noexcept ( c ? g ( ) : h ( ) ) ; "},
        // In a jump's operand and in a condition.
        {"void f() { return sizeof(c ? a : b) + __builtin_constant_p(c ? 1 : 2); }", LANG_C,
         " ZUB_STMT_RETURN(\"f\", 0, 0) return sizeof ( c ? a : b ) + __builtin_constant_p ( c ? 1 : 2 ) ;  "
         "ZUB_STMT_END "},
        {"void f() { if (__builtin_constant_p(c ? 1 : 2) && sizeof(c ? a : b) > 1) g(); }", LANG_C,
         "if ( ZUB_COND_START(0) __builtin_constant_p ( c ? 1 : 2 ) && sizeof ( c ? a : b ) > 1 ZUB_COND_END(0) ) "
         "g ( ) ; "},
        // A designator's index; the value after it runs.
        {"void f() { int a[] = {[N ? 1 : 0] = c ? 1 : 2, [0][N ? 1 : 0] = 3}; }", LANG_C,
         "int a [ ] = { [ N ? 1 : 0 ] =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 , [ 0 ] [ N ? 1 : 0 ] "
         "= 3 } ; "},
        {"void f() { S v = {.m[N ? 2 : 0] = 6, .k = c ? 1 : 2}; }", LANG_C,
         "S v = { . m [ N ? 2 : 0 ] = 6 , . k =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 } ; "},
        // The bound of an array declarator after a declaration's ",", not a subscript after a call's
        // or a comma operator's ",".
        {"void f() { int n = c ? 1 : 2, a[N ? 4 : 2], *p = c ? &n : 0; }", LANG_C,
         "int n =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 , a [ N ? 4 : 2 ] , * p =  "
         "ZUB_COND_OPER_START(1) c  ZUB_COND_OPER_END(1) ? & n : 0 ; "},
        {"void f() { g(n, a[c ? 1 : 2]); x = 1, a[c ? 1 : 2] = 3; }", LANG_C,
         "g ( n , a [  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 ] ) ; x = 1 , a [  "
         "ZUB_COND_OPER_START(1) c  ZUB_COND_OPER_END(1) ? 1 : 2 ] = 3 ; "},
        {"void f() { T n = {1}, a[N ? 4 : 2]; }", LANG_CXX, "T n = { 1 } , a [ N ? 4 : 2 ] ; "},
    };
    for (const Row& row : rows) EXPECT_EQ(body_of(row.body, row.language), row.out) << row.body;
}

TEST_F(Statements, MisplacedLabels) {
    EXPECT_EQ(instrument("void f() { switch (x) { { case 1: ; } } }"),
              "void f ( ) { ZUB_FSTART(\"f\", 0) switch ( x ) { ZUB_BLOCK_START { case 1 : ; } ZUB_BLOCK_END  "
              "ZUB_MISSING_DEFAULT(0) } }  ZUB_FEND(\"f\", 1, 0) \n");
    EXPECT_EQ(records().back(), "1 1 0 1 0 f");  // an abnormal label: statement count 0
    EXPECT_EQ(messages_of("void f() { switch (x) { { case 1: ; } } }"),
              "ZUB++ warning 32: Abnormal use of case/default, not instrumented (file src.c:1)\n");
    // A default that is no label.
    EXPECT_EQ(body_of("int f(int x) { return _Generic(x, int: 1, default: 2); }", LANG_C),
              " ZUB_STMT_RETURN(\"f\", 0, 0) return _Generic ( x , int : 1 , default : 2 ) ;  ZUB_STMT_END ");
    EXPECT_EQ(body_of("void f(int x) { y = _Generic(x, default: 2); }", LANG_C), "y = _Generic ( x , default : 2 ) ; ");
    EXPECT_EQ(messages_of("void f(int x) { y = _Generic(x, default: 2); }", LANG_C), "");
}

TEST_F(Statements, NothingComesBetweenAFallthroughAttributeAndItsLabel) {
    EXPECT_EQ(body_of("void f() { switch (x) { case 1: a(); [[fallthrough]]; case 2: b(); "
                      "__attribute__((fallthrough)); default: ; } }"),
              "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) a ( ) ;  ZUB_CASE_PREV(1) [[ fallthrough ]] ; case 2 :  "
              "ZUB_CASE_CURR2(1) b ( ) ;  ZUB_CASE_PREV(2) __attribute__ ( ( fallthrough ) ) ; default :  "
              "ZUB_CASE_CURR2(2) ; } ");
}

// Labels that only the probes part get the compiler's fall-through
// annotation right before the label, after every probe; a fall-through that
// the source has (a statement between) gets none, and the user's own
// annotation stays directly before its label.
TEST_F(Statements, LabelPlacement) {
    struct Row {
        const char* body;      // the switch body
        const char* expected;  // how its instrumented text begins
    };
    const Row rows[] = {
        {"case 1: case 2: a();",
         "case 1 :  ZUB_CASE_CURR1(0)  ZUB_CASE_PREV(1)  __attribute__((fallthrough)); case 2 :  ZUB_CASE_CURR2(1) "
         "a ( ) ; "},
        {"case 1:\n case 2:\n a();",
         "case 1 :  ZUB_CASE_CURR1(0) \n ZUB_CASE_PREV(1)  __attribute__((fallthrough)); case 2 :  "
         "ZUB_CASE_CURR2(1) \na ( ) ; "},
        {"case 1: default: a();",
         "case 1 :  ZUB_CASE_CURR1(0)  ZUB_CASE_PREV(1)  __attribute__((fallthrough)); default :  "
         "ZUB_CASE_CURR2(1) a ( ) ; "},
        {"case 1: lbl: case 2: a();",
         "case 1 :  ZUB_CASE_CURR1(0) lbl :  ZUB_CASE_PREV(1)  ;  __attribute__((fallthrough)); case 2 :  "
         "ZUB_CASE_CURR2(1) a ( ) ; "},
        {"case 1: one: two: default: ;",
         "case 1 :  ZUB_CASE_CURR1(0) one : two :  ZUB_CASE_PREV(1)  ;  __attribute__((fallthrough)); default :  "
         "ZUB_CASE_CURR2(1) ; "},
        // The source falls through: the compiler judges it as without zub.
        {"case 1: a(); case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0) a ( ) ;  ZUB_CASE_PREV(1) case 2 :  ZUB_CASE_CURR2(1) ; "},
        {"case 1: a(); lbl: case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0) a ( ) ; lbl :  ZUB_CASE_PREV(1) case 2 :  ZUB_CASE_CURR2(1) ; "},
        {"case 1: ; case 2: ;", "case 1 :  ZUB_CASE_CURR1(0) ;  ZUB_CASE_PREV(1) case 2 :  ZUB_CASE_CURR2(1) ; "},
        {"case 1: { } case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0) { }  ZUB_CASE_PREV(1) case 2 :  ZUB_CASE_CURR2(1) ; "},
        {"case 1: a(); lbl: b(); case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0) a ( ) ; lbl : b ( ) ;  ZUB_CASE_PREV(1) case 2 :  ZUB_CASE_CURR2(1) ; "},
        // The user's annotation stays right before its label.
        {"case 1: [[fallthrough]]; case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0)  ZUB_CASE_PREV(1) [[ fallthrough ]] ; case 2 :  ZUB_CASE_CURR2(1) ; "},
        {"case 1: a(); [[clang::fallthrough]]; case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0) a ( ) ;  ZUB_CASE_PREV(1) [[ clang::fallthrough ]] ; case 2 :  "
         "ZUB_CASE_CURR2(1) ; "},
        {"case 1: a(); [[gnu::fallthrough]]; default: ;",
         "case 1 :  ZUB_CASE_CURR1(0) a ( ) ;  ZUB_CASE_PREV(1) [[ gnu::fallthrough ]] ; default :  "
         "ZUB_CASE_CURR2(1) ; "},
        {"case 1: a(); __attribute__((fallthrough)); lbl: case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0) a ( ) ; __attribute__ ( ( fallthrough ) ) ; lbl :  ZUB_CASE_PREV(1) case 2 :  "
         "ZUB_CASE_CURR2(1) ; "},
        // After a jump nothing falls through; a label first in the block neither.
        {"case 1: break; case 2: ;",
         "case 1 :  ZUB_CASE_CURR1(0)  ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END case 2 :  ZUB_CASE_CURR1(2) ; "},
    };
    for (const Row& row : rows) {
        std::string body = row.body;
        // The rows end before the default label that the function adds.
        std::string want = std::string("switch ( x ) { ") + row.expected;
        std::string text = body_of("void f() { switch (x) { " + body + " default: ; } }");
        EXPECT_EQ(text.substr(0, want.size()), want) << row.body;
        EXPECT_NE(text.find("default :", want.size()), std::string::npos) << text;
    }
}

// --- if chains and conditions -------------------------------------------------------

TEST_F(Statements, IfElseChains) {
    EXPECT_EQ(body_of("void f() { if (x) a(); else if (y) b(); else c(); }"),
              "if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) a ( ) ; else if ( ZUB_COND_START(1) y ZUB_COND_END(1) ) "
              "b ( ) ; else c ( ) ; ");
    EXPECT_EQ(inner_records(),
              (Lines{"20 1 0 0 1 x", "3 1 1 0 1", "21 1 1 1 1 y", "3 1 2 0 1", "40 1 2 0 1", "3 1 3 0 1"}));
}

TEST_F(Statements, DeclarationConditions) {
    EXPECT_EQ(body_of("void f() { if (int v = f()) g(); else h(); }"),
              "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if ( int v = f ( ) ) ZUB_BLOCK_START  ZUB_DECL_COND_END(0) "
              "g ( ) ; ZUB_BLOCK_END else h ( ) ; ZUB_BLOCK_END ");
    EXPECT_EQ(inner_records(), (Lines{"20 1 0 0 1 int v = f ( )", "3 1 1 0 1", "40 1 1 0 1", "3 1 2 0 1"}));
    // An else-if of the form adds one to the chain: one block end before the
    // else, three after the last statement.
    EXPECT_EQ(body_of("void f() { if (int a = g()) x(); else if (int b = h()) y(); }"),
              "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if ( int a = g ( ) ) ZUB_BLOCK_START  ZUB_DECL_COND_END(0) "
              "x ( ) ; ZUB_BLOCK_END else ZUB_BLOCK_START  ZUB_DECL_COND_START(1) if ( int b = h ( ) ) "
              "ZUB_BLOCK_START  ZUB_DECL_COND_END(1) y ( ) ; ZUB_BLOCK_END ZUB_BLOCK_END ZUB_BLOCK_END ");
    // Loops with a declaration get a loop probe, a do-while the decision probes.
    EXPECT_EQ(body_of("void f() { for (int i = 0; int j = f(i); i++) c(j); while (int c = next()) d(c); "
                      "do x++; while (int c = next()); }"),
              "for ( int i = 0 ; int j = f ( i ) ; i ++ )  ZUB_LOOP_START(0) c ( j ) ;  ZUB_LOOP_END while ( int c "
              "= next ( ) )  ZUB_LOOP_START(1) d ( c ) ;  ZUB_LOOP_END do x ++ ; while ( ZUB_COND_START(0) int c = "
              "next ( ) ZUB_COND_END(0) ) ; ");
    EXPECT_EQ(inner_records(), (Lines{"101 1 2 0 1 int j = f ( i )", "3 1 3 0 1", "100 1 3 1 1 int c = next ( )",
                                      "3 1 4 0 1", "41 1 4 0 1", "24 1 5 0 1 int c = next ( )", "3 1 6 0 1"}));
    // Each such loop says that its decision is not measured.
    EXPECT_EQ(messages_of("void f() {\n for (int i = 0; int j = f(i); i++) c(j);\n while (int c = next()) d(c);\n"
                          " while (c) d(c);\n do x++; while (int c = next()); }"),
              "ZUB++ warning 31: Declarations in while or for conditions not instrumented (file src.c:2)\n"
              "ZUB++ warning 31: Declarations in while or for conditions not instrumented (file src.c:3)\n");
}

TEST_F(Statements, ConstantConditions) {
    EXPECT_EQ(body_of("void f() { for (;;) a(); for (;1;) b(); while (1) c(); if (0) d(); else if (1) e(); "
                      "do x++; while (0); }"),
              "for ( ; ; ) ZUB_BLOCK_START  ZUB_DECL_COND_START(0)  ZUB_DECL_COND_END(0) a ( ) ; ZUB_BLOCK_END for "
              "( ; 1 ; ) ZUB_BLOCK_START  ZUB_DECL_COND_START(1)  ZUB_DECL_COND_END(1) b ( ) ; ZUB_BLOCK_END while "
              "( 1 ) ZUB_BLOCK_START  ZUB_DECL_COND_START(2)  ZUB_DECL_COND_END(2) c ( ) ; ZUB_BLOCK_END "
              "ZUB_BLOCK_START  ZUB_DECL_COND_START(3) if ( 0 ) ZUB_BLOCK_START  ZUB_DECL_COND_END(3) d ( ) ; "
              "ZUB_BLOCK_END else ZUB_BLOCK_START  ZUB_DECL_COND_START(4) if ( 1 ) ZUB_BLOCK_START  "
              "ZUB_DECL_COND_END(4) e ( ) ; ZUB_BLOCK_END ZUB_BLOCK_END ZUB_BLOCK_END do ZUB_BLOCK_START x ++ ;  "
              "ZUB_DECL_COND_START(5)  ZUB_BLOCK_END while ( 0 ) ; ");
    // (A record counts the statement ends read before it, look-ahead included.)
    EXPECT_EQ(inner_records(), (Lines{"33 1 2 0 1", "3 1 3 0 1", "33 1 5 1 1 1", "3 1 6 0 1", "32 1 6 2 1 1",
                                      "3 1 7 0 1", "30 1 7 3 1 0", "3 1 8 0 1", "31 1 8 4 1 1", "3 1 9 0 1",
                                      "41 1 9 0 1", "34 1 10 5 1 0", "3 1 11 0 1"}));
    // Nothing is inserted into an empty condition that gets no probes.
    EXPECT_EQ(body_of("void f() { \"ZUB SKIP\"; for (;;) a(); \"ZUB ENDSKIP\"; }"),
              "\"ZUB SKIP\" ; for ( ; ; ) a ( ) ; \"ZUB ENDSKIP\" ; ");
}

TEST_F(Statements, ConstexprIfTakesTheDeclarationForm) {
    EXPECT_EQ(body_of("void f() { if constexpr (N > 1) a(); else if constexpr (M) b(); else c(); }"),
              "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if constexpr ( N > 1 ) ZUB_BLOCK_START  "
              "ZUB_DECL_COND_END(0) a ( ) ; ZUB_BLOCK_END else ZUB_BLOCK_START  ZUB_DECL_COND_START(1) "
              "if constexpr ( M ) ZUB_BLOCK_START  ZUB_DECL_COND_END(1) b ( ) ; ZUB_BLOCK_END else c ( ) ; "
              "ZUB_BLOCK_END ZUB_BLOCK_END ");
    EXPECT_EQ(inner_records(), (Lines{"20 1 0 0 1 N > 1", "3 1 1 0 1", "21 1 1 1 1 M", "3 1 2 0 1", "40 1 2 0 1",
                                      "3 1 3 0 1"}));
    // Without decision coverage the form leaves no probe behind.
    mode(false);
    EXPECT_EQ(body_of("void f() { if constexpr (N) a(); else b(); }"), "if constexpr ( N ) a ( ) ; else b ( ) ; ");
}

TEST_F(Statements, InitStatementsAreEchoed) {
    EXPECT_EQ(body_of("void f() { if (x = g(); x > 0) d(); if (int y = g(); y) e(); "
                      "switch (int z = x; z) { default: ; } }"),
              "if ( x = g ( ) ; ZUB_COND_START(0) x > 0 ZUB_COND_END(0) ) d ( ) ; if ( int y = g ( ) ; "
              "ZUB_COND_START(1) y ZUB_COND_END(1) ) e ( ) ; switch ( int z = x ; z ) { default :  ZUB_CASE_CURR1(0) "
              "; } ");
    EXPECT_EQ(inner_records(), (Lines{"20 1 1 0 1 x > 0", "3 1 2 0 1", "20 1 3 1 1 y", "3 1 4 0 1", "42 1 5 0 1 z",
                                      "15 1 5 0 1", "3 1 6 0 1"}));
    // In the declaration form of an if constexpr the start probes stand before the if.
    EXPECT_EQ(body_of("void f() { if constexpr (constexpr int n = N; n > 1) a(); }"),
              "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if constexpr ( constexpr int n = N ; n > 1 ) ZUB_BLOCK_START  "
              "ZUB_DECL_COND_END(0) a ( ) ; ZUB_BLOCK_END ZUB_BLOCK_END ");
    EXPECT_EQ(inner_records()[0], "20 1 1 0 1 n > 1");
}

TEST_F(Statements, NoConditionalOperatorProbesInsideIfConstexpr) {
    EXPECT_EQ(body_of("void f() { if constexpr (A ? B : C) x(); }"),
              "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if constexpr ( A ? B : C ) ZUB_BLOCK_START  "
              "ZUB_DECL_COND_END(0) x ( ) ; ZUB_BLOCK_END ZUB_BLOCK_END ");
    EXPECT_EQ(ctr_get_count_tf(), 1u);
}

TEST_F(Statements, AssignmentsUnderMulticondition) {
    mode(true, true);
    // A static initializer gets no probes; the token after a failed lambda
    // test is handled as any other ("=" here).
    EXPECT_EQ(body_of("void f() { static bool s = a && b; m[0](k) = a && b; }"),
              "static bool s = a && b ; m [ 0 ] ( k ) = ZUB_M_START ZUB_M_IND((a ),1) && ZUB_M_IND((b ),1)  "
              "ZUB_M_END(0); ");
}

TEST_F(Statements, AnObjectiveCLiteralDoesNotEndTheStatement) {
    // The const of the statement still holds after the "@".
    EXPECT_EQ(body_of("void f(void) { const id x = @(c ? 1 : 2); y = @(c ? 1 : 2); }", LANG_OBJC),
              "const id x = @ ( c ? 1 : 2 ) ; y = @ (  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 ) ; ");
}

TEST_F(Statements, IfConstevalHasNoConditionToMeasure) {
    EXPECT_EQ(body_of("void f() { if consteval { a(); } else { b(); } if ! consteval { c(); } }"),
              "if consteval { a ( ) ; } else { b ( ) ; } if ! consteval { c ( ) ; } ");
    EXPECT_EQ(inner_records(), (Lines{"3 1 1 0 1", "40 1 1 0 1", "3 1 2 0 1", "3 1 3 0 1"}));
}

// --- loops ------------------------------------------------------------------------

TEST_F(Statements, Loops) {
    EXPECT_EQ(body_of("void f() { while (x) x--; do x++; while (x < 3); for (i = 0; i < n; i++) g(i); "
                      "for (auto v : w) g(v); for (int i = 0; auto& v : w) g(v); }"),
              "while ( ZUB_COND_START(0) x ZUB_COND_END(0) ) x -- ; do x ++ ; while ( ZUB_COND_START(1) x < 3 "
              "ZUB_COND_END(1) ) ; for ( i = 0 ; ZUB_COND_START(2) i < n ZUB_COND_END(2) ; i ++ ) g ( i ) ; "
              "for ( auto v : w )  ZUB_LOOP_START(0) g ( v ) ;  ZUB_LOOP_END for ( int i = 0 ; auto & v : w )  "
              "ZUB_LOOP_START(1) g ( v ) ;  ZUB_LOOP_END ");
    EXPECT_EQ(inner_records(),
              (Lines{"22 1 0 0 1 x", "3 1 1 0 1", "41 1 1 0 1", "24 1 2 1 1 x < 3", "3 1 3 0 1", "23 1 5 2 1 i < n",
                     "3 1 6 0 1", "102 1 6 0 1 auto v : w", "3 1 7 0 1", "102 1 8 1 1 int i = 0 ; auto & v : w",
                     "3 1 9 0 1"}));
    // A conditional operator in the condition of a for is no range.
    EXPECT_EQ(body_of("void f() { for (; c ? a : b; ) ; }"),
              "for ( ; ZUB_COND_START(0)  ZUB_COND_OPER_START(1) c  ZUB_COND_OPER_END(1) ? a : b ZUB_COND_END(0) ; "
              ") ; ");
}

// The loops of an OpenMP or OpenACC loop directive keep their own tests: the
// innermost loop of the nest gets a loop probe, the outer ones of a
// collapse(n) nest nothing, so the nest stays as the directive needs it.
TEST_F(Statements, LoopDirectivesLeaveTheirLoopsAlone) {
    EXPECT_EQ(body_of("void f() {\n"
                      "#pragma omp parallel for collapse(2) reduction(+:loop)\n"
                      "for (i = 0; i < n; i++) for (j = 0; j < n; j++) a();\n"
                      "#pragma omp for\n"
                      "for (auto x : v) b();\n"
                      "for (i = 0; i < n; i++) c();\n"
                      "#pragma acc kernels loop tile(2, 2)\n"
                      "for (i = 0; i < n; i++) { for (j = 0; j < n; j++) d(); }\n"
                      "#pragma omp simd\n"
                      "for (i = 0; i < n; i++) e();\n"
                      "}"),
              "\n#pragma omp parallel for collapse(2) reduction(+:loop)\n"
              "for ( i = 0 ; i < n ; i ++ ) for ( j = 0 ; j < n ; j ++ )  ZUB_LOOP_START(0) a ( ) ;  ZUB_LOOP_END \n"
              "#pragma omp for\n"
              "for ( auto x : v )  ZUB_LOOP_START(1) b ( ) ;  ZUB_LOOP_END \n"
              "for ( i = 0 ; ZUB_COND_START(0) i < n ZUB_COND_END(0) ; i ++ ) c ( ) ; \n"
              "#pragma acc kernels loop tile(2, 2)\n"
              "for ( i = 0 ; i < n ; i ++ ) { for ( j = 0 ; j < n ; j ++ )  ZUB_LOOP_START(2) d ( ) ;  ZUB_LOOP_END } \n"
              "#pragma omp simd\n"
              "for ( i = 0 ; i < n ; i ++ )  ZUB_LOOP_START(3) e ( ) ;  ZUB_LOOP_END \n");
    EXPECT_EQ(inner_records()[0], "102 3 4 0 2 j = 0 ; j < n ; j ++");
    // Directives without a loop of their own change nothing.
    for (const char* line : {"#pragma omp declare simd", "#pragma omp cancel for", "#pragma omp parallel shared( fork)",
                             "#pragma omp ordered simd", "#pragma GCC unroll 4", "#pragma acc parallel"}) {
        EXPECT_EQ(body_of(std::string("void f() {\n") + line + "\nfor (i = 0; i < n; i++) c();\n}"),
                  std::string("\n") + line + "\nfor ( i = 0 ; ZUB_COND_START(0) i < n ZUB_COND_END(0) ; i ++ ) c ( ) ; \n");
    }
}

// Built with OpenMP by both compilers, and run on one thread (the test
// run-time's counters are not atomic).
TEST_F(Statements, LoopDirectivesCompileWithOpenMP) {
    testutil::ScopedEnv one_thread(std::map<std::string, std::optional<std::string>>{{"OMP_NUM_THREADS", "1"}});
    const char* program =
        "int f(int n) {\n"
        "  int s = 0;\n"
        "#pragma omp parallel for collapse(2) reduction(+:s)\n"
        "  for (int i = 0; i < n; i++) for (int j = 0; j < n; j++) s += i * j;\n"
        "#pragma omp simd\n"
        "  for (int i = 0; i < n; i++) s++;\n"
        "#pragma omp parallel for\n"
        "  for (int i = 0; i < n; ++i) { if (i > 2) s--; }\n"
        "  return s;\n"
        "}\n"
        "int main(void) { return f(4) != 39; }\n";
    for (const char* compiler : {"gcc", "clang"}) {
        walk(program, LANG_C);
        testutil::RtFile counts;
        ASSERT_TRUE(build_and_run(compiler, "omp.c", "/src/omp", &counts, {"-fopenmp"})) << compiler;
        EXPECT_EQ(counts.j, (Counts{16, 4, 4, 1, 1})) << compiler;
        EXPECT_EQ(counts.tf, (Counts{1, 3})) << compiler;
    }
}

TEST_F(Statements, ForEachOfTheMicrosoftDialect) {
    config("DIALECT_CXX=MICROSOFT");
    EXPECT_EQ(body_of("void f() { for each (auto v in w) g(v); }"),
              "for each ( auto v in w )  ZUB_LOOP_START(0) g ( v ) ;  ZUB_LOOP_END ");
    EXPECT_EQ(inner_records()[0], "103 1 0 0 1 auto v in w");
}

// --- try blocks -----------------------------------------------------------------

TEST_F(Statements, TryBlocksAndHandlers) {
    EXPECT_EQ(body_of("void f() { try { h(); } catch (int e) { k(); } catch (...) { } }"),
              "try  ZUB_TRY_START(0) { h ( ) ; }  ZUB_TRY_END catch ( int e )  ZUB_CATCH_START(1, 0) { k ( ) ; }  "
              "ZUB_CATCH_END catch ( ... )  ZUB_CATCH_START(2, 0) { }  ZUB_CATCH_END ");
    EXPECT_EQ(inner_records(), (Lines{"60 1 0 0 1", "3 1 1 0 1", "63 1 1 1 1 int e", "3 1 2 0 1", "63 1 2 2 1 ...",
                                      "3 1 3 0 1"}));
    EXPECT_EQ(g_anal.body.try_count, 0);
    // Structured exception handling: __try with __except and __finally.
    config("DIALECT_CXX=MICROSOFT");
    mode(true, false, true);
    EXPECT_EQ(body_of("void f() { __try { h(); } __except (filter()) { } __try { } __finally { } }"),
              "__try  ZUB_TRY_START(0) { h ( ) ; }  ZUB_TRY_END __except ( filter ( ) )  ZUB_CATCH_START(1, 0) { }  "
              "ZUB_CATCH_END __try  ZUB_TRY_START(2) { }  ZUB_TRY_END __finally  ZUB_CATCH_START(3, 0) { }  "
              "ZUB_CATCH_END ");
    EXPECT_EQ(inner_records(), (Lines{"61 1 0 0 1", "3 1 1 0 1", "64 1 1 1 1 filter ( )", "3 1 2 0 1", "61 1 2 2 1",
                                      "3 1 3 0 1", "65 1 3 3 1", "3 1 4 0 1"}));
}

// --- nested bodies ------------------------------------------------------------------

TEST_F(Statements, Lambdas) {
    EXPECT_EQ(body_of("void f() { auto g = [&](int v) { return v; }; }"),
              "auto g = [ & ] ( int v ) {  ZUB_LAMBDA_START(0)  ZUB_STMT_RETURN(\"f\", 1, 0) return v ;  "
              "ZUB_STMT_END }  ZUB_LAMBDA_END_NR ; ");
    EXPECT_EQ(inner_records(), (Lines{"4 1 0 0 1 lambda-[]()", "13 1 1 1 2 v", "6 1 1 0 1"}));

    // Its end reached, with the trailing parts of a lambda head; inside a call.
    EXPECT_EQ(body_of("void f() { k = [x]() mutable noexcept -> int { x++; }; sort(b, [](int l) { g(l); }); }"),
              "k = [ x ] ( ) mutable noexcept -> int {  ZUB_LAMBDA_START(0) x ++ ; }  ZUB_LAMBDA_END(1) ; "
              "sort ( b , [ ] ( int l ) {  ZUB_LAMBDA_START(2) g ( l ) ; }  ZUB_LAMBDA_END(3) ) ; ");
    EXPECT_EQ(inner_records(), (Lines{"4 1 0 0 1 lambda-[]()", "5 1 1 1 1", "4 1 2 2 1 lambda-[]()", "5 1 3 3 1"}));
}

TEST_F(Statements, NestedBodiesCopiedWithoutProbes) {
    const char* copied[] = {
        // one level deep only
        "auto l = [ ] { auto m = [ ] { return 1 ; } ; } ;",
        // where a constant expression may use it
        "constexpr auto t = [ ] { return 2 ; } ( ) ;",
        // inside a return operand
        "return [ ] ( int v ) { return v ; } ( 1 ) ;",
    };
    for (const char* text : copied) {
        std::string out = body_of(std::string("void f() { ") + text + " }");
        size_t probes = 0;
        for (size_t at = out.find("ZUB_"); at != std::string::npos; at = out.find("ZUB_", at + 1)) ++probes;
        EXPECT_EQ(probes, std::string(text).find("auto l") == 0 ? 2u : text[0] == 'r' ? 2u : 0u) << out;
    }
    EXPECT_EQ(body_of("void f() { auto l = [] { auto m = [] { return 1; }; }; }"),
              "auto l = [ ] {  ZUB_LAMBDA_START(0) auto m = [ ] { return 1 ; } ; }  ZUB_LAMBDA_END(1) ; ");
    // inside a switch expression and a for header
    EXPECT_EQ(body_of("void f() { switch ([] { return 1; }()) { default: ; } for (auto g = [] { return 1; }; g(); ) ; }"),
              "switch ( [ ] { return 1 ; } ( ) ) { default :  ZUB_CASE_CURR1(0) ; } for ( auto g = [ ] { return 1 ; } "
              "; ZUB_COND_START(0) g ( ) ZUB_COND_END(0) ; ) ; ");
}

TEST_F(Statements, BracketsThatOpenNoLambda) {
    EXPECT_EQ(body_of("void f() { a[i](x); v = new T[n] {1, 2}; auto [a, b]{p}; auto& [c, d]{q}; "
                      "[[likely]] { g(); } if (x) [[unlikely]] { h(); } }"),
              "a [ i ] ( x ) ; v = new T [ n ] { 1 , 2 } ; auto [ a , b ] { p } ; auto & [ c , d ] { q } ; "
              "[[ likely ]] { g ( ) ; } if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) [[ unlikely ]] { h ( ) ; } ");
    EXPECT_EQ(g_anal.body.bracket_depth, 0);
    // An attribute inside a declaration leaves the assignments after it analysed.
    mode(true, true);
    EXPECT_EQ(body_of("void f() { int x [[maybe_unused]] = 1; ok = a && b; }"),
              "int x [[ maybe_unused ]] = 1 ; ok = ZUB_M_START ZUB_M_IND((a ),1) && ZUB_M_IND((b ),1)  ZUB_M_END(0); ");
}

// --- skip strings ------------------------------------------------------------------

TEST_F(Statements, SkipStrings) {
    EXPECT_EQ(body_of("void f() { a(); \"ZUB SKIP\"; if (x) return; \"ZUB ENDSKIP\"; if (y) b(); }"),
              "a ( ) ; \"ZUB SKIP\" ; if ( x ) return ; \"ZUB ENDSKIP\" ; if ( ZUB_COND_START(0) y ZUB_COND_END(0) ) "
              "b ( ) ; ");
    // The two string statements and the statements between them do not count.
    EXPECT_EQ(inner_records(), (Lines{"20 1 1 0 1 y", "3 1 2 0 1"}));
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_EQ(messages_of("void f() { \"ZUB ENDSKIP\"; g(\"ZUB SKIP\"); x = \"ZUB SKIP\" \"a\"; }"),
              "ZUB++ warning 19: Mismatched \"ZUB ENDSKIP\" in file src.c at line 1\n"
              "ZUB++ warning 11: Misplaced string \"ZUB SKIP\" in file src.c at line 1\n"
              "ZUB++ warning 11: Misplaced string \"ZUB SKIP\" in file src.c at line 1\n");
}

TEST_F(Statements, EndProbesFollowTheirStart) {
    // A skip region that opens inside a construct leaves its end probe in place.
    EXPECT_EQ(body_of("void f() { for (auto v : w) { \"ZUB SKIP\"; g(); } try { \"ZUB ENDSKIP\"; } "
                      "catch (...) { \"ZUB SKIP\"; } \"ZUB ENDSKIP\"; }"),
              "for ( auto v : w )  ZUB_LOOP_START(0) { \"ZUB SKIP\" ; g ( ) ; }  ZUB_LOOP_END try { \"ZUB ENDSKIP\" "
              "; } catch ( ... )  ZUB_CATCH_START(1, 0) { \"ZUB SKIP\" ; }  ZUB_CATCH_END \"ZUB ENDSKIP\" ; ");
    EXPECT_EQ(body_of("void f() { auto l = [] { \"ZUB SKIP\"; }; \"ZUB ENDSKIP\"; \"ZUB SKIP\"; "
                      "if constexpr (N) { \"ZUB ENDSKIP\"; a(); } }"),
              "auto l = [ ] {  ZUB_LAMBDA_START(0) \"ZUB SKIP\" ; }  ZUB_LAMBDA_END(1) ; \"ZUB ENDSKIP\" ; "
              "\"ZUB SKIP\" ; if constexpr ( N ) { \"ZUB ENDSKIP\" ; a ( ) ; } ");
}

// A pragma line of the tool may stand between any two tokens of a body: the
// statement around it goes on as if it were not there.
TEST_F(Statements, PragmaLinesLeaveTheStatementAsItWas) {
    EXPECT_EQ(instrument("int f(int c) { switch (c) { case 1: a(); break;\n#pragma ZUB annotation one\ncase 2: b(); }\n"
                         "const int x =\n#pragma ZUB annotation two\nc ? 1 : 2;\n"
                         "return x;\n#pragma ZUB annotation three\n}",
                         LANG_CXX),
              // no fall-through after the break; the const still holds; the end stays unreachable
              "int f ( int c ) { ZUB_FSTART(\"f\", 0) switch ( c ) { case 1 :  ZUB_CASE_CURR1(0) a ( ) ;  "
              "ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END \n\ncase 2 :  ZUB_CASE_CURR1(2) ZUB_BLOCK_START b ( ) ; "
              "ZUB_BLOCK_END  ZUB_MISSING_DEFAULT(3) } \nconst int x = \n\nc ? 1 : 2 ; \n ZUB_STMT_RETURN(\"f\", 4, 0) "
              "return x ;  ZUB_STMT_END \n\n}  ZUB_FEND_NR \n");
}

// The operand of a jump, a for header and a switch expression are read by
// the statement, not by the body loop: a pragma line of the tool there is
// handled as standing within the statement (it was echoed as it was, joined
// the jump's record text, and no annotation was recorded).
TEST_F(Statements, PragmaLinesWithinAJumpOrAHeader) {
    const std::string text =
        "int f(int c) { for (int i = 0\n#pragma ZUB annotation header\n; i < c; ++i) if (i) break\n"
        "#pragma ZUB annotation jump\n;\nswitch (c\n#pragma ZUB annotation switch\n) { default: ; }\n"
        "return\n#pragma ZUB count total\nc + 1; }";
    EXPECT_EQ(body_of(text),
              "for ( int i = 0 \n\n; ZUB_COND_START(0) i < c ZUB_COND_END(0) ; ++ i ) if ( ZUB_COND_START(1) i "
              "ZUB_COND_END(1) )  ZUB_STMT_JUMP(0) break \n\n;  ZUB_STMT_END \nswitch ( c \n\n) { default :  "
              "ZUB_CASE_CURR1(1) ; } \n ZUB_STMT_RETURN(\"f\", 2, 0) return \n\nc + 1 ;  ZUB_STMT_END ");
    EXPECT_EQ(inner_records(), (Lines{"56 2 0 0 1 header", "23 3 2 0 1 i < c", "20 3 2 1 2 i", "56 4 2 0 3 jump",
                                      "12 5 3 0 3", "3 5 3 0 2", "3 5 3 0 1", "56 7 3 0 1 switch", "42 8 3 0 1 c",
                                      "15 8 3 1 1", "3 8 4 0 1", "13 11 5 2 1 c + 1"}));
    // A counter may not stand within a return.
    EXPECT_EQ(messages_of(text),
              "ZUB++ warning 3: Bad or misplaced ZUB++ pragma \"#pragma ZUB count total\" in file src.c at line 10\n");
}

// Each line of an instrumented text, its probes taken out.
Lines source_lines(const std::string& text) {
    static const std::regex probe(R"(ZUB_M_IND\(\(|\),[0-9]+\)|ZUB_[A-Z0-9_]+(\([^()]*\))?)");
    static const std::regex blanks(" +");
    Lines lines;
    std::istringstream in(std::regex_replace(text, probe, ""));
    for (std::string line; std::getline(in, line);) {
        line = std::regex_replace(line, blanks, " ");
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A decision over several lines keeps every token on its line, in every
// mode: the look ahead that classifies a condition and the condition tree
// read without echo put every token on the decision's last line.
TEST_F(Statements, DecisionsOverSeveralLinesKeepTheirLines) {
    const Lines source = {"int f ( int a , int b , int c ) {",
                          "if ( a",
                          "&& ( b",
                          "|| ! c )",
                          ")",
                          "return 1 ;",
                          "else if ( b ||",
                          "c ) return 2 ;",
                          "for ( int i = 0 ; i < a",
                          "&& b ; ++ i )",
                          "c ++ ;",
                          "do c -- ;",
                          "while ( c > 0 &&",
                          "b ) ;",
                          "bool x = a",
                          "&& b",
                          "|| c ;",
                          "return x ? 3",
                          ": 4 ;",
                          "}"};
    std::string text;
    for (const std::string& line : source) text += line + "\n";
    for (bool multicondition : {false, true}) {
        mode(true, multicondition);
        Lines lines = source_lines(instrument(text, LANG_CXX));
        lines.resize(source.size());
        EXPECT_EQ(lines, source) << "multicondition " << multicondition;
        anal_reset_for_file();
    }
    // The records still carry the line of the token that ends the decision.
    Lines decisions;
    for (const std::string& record : records())
        if (record.starts_with("7") && record[1] >= '0' && record[1] <= '4') decisions.push_back(record);
    EXPECT_EQ(decisions, (Lines{"70 5 0 0 1 a && ( b || ! c )", "71 8 1 0 1 b || c", "73 10 4 0 1 i < a && b",
                                "74 14 6 0 1 c > 0 && b"}));
}

// A directive line met while a decision is read (looked through before the
// statement goes out, or read ahead as a tree) stays between the tokens it
// stood between, and the lines after it stay in step.
TEST_F(Statements, ADirectiveInsideADecisionKeepsTheLinesAfterIt) {
    const std::string text = "void f ( int a , int b ) {\nif ( a\n&&\n#pragma x\nb\n)\ng ( ) ;\nh ( ) ;\n}\n";
    for (bool multicondition : {false, true}) {
        mode(true, multicondition);
        Lines lines = source_lines(instrument(text));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 8),
                  (Lines{"if ( a", "&&", "#pragma x", "b", ")", "g ( ) ;", "h ( ) ;"}))
            << multicondition;
        anal_reset_for_file();
    }
}

// Tokens glued to the next (lex_token_glued) keep their run through the
// decision's tokens, the conditions of -i m, a template argument list and
// the ternary's probes: each goes out without its blank where the next
// token follows it, and a probe between two keeps the blank.
TEST_F(Statements, GluedTokensGoOutAsTheyCameInEveryMode) {
    const char* function = "void f(){ if (a && 7a.b::c) g(); while (x ? 1:::y) h(); z = v<1:::w>(q)=>>=r; }";
    struct Case {
        bool multicondition;
        const char* body;
    } const cases[] = {
        {false, "if ( ZUB_COND_START(0) a && 7a.b::c ZUB_COND_END(0) ) g ( ) ; while ( ZUB_COND_START(1)  "
                "ZUB_COND_OPER_START(2) x  ZUB_COND_OPER_END(2) ? 1 :::y ZUB_COND_END(1) ) h ( ) ; "
                "z = v < 1 :::w>(q)=>>=r; "},
        {true, "if ( ZUB_M_START ZUB_M_IND((a ),1) && ZUB_M_IND((7a.b::c ),1)  ZUB_M_END(0)) g ( ) ; while ( "
               "ZUB_COND_START(0)  ZUB_COND_OPER_START(1) x  ZUB_COND_OPER_END(1) ? 1 :::y ZUB_COND_END(0) ) h ( ) ; "
               "z = v < 1 :::w>(q)=>>=r; "},
    };
    for (const Case& c : cases) {
        mode(true, c.multicondition);
        EXPECT_EQ(body_of(function), c.body) << c.multicondition;
        anal_reset_for_file();
    }
}

// --- other words ----------------------------------------------------------------------

TEST_F(Statements, LocalTypesEnumsAndAssembler) {
    EXPECT_EQ(body_of("void f() { struct S { int g() { return 1; } } s; typedef struct { int a; } T; "
                      "enum E { A, B }; enum class F : int { C } e = F::C; asm volatile (\"nop\" ::: \"memory\"); "
                      "if (x) y(); }"),
              "struct S { int g ( ) { return 1 ; } } s ; typedef struct { int a ; } T ; enum E { A , B } ; "
              "enum class F : int { C } e = F::C ; asm volatile ( \"nop\" ::: \"memory\" ) ; if ( ZUB_COND_START(0) "
              "x ZUB_COND_END(0) ) y ( ) ; ");
    EXPECT_EQ(inner_records(), (Lines{"20 1 7 0 1 x", "3 1 8 0 1"}));
}

TEST_F(Statements, ArgumentsOfSkipParameterListAreCopied) {
    config("SKIP_PARAMETER_LIST=LOG");
    EXPECT_EQ(body_of("void f() { LOG([] { return 1; }); g([] { return 1; }); }"),
              "LOG ( [ ] { return 1 ; }) ; g ( [ ] {  ZUB_LAMBDA_START(0)  ZUB_STMT_RETURN(\"f\", 1, 0) return 1 ;  "
              "ZUB_STMT_END }  ZUB_LAMBDA_END_NR ) ; ");
    EXPECT_EQ(body_of("void f() { LOG(a ? b : c); g(a ? b : c); if (LOG(a ? b : c)) ; }"),
              "LOG ( a ? b : c ) ; g (  ZUB_COND_OPER_START(0) a  ZUB_COND_OPER_END(0) ? b : c ) ; if ( "
              "ZUB_COND_START(1) LOG ( a ? b : c ) ZUB_COND_END(1) ) ; ");
}

TEST_F(Statements, ConditionalOperators) {
    EXPECT_EQ(body_of("int f(int c) { int z = c ? (d ? 1 : 2) : 3; int a[] = { c ? 1 : 2, 3 }; z = c ?: d; "
                      "return c ? a : b; }"),
              "int z =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? (  ZUB_COND_OPER_START(1) d  "
              "ZUB_COND_OPER_END(1) ? 1 : 2 ) : 3 ; int a [ ] = {  ZUB_COND_OPER_START(2) c  ZUB_COND_OPER_END(2) ? 1 "
              ": 2 , 3 } ; z = c ? : d ;  ZUB_STMT_RETURN(\"f\", 0, 0) return  ZUB_COND_OPER_START(3) c  "
              "ZUB_COND_OPER_END(3) ? a : b ;  ZUB_STMT_END ");
    // The operand text of the return holds no probe.
    EXPECT_EQ(inner_records(),
              (Lines{"25 1 0 0 1 c", "25 1 0 1 1 d", "25 1 1 2 1 c", "25 1 3 3 1 c", "13 1 4 0 1 c ? a : b"}));

    // In a const statement: message 37 and no probe, unless CONST_INSTR is ON;
    // in a static one: neither probe nor message.
    const char* text = "void f(int c) { const int x = c ? 1 : 2; static int y = c ? 1 : 2; }";
    EXPECT_EQ(body_of(text), "const int x = c ? 1 : 2 ; static int y = c ? 1 : 2 ; ");
    EXPECT_EQ(messages_of(text),
              "ZUB++ warning 37: Decision not instrumented (because of 'const') in file src.c at line 1\n");
    config("CONST_INSTR=ON");
    EXPECT_EQ(body_of(text), "const int x =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? 1 : 2 ; "
                             "static int y = c ? 1 : 2 ; ");
    EXPECT_EQ(messages_of(text), "");
    // Under multicondition coverage the const right side is echoed without
    // probes, with message 37 only when it splits into several conditions.
    config("CONST_INSTR=");
    mode(true, true);
    const char* split = "void f(int c) { const int x = c ? 1 : 2; static int y = c ? 1 : 2; const bool z = a && b; }";
    EXPECT_EQ(body_of(split), "const int x = c ? 1 : 2 ; static int y = c ? 1 : 2 ; const bool z = a && b ; ");
    EXPECT_EQ(messages_of(split),
              "ZUB++ warning 37: Decision not instrumented (because of 'const') in file src.c at line 1\n");
}

TEST_F(Statements, EndOfInputInsideAStatementIsASyntaxError) {
    for (const char* text : {"void f() { return (a", "void f() { x = c ? a ", "void f() { switch x", "void f() { if (a",
                             "void f() { x = [] { return 1; ", "void f() { case",
                             // and heads that are not followed by what they need
                             "void f() { if x; }", "void f() { while x; }", "void f() { for each (a in b) ; }",
                             "void f() { struct S ) }", "void f() { struct S { int a; ) }"}) {
        forked::Result r = forked::run([&] { walk(text, LANG_CXX); });
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_NE(r.err.find("ZUB++ error 26: Syntax error in file src.c at line 1 "), std::string::npos) << r.err;
    }
}

// --- counted by real programs ------------------------------------------------------

// A control-flow program, instrumented in the default mode, compiled with a
// real compiler and the test run-time and run: every decision's true and
// false counts and every jump-like counter are those of the run.
struct CountedProgram {
    const char* compiler;
    Language language;
    bool multicondition;  // -i m: the decisions have one condition each, so the counts stay
};

class StatementCounts : public BodyTest, public testing::WithParamInterface<CountedProgram> {
protected:
    // Instruments the C or the C++ program (as the parameter says), builds
    // it (C++ as C++20) and runs it.
    testing::AssertionResult run(const char* c_program, const char* cxx_program, testutil::RtFile* counts) {
        const CountedProgram& p = GetParam();
        bool c = p.language == LANG_C;
        mode(true, p.multicondition);
        walk(c ? c_program : cxx_program, p.language);
        return build_and_run(p.compiler, c ? "counted.c" : "counted.cpp", "/src/counted", counts,
                             c ? std::vector<std::string>{} : std::vector<std::string>{"-std=c++20"});
    }
    bool c_file() const { return GetParam().language == LANG_C; }
};

const char* const k_c_statements =
    "int classify(int v) {\n"
    "  if (v < 0) return -1;\n"
    "  else if (v == 0) return 0;\n"
    "  switch (v % 4) {\n"
    "  case 1: v += 10;\n"
    "  case 2: v += 20; break;\n"
    "  case 3: if (v > 10) break; v += 30;\n"
    "  }\n"
    "  return v;\n"
    "}\n"
    "int loops(int n) {\n"
    "  int s = 0, i = 0;\n"
    "  while (i < n) { i++; if (i % 2) continue; s += i; }\n"
    "  do { s--; } while (s > 100);\n"
    "  for (i = 0; i < n; i++) { if (i == 3) break; s += i; }\n"
    "  while (1) { if (s-- < 0) break; }\n"
    "again:\n"
    "  if (n-- > 0) goto again;\n"
    "  return s;\n"
    "}\n"
    "int main(void) {\n"
    "  int t = 0;\n"
    "  for (int k = -2; k < 9; k++) t += classify(k);\n"
    "  t += loops(5);\n"
    "  return t < 0 ? 1 : 0;\n"
    "}\n";

const char* const k_cxx_statements =
    "int sum_if(int n) {\n"
    "  int s = 0;\n"
    "  int v[] = {1, 2, 3, 4, 5, 6};\n"
    "  for (int x : v) { if (x > n) break; s += x; }\n"
    "  for (int i = 0; auto x : v) { i++; if (i > 4) continue; s += x * i; }\n"
    "  auto twice = [](int a) { if (a < 0) return -a; return 2 * a; };\n"
    "  s += twice(n) + twice(-4);\n"
    "  if (int r = s % 7; r > 3) s += r;\n"
    "  switch (int m = s % 3; m) { case 0: s++; [[fallthrough]]; case 1: s += 2; break; }\n"
    "  try { if (s > 40) throw s; s++; } catch (int e) { s -= e / 2; } catch (...) { }\n"
    "  if constexpr (sizeof(int) == 4) s += 1; else s += 2;\n"
    "  auto visit = [&s](int k) { while (k-- > 0) { if (k == 1) return; s++; } };\n"
    "  visit(3);\n"
    "  return s;\n"
    "}\n"
    "int main() {\n"
    "  int t = 0;\n"
    "  for (int k = 0; k < 4; k++) t += sum_if(k);\n"
    "  return t < 0 ? 1 : 0;\n"
    "}\n";

TEST_P(StatementCounts, EveryDecisionAndJumpCountsItsRun) {
    testutil::RtFile counts;
    ASSERT_TRUE(run(k_c_statements, k_cxx_statements, &counts));
    if (c_file()) {
        // classify: v < 0, v == 0, v > 10; loops: while, if, do-while, for, if, while (1), if, the goto's if;
        // main's for and ?:
        EXPECT_EQ(counts.tf, (Counts{2, 9, 1, 8, 0, 2, 5, 1, 3, 2, 0, 1, 4, 0, 1, 3, 10, 0, 1, 9, 5, 1, 11, 1, 0, 1}));
        // returns -1 and 0, case 1, case 2 (also reached by falling through), its break, case 3, the break in
        // an if, the missing default, return v; continue, two breaks, goto, return s; main's return
        EXPECT_EQ(counts.j, (Counts{2, 1, 2, 4, 4, 2, 0, 2, 8, 3, 1, 1, 5, 1, 1}));
        EXPECT_EQ(counts.f, (Counts{11, 1, 1}));
    } else {
        // x > n, i > 4, a < 0, r > 3, s > 40, if constexpr, k-- > 0, k == 1, k < 4, t < 0 ?
        EXPECT_EQ(counts.tf, (Counts{4, 6, 8, 16, 4, 4, 3, 1, 3, 1, 4, 0, 8, 0, 4, 4, 4, 1, 0, 1}));
        // range-for, break, range-for with init, continue, lambda, its two returns, case 0, case 1 (reached
        // by falling through too), break, missing default, try, throw, two handlers, lambda, its return, its
        // end (never reached), return s, main's return
        EXPECT_EQ(counts.j, (Counts{10, 4, 24, 8, 8, 4, 4, 0, 2, 2, 2, 4, 3, 3, 0, 4, 4, 0, 4, 1}));
        EXPECT_EQ(counts.f, (Counts{4, 1}));
    }
}

const char* const k_cxx_declarations =
    "int next(int& i) { return i < 3 ? ++i : 0; }\n"
    "int main() {\n"
    "  int i = 0, s = 0;\n"
    "  while (int c = next(i)) s += c;\n"
    "  if (int r = s - 6) s = r; else s = 2;\n"
    "  for (;;) { if (++s > 4) break; }\n"
    "  for (int k = 0; int m = 3 - k; k++) s += m;\n"
    "  do s--; while (s > 10);\n"
    "  return s == 10 ? 0 : 1;\n"
    "}\n";

const char* const k_c_generic =
    "int f(double d, int i) {\n"
    "  int s = _Generic(d, int: 1, default: 2) + _Generic(i, int: 10, default: 20);\n"
    "  switch (s) { default: break; case 12: return 0; }\n"
    "  return 1;\n"
    "}\n"
    "int main(void) { return f(1.0, 1); }\n";

// Declaration conditions, constant conditions and a _Generic selection whose
// default is no label.
TEST_P(StatementCounts, DeclarationsConstantsAndSelectionsCountTheirRun) {
    testutil::RtFile counts;
    ASSERT_TRUE(run(k_c_generic, k_cxx_declarations, &counts));
    if (c_file()) {
        // default, its break, case 12, its return, return 1, main's return
        EXPECT_EQ(counts.j, (Counts{0, 0, 1, 1, 0, 1}));
        EXPECT_EQ(counts.tf, Counts{});
    } else {
        // i < 3 ?, if (int r = ...), for (;;), ++s > 4, do-while, s == 10 ?
        EXPECT_EQ(counts.tf, (Counts{3, 1, 0, 1, 3, 0, 1, 2, 0, 1, 1, 0}));
        // next's return, the while loop of a declaration, break, the for loop of a declaration, main's return
        EXPECT_EQ(counts.j, (Counts{4, 3, 1, 3, 1}));
    }
}

const char* const k_grade =
    "int grade(int v) {\n"
    "  if (v < 0) return 0;\n"
    "  else if (v < 3) return 1;\n"
    "  else if (!(v % 2) && (v > 5 || v == 4)) return 2;\n"
    "  else return 3;\n"
    "}\n";

const std::string k_c_chains = std::string(k_grade) +
                               "int main(void) {\n"
                               "  int s = 0;\n"
                               "  for (int k = -1; k < 8; k++) {\n"
                               "    s += grade(k);\n"
                               "    switch (k % 3) { case 0: s++; break; case 1: s += 2; }\n"
                               "  }\n"
                               "  return s > 0 ? 0 : 1;\n"
                               "}\n";

const std::string k_cxx_chains = "template <class... T> int both(T... v) {\n"
                                 "  if ((v && ...)) return 1;\n"
                                 "  return 0;\n"
                                 "}\n" +
                                 std::string(k_grade) +
                                 "int main() {\n"
                                 "  int s = 0;\n"
                                 "  for (int k = -1; k < 8; k++) {\n"
                                 "    s += grade(k) + both(k > 0, k < 5);\n"
                                 "    switch (int m = k % 3; m) { case 0: s++; break; case 1: s += 2; }\n"
                                 "  }\n"
                                 "  return s > 0 ? 0 : 1;\n"
                                 "}\n";

// An else-if chain whose last decision is a tree of !, && and ||, a fold
// expression as a condition, a switch (with an init-statement in C++) whose
// default is missing, for k from -1 to 7.
TEST_P(StatementCounts, ChainsTreesAndFoldsCountTheirRun) {
    testutil::RtFile counts;
    ASSERT_TRUE(run(k_c_chains.c_str(), k_cxx_chains.c_str(), &counts));
    // grade: v < 0, v < 3, the tree; main: the for, the ?:
    Counts grade_tf{1, 8, 3, 5, 2, 3};
    Counts main_tf{9, 1, 1, 0};
    // grade: its four returns (its end is not reached); main: case 0, break, case 1, the missing default, return
    Counts grade_j{1, 3, 2, 3};
    Counts main_j{3, 3, 3, 3, 1};
    Counts tf, j;
    if (!c_file()) {
        tf = {4, 5};  // the fold
        j = {4, 5};   // both's two returns
    }
    tf.insert(tf.end(), grade_tf.begin(), grade_tf.end());
    tf.insert(tf.end(), main_tf.begin(), main_tf.end());
    j.insert(j.end(), grade_j.begin(), grade_j.end());
    j.insert(j.end(), main_j.begin(), main_j.end());
    if (!GetParam().multicondition) {
        EXPECT_EQ(counts.tf, tf);
    }
    EXPECT_EQ(counts.j, j);
    EXPECT_EQ(counts.f, c_file() ? (Counts{9, 1}) : (Counts{9, 9, 1}));
}

INSTANTIATE_TEST_SUITE_P(Compilers, StatementCounts,
                         testing::Values(CountedProgram{"gcc", LANG_C, false}, CountedProgram{"clang", LANG_C, false},
                                         CountedProgram{"g++", LANG_CXX, false},
                                         CountedProgram{"clang++", LANG_CXX, false},
                                         CountedProgram{"gcc", LANG_C, true}, CountedProgram{"clang++", LANG_CXX, true}),
                         [](const testing::TestParamInfo<CountedProgram>& info) {
                             std::string name = info.param.compiler;
                             for (char& ch : name)
                                 if (ch == '+') ch = 'x';
                             return name + (info.param.multicondition ? "_multicondition" : "");
                         });

}  // namespace
