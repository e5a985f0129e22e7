// Multicondition analysis: the evaluation rows of a decision, its probes,
// its records and its condition counters; the limits and their messages.
#include <gtest/gtest.h>

#include "analysertest.h"
#include "function_probes.h"
#include "logical_operators.h"
#include "multicondition.h"

namespace {

using Lines = std::vector<std::string>;

class MulticonditionTest : public AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        mode("m");
        report_hooks().warning_level = [] { return "info"; };  // messages 37 and 38 are infos
    }

    void TearDown() override {
        report_hooks().warning_level = nullptr;
        AnalyserTest::TearDown();
    }

    // The decision of `kind` that follows the first token whose text is
    // `before`, analysed; the rest of the input echoed. The output, with
    // the messages written meanwhile in `messages`.
    std::string decision(const std::string& input, uint32_t kind = 20, const std::string& before = "(",
                         bool capture = true) {
        start(input);
        echo_through(before);
        if (capture) testing::internal::CaptureStderr();
        cond_analyse_decision(kind);
        if (capture) messages = testing::internal::GetCapturedStderr();
        echo_rest();
        return text();
    }

    std::string messages;
};

TEST_F(MulticonditionTest, TheWorkedExampleOfTwoConditions) {
    EXPECT_EQ(decision("if (a && b) x;"),
              "if ( ZUB_M_START ZUB_M_IND((a ),1) && ZUB_M_IND((b ),1)  ZUB_M_END(0)) x ; ");
    EXPECT_EQ(records(), (Lines{"78 0 0 0 0 2", "79 0 0 0 0 0,1", "70 1 0 0 1 a && b", "75 1 0 2 1 T && T",
                                "76 1 0 1 1 T && F", "76 1 0 0 1 F && _", "80 0 0 0 0 1,2", "81 0 0 0 0 0",
                                "77 1 0 0 1 a", "80 0 0 0 0 2", "81 0 0 0 0 1", "77 1 0 0 1 b"}));
    EXPECT_EQ(ctr_get_count_c(), 3u);
    EXPECT_TRUE(g_anal.has_multicondition);
    EXPECT_EQ(messages, "");
}

TEST_F(MulticonditionTest, OneConditionGetsTheDecisionProbes) {
    EXPECT_EQ(decision("if (a) x;"), "if ( ZUB_COND_START(0) a ZUB_COND_END(0) ) x ; ");
    EXPECT_EQ(records(), Lines{"20 1 0 0 1 a"});
    EXPECT_EQ(ctr_get_count_c(), 0u);
    EXPECT_EQ(decision("if (!(f(a, b && c))) x;"),
              "if ( ZUB_COND_START(0) ! ( f ( a , b && c ) ) ZUB_COND_END(0) ) x ; ");
    EXPECT_EQ(records(), Lines{"20 1 0 0 1 ! ( f ( a , b && c ) )"});
    // Without multicondition coverage every decision is one.
    mode("d");
    EXPECT_EQ(decision("while (a && (b || c)) x;", 22),
              "while ( ZUB_COND_START(0) a && ( b || c ) ZUB_COND_END(0) ) x ; ");
    EXPECT_EQ(records(), Lines{"22 1 0 0 1 a && ( b || c )"});
    EXPECT_EQ(decision("for (; a && b; ) x;", 23, ";"), "for ( ; ZUB_COND_START(0) a && b ZUB_COND_END(0) ; ) x ; ");
}

TEST_F(MulticonditionTest, TernariesInADecisionGetTheirProbes) {
    EXPECT_EQ(decision("if (a && (b ? c : d)) x;"),
              "if ( ZUB_M_START ZUB_M_IND((a ),1) && ( ZUB_M_IND(( ZUB_COND_OPER_START(0) b  ZUB_COND_OPER_END(0) ? c : d "
              "),1) )  ZUB_M_END(0)) x ; ");
    EXPECT_EQ(records().back(), "25 1 0 0 1 b");
    EXPECT_EQ(decision("if (a ? b : c) x;"),
              "if ( ZUB_COND_START(0)  ZUB_COND_OPER_START(1) a  ZUB_COND_OPER_END(1) ? b : c ZUB_COND_END(0) ) x ; ");
    // In a const statement the ternary keeps no probe.
    on_open([] { cond_set_const_context(1); });
    EXPECT_EQ(decision("const int x = a ? b : c;", 85, "="), "const int x = a ? b : c ; ");
}

TEST_F(MulticonditionTest, RowsOfAnOrInsideAnAnd) {
    EXPECT_EQ(decision("while ((a || b) && c) x;", 22),
              "while ( ZUB_M_START ( ZUB_M_IND((a ),3) || ZUB_M_IND((b ),1) ) && ZUB_M_IND((c ),1)  ZUB_M_END(0)) x ; ");
    EXPECT_EQ(records(), (Lines{"78 0 0 0 0 2,4", "79 0 0 0 0 0,1,3", "72 1 0 0 1 ( a || b ) && c",
                                "75 1 0 4 1 (T || _) && T", "75 1 0 2 1 (F || T) && T", "76 1 0 3 1 (T || _) && F",
                                "76 1 0 1 1 (F || T) && F", "76 1 0 0 1 (F || F) && _",  //
                                "80 0 0 0 0 3,4", "81 0 0 0 0 0,1,2", "77 1 0 0 1 a",    //
                                "80 0 0 0 0 1,2", "81 0 0 0 0 0", "77 1 0 0 1 b",        //
                                "80 0 0 0 0 2,4", "81 0 0 0 0 1,3", "77 1 0 0 1 c"}));
    EXPECT_EQ(ctr_get_count_c(), 5u);
}

TEST_F(MulticonditionTest, NotAndCastsInRowsAndConditions) {
    decision("if (!(a && b) || c) x;");
    Lines r = records();
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[7], "80 0 0 0 0 2,1,3");  // a: row 2 has a false outcome and comes first
    // A cast stays in the condition's text and the output, never in a row's text.
    EXPECT_EQ(decision("if ((bool)!(a || b) && (unsigned)c) x;"),
              "if ( ZUB_M_START ( bool ) ! ( ZUB_M_IND((a ),3) || ZUB_M_IND((b ),2) ) && "
              "ZUB_M_IND((( unsigned ) c ),1)  ZUB_M_END(0)) x ; ");
    r = records();
    EXPECT_EQ(r[2], "70 1 0 0 1 ( bool ) ! ( a || b ) && ( unsigned ) c");
    EXPECT_EQ(r[3], "75 1 0 1 1 !(F || F) && T");
    EXPECT_EQ(r.back(), "77 1 0 0 1 ( unsigned ) c");
}

TEST_F(MulticonditionTest, ForConditionsAndTheirSemicolon) {
    EXPECT_EQ(decision("for (i = 0; i < n && ok; i++) x;", 23, ";"),
              "for ( i = 0 ; ZUB_M_START ZUB_M_IND((i < n ),1) && ZUB_M_IND((ok ),1)  ZUB_M_END(0); i ++ ) x ; ");
    EXPECT_EQ(records()[2], "73 1 2 0 1 i < n && ok");
    EXPECT_EXIT(decision("for (; a && b) x;", 23, ";", false), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 26: Syntax error in file src.c at line 1 \n");
}

TEST_F(MulticonditionTest, RightSideOfAnAssignment) {
    EXPECT_EQ(decision("x = a && b;", 85, "="),
              "x = ZUB_M_START ZUB_M_IND((a ),1) && ZUB_M_IND((b ),1)  ZUB_M_END(0); ");
    Lines kinds;
    for (const std::string& line : records()) kinds.push_back(line.substr(0, 2));
    EXPECT_EQ(kinds, (Lines{"78", "79", "85", "75", "76", "76", "80", "81", "77", "80", "81", "77"}));
    // One condition: echoed, no probe, no record.
    EXPECT_EQ(decision("x = a + b;", 85, "="), "x = a + b ; ");
    EXPECT_EQ(decision("x = (a && b, c);", 85, "="), "x = ( a && b , c ) ; ");
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(ctr_get_count_c(), 0u);
    // Without multicondition coverage the tokens go out as they are.
    mode("d");
    EXPECT_EQ(decision("x = a && b;", 85, "="), "x = a && b ; ");
    EXPECT_TRUE(records().empty());
}

TEST_F(MulticonditionTest, DirectiveLinesInsideAStatementExpressionStayInPlace) {
    // Read with the decision's tokens, a directive line or a line marker goes
    // out between the tokens it stood between, so the later tokens keep their lines.
    struct Case {
        const char* input;
        uint32_t kind;
        const char* before;
        const char* output;
    };
    const Case cases[] = {
        {"r = ({ int t; {\n#pragma GCC diagnostic push\n int u;\n#pragma GCC diagnostic pop\n} t; });\nx;", 85, "=",
         "r = ({ int t ; { \n#pragma GCC diagnostic push\nint u ; \n#pragma GCC diagnostic pop\n} t ; }) ; \nx ; "},
        {"r = ({ int t;\n# 30 \"f.c\"\n t; });\nx;", 85, "=", "r = ({ int t ; \n# 30 \"f.c\"\nt ; }) ; \nx ; "},
        // A condition framed by a probe: no directive line inside the probe's
        // macro call. A statement expression is one operand, "({" and "})"
        // whole inside the probe. A pragma line between two of its tokens stays in its
        // place as a _Pragma operator (its line end before the probe); a
        // line marker and any other line go before the probe, and so does a
        // line before the condition's first token.
        {"if (a && ({ int t;\n#pragma GCC diagnostic push\n t; })) x;", 20, "(",
         "if ( ZUB_M_START ZUB_M_IND((a ),1) && \n\nZUB_M_IND((({ int t ; _Pragma(\"GCC diagnostic push\") t ; }) ),1)  "
         "ZUB_M_END(0)) x ; "},
        {"if (a && ({ int t;\n# 7 \"f.c\"\n#pragma GCC diagnostic ignored \"-Wx\"\n# 7 \"f.c\"\n t; })) x;", 20, "(",
         "if ( ZUB_M_START ZUB_M_IND((a ),1) && \n# 7 \"f.c\"\n\n# 7 \"f.c\"\n"
         "ZUB_M_IND((({ int t ; _Pragma(\"GCC diagnostic ignored \\\"-Wx\\\"\") t ; }) ),1)  ZUB_M_END(0)) x ; "},
        {"if (a && ({ t;\n#ident \"v\"\n t; })) x;", 20, "(",
         "if ( ZUB_M_START ZUB_M_IND((a ),1) && \n#ident \"v\"\nZUB_M_IND((({ t ; t ; }) ),1)  "
         "ZUB_M_END(0)) x ; "},
        {"x = a &&\n#pragma x\n b;", 85, "=",
         "x = ZUB_M_START ZUB_M_IND((a ),1) && \n#pragma x\nZUB_M_IND((b ),1)  ZUB_M_END(0); "},
        // A pragma line spliced over lines, with a backslash and quotes in it:
        // one operator that says the same; its line ends go before the probe.
        {"x = a && ({ t;\n  %:  pragma  message(\"a\\\\b\") \\\n  x\n t; });", 85, "=",
         "x = ZUB_M_START ZUB_M_IND((a ),1) && \n\n\nZUB_M_IND((({ t ; _Pragma(\"message(\\\"a\\\\\\\\b\\\")   x\") "
         "t ; }) ),1)  ZUB_M_END(0); "},
    };
    for (const Case& c : cases) EXPECT_EQ(decision(c.input, c.kind, c.before), c.output) << c.input;
}

// A name joined across a line end or a line marker (gcc -E writes one
// between the parts of a name that a system header's macro writes): what
// stood between its parts goes before the probe that frames its condition,
// not after the first token echoed.
TEST_F(MulticonditionTest, WhatPartsANameGoesBeforeItsProbe) {
    EXPECT_EQ(decision("if (a && W\n::ok()) x;"),
              "if ( ZUB_M_START ZUB_M_IND((a ),1) && \nZUB_M_IND((W::ok ( ) ),1)  ZUB_M_END(0)) x ; ");
    EXPECT_EQ(decision("if (a && W\n# 7 \"x.cpp\" 3 4\n::ok()\n# 7 \"x.cpp\"\n) x;"),
              "if ( ZUB_M_START ZUB_M_IND((a ),1) && \n# 7 \"x.cpp\" 3 4\nZUB_M_IND((W::ok ( ) ),1) \n# 7 \"x.cpp\"\n"
              " ZUB_M_END(0)) x ; ");
}

TEST_F(MulticonditionTest, ConstStatementsAreEchoedWithMessage37) {
    on_open([] { cond_set_const_context(1); });
    EXPECT_EQ(decision("const bool x = a && b;", 85, "="), "const bool x = a && b ; ");
    EXPECT_EQ(cond_set_const_context(0), 1u);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(messages,
              "ZUB++ warning 37: Decision not instrumented (because of 'const') in file src.c at line 1\n");
}

TEST_F(MulticonditionTest, SplitsThatWerePreventedGiveMessage38) {
    EXPECT_EQ(decision("if ((a && b) == c) x;"), "if ( ZUB_COND_START(0) ( a && b ) == c ZUB_COND_END(0) ) x ; ");
    EXPECT_EQ(messages, "ZUB++ warning 38: Cannot instrument in file src.c at line 1 \n");
    EXPECT_EQ(records(), Lines{"20 1 0 0 1 ( a && b ) == c"});
    decision("if (f(a && b)) x;");
    EXPECT_EQ(messages, "ZUB++ warning 38: Cannot instrument in file src.c at line 1 \n");
    // Nothing was prevented: no message.
    decision("if (f(a, b && c)) x;");
    EXPECT_EQ(messages, "");
    decision("if ((args && ...)) x;");
    EXPECT_EQ(messages, "");
}

TEST_F(MulticonditionTest, RowLimit) {
    auto ors = [](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += (i ? " || c" : "c") + std::to_string(i);
        return d;
    };
    auto ands = [](int terms) {
        std::string d;
        for (int i = 0; i < terms; ++i) d += std::string(i ? " && " : "") + "(a" + std::to_string(i) + " || b" + std::to_string(i) + ")";
        return d;
    };
    struct Case {
        std::string condition;
        uint32_t rows;  // 0: reduced to a decision
    };
    for (const Case& c : {Case{ors(9), 10}, Case{ands(2), 7}, Case{ands(7), 255}, Case{ors(499), 500},
                          Case{ands(8), 0}, Case{ors(500), 0}}) {
        std::string out = decision("if (" + c.condition + ") x;");
        EXPECT_EQ(ctr_get_count_c(), c.rows) << c.condition.substr(0, 40);
        if (c.rows) {
            EXPECT_EQ(messages, "");
            EXPECT_NE(out.find("ZUB_M_END(0)"), std::string::npos);
        } else {
            EXPECT_EQ(messages,
                      "ZUB++ warning 28: Too complex code, reduced to decision coverage in file src.c at line 1\n");
            EXPECT_EQ(out.find("ZUB_M_"), std::string::npos);
        }
    }
}

TEST_F(MulticonditionTest, SkipRegionsTakeCountersButWriteNothing) {
    on_open([] { skip_depth_enter(); });
    EXPECT_EQ(decision("if (a && b) x;"), "if ( a && b ) x ; ");
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(ctr_get_count_c(), 3u);
    EXPECT_FALSE(g_anal.has_multicondition);
    // Its rows left no numbers for the next row records.
    EXPECT_EQ(symfile_state().pending_numbers, "");
}

// 100,000 conditions reduce to one decision; deep nesting keeps its rows.
TEST_F(MulticonditionTest, LongAndDeepDecisions) {
    std::string terms;
    for (int i = 0; i < 100000; ++i) terms += (i ? " || c" : "c") + std::to_string(i);
    std::string out = decision("if (" + terms + ") x;");
    EXPECT_EQ(out, "if ( ZUB_COND_START(0) " + terms + " ZUB_COND_END(0) ) x ; ");
    EXPECT_EQ(ctr_get_count_c(), 0u);
    std::string deep = std::string(100000, '(') + "a || b" + std::string(100000, ')');
    decision("if (" + deep + " && " + std::string(100000, '!') + "c) x;");
    EXPECT_EQ(ctr_get_count_c(), 5u);
    EXPECT_EQ(records()[1], "79 0 0 0 0 0,1,3");
}

// --- A user's "&&" and "||" -----------------------------------------------------

// A text and whether the property a test asks about holds for it.
struct TextCase {
    const char* text;
    bool holds;
};

class UserLogicalOperatorTest : public MulticonditionTest {
protected:
    void SetUp() override {
        MulticonditionTest::SetUp();
        on_open([this] { logical_operators_note_file(dir.file("in.i")); });
    }
};

TEST(LogicalOperatorScan, DeclarationsAndImportsInThePreprocessedText) {
    const TextCase cases[] = {
        {"bool operator&&(F, F);", true},
        {"F operator || (F, F);", true},
        {"auto operator\n# 12 \"f.h\" 3\n  &&(F, F) -> F;", true},  // a line marker between the two
        {"bool operator/* kept by -C */and(F, F);", true},
        {"bool operator or(F, F);", true},
        {"x.operator&&(y);", true},
        {"operator&&", true},
        {"import std;", true},
        {"export import <vector>;\n", true},
        {"import :part;", true},
        {"bool operator&(F, F); F& operator&=(F);", false},
        {"F operator and_eq(F); F operator or_eq(F); F operator|(F);", false},
        {"my_operator && b; operators || c; operator_and;", false},
        {"important && x; import_y || z; reimport x;", false},
        {"int import = 1; import;", false},
        {"", false},
    };
    for (const TextCase& c : cases) EXPECT_EQ(text_declares_logical_operator(c.text), c.holds) << c.text;
}

TEST_F(UserLogicalOperatorTest, DecisionsThatMayReachTheOperatorAreOne) {
    // The operator is declared after the decision (a template's use).
    EXPECT_EQ(decision("if (a && b) x; bool operator&&(F, F);"),
              "if ( ZUB_COND_START(0) a && b ZUB_COND_END(0) ) x ; bool operator && ( F , F ) ; ");
    EXPECT_EQ(messages, "ZUB++ warning 38: Cannot instrument in file src.c at line 1 \n");
    EXPECT_EQ(records(), Lines{"20 1 0 0 1 a && b"});
    EXPECT_EQ(ctr_get_count_c(), 0u);
    // The right side of an assignment keeps its value: no probe.
    EXPECT_EQ(decision("y = a || !b; F operator or(F, F);", 85, "="), "y = a || ! b ; F operator or ( F , F ) ; ");
    EXPECT_EQ(records(), Lines{});
    // Without the operator each condition is measured.
    EXPECT_EQ(decision("if (a && b) x; bool operator&(F, F);"),
              "if ( ZUB_M_START ZUB_M_IND((a ),1) && ZUB_M_IND((b ),1)  ZUB_M_END(0)) x ; bool operator & ( F , F ) ; ");
    EXPECT_EQ(messages, "");
}

TEST_F(UserLogicalOperatorTest, OperandsOfBuiltInTypeAreMeasuredApart) {
    const TextCase cases[] = {  // a condition, and whether it is measured apart
        {"1 && 0x1Fu", true},
        {"sizeof(T) > 4 || alignof(T) == 8", true},
        {"noexcept(f()) && sizeof...(Ts) != 0", true},
        {"(bool)a && static_cast<bool>(b)", true},
        {"(unsigned int)a.b[2] < 3u || -1 != ~2", true},
        {"(const long long)a > 1 && 1", true},
        {"(char16_t)c && 1", true},
        {"(void*)a && (volatile F)b", false},
        {"bool(f(x)) && int{y} > 0", true},
        {"!(1.5e3f > 2) || 'c' == \"s\"[0]", false},  // a subscript: its type is not told
        {"(2 + 3) * 4 > 1 && !true", true},
        {"!(1 && 2) || false", true},
        {"a && 1", false},
        {"1 || f()", false},
        {"(a) && 1", false},
        {"(int)a + b && 1", false},
        {"sizeof x && 1", false},
        {"1_km > 0 && 1", false},
        {"10s > 0 && 1", false},
        {"\"x\"s == y && 1", false},
        {"1 <=> 2 && 1", false},
        {"static_cast<F*>(p) && 1", false},
        {"(F)a && 1", false},
        {"this && 1", false},
    };
    for (const TextCase& c : cases) {
        std::string out = decision(std::string("if (") + c.text + ") x; F operator&&(F, F);");
        EXPECT_EQ(out.find("ZUB_M_START") != std::string::npos, c.holds) << c.text << "\n" << out;
        EXPECT_EQ(messages.empty(), c.holds) << c.text;
    }
}

TEST_F(UserLogicalOperatorTest, CIsReadAsBefore) {
    start("int f(void) { if (a && b) return 1; return g(\"operator&&\"); }", LANG_C);
    clear_open_steps();
    logical_operators_note_file(dir.file("in.i"));
    EXPECT_FALSE(logical_operators_declared());
    lang_set(LANG_CXX);
    logical_operators_note_file(dir.file("in.i"));
    EXPECT_TRUE(logical_operators_declared());
    mode("d");
    logical_operators_note_file(dir.file("in.i"));
    EXPECT_FALSE(logical_operators_declared());
}

}  // namespace
