// Ternary probes: the condition before a "?" found by walking back over the
// output, its probes and its record; the scan of an echoed condition; the
// multicondition probes.
#include <gtest/gtest.h>

#include "analysertest.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "ternary_probes.h"
#include "testutil.h"

namespace {

class TernaryTest : public AnalyserTest {
protected:
    // The expression handler's way: the text is echoed up to its first "?",
    // emit_ternary is called with the "?" unread, and the rest is echoed.
    std::string at_question(const std::string& input, Language language = LANG_CXX) {
        start(input, language);
        while (tok_peek() != TOK_QUESTION && tok_peek() != TOK_EOF) {
            TokenCode code = tok_next();
            out_emit_token(g_tok_text, code);
        }
        emit_ternary();
        echo_rest();
        return text();
    }

    // The condition handler's way: echoed through `open`, marked, echoed
    // through `close`, scanned; then the rest.
    std::string scanned(const std::string& input, const std::string& open = "(", const std::string& close = ")") {
        start(input);
        echo_through(open);
        mark_condition_start();
        echo_through(close);
        scan_condition_ternaries();
        echo_rest();
        return text();
    }
};

TEST_F(TernaryTest, ConditionBeforeTheQuestionMark) {
    EXPECT_EQ(at_question("x = c ? a : b;"), "x =  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? a : b ; ");
    EXPECT_EQ(records(), std::vector<std::string>{"25 1 0 0 1 c"});
    EXPECT_EQ(at_question("return a ? b : c;"), "return  ZUB_COND_OPER_START(0) a  ZUB_COND_OPER_END(0) ? b : c ; ");
    EXPECT_EQ(at_question("co_return a ? b : c;"),
              "co_return  ZUB_COND_OPER_START(0) a  ZUB_COND_OPER_END(0) ? b : c ; ");
    EXPECT_EQ(at_question("while (x) y = f(a)[i] + g<1>(z) ? b : c;"),
              "while ( x ) y =  ZUB_COND_OPER_START(0) f ( a ) [ i ] + g < 1 > ( z )  ZUB_COND_OPER_END(0) ? b : c ; ");
    EXPECT_EQ(records(), std::vector<std::string>{"25 1 0 0 1 f ( a ) [ i ] + g < 1 > ( z )"});
    // A condition over several lines keeps its lines; its text has no line ends.
    EXPECT_EQ(at_question("x = a\n+ b\n? c : d;"), "x =  ZUB_COND_OPER_START(0) a \n+ b  ZUB_COND_OPER_END(0) \n? c : d ; ");
    EXPECT_EQ(records(), std::vector<std::string>{"25 2 0 0 1 a + b"});
}

TEST_F(TernaryTest, BracedTemporariesAndBlocks) {
    // The "}" of a braced initializer or a compound literal's list is part of
    // the condition; the "}" of a block ends it.
    struct Case {
        const char* input;
        const char* condition;
    };
    for (const Case& c : {Case{"s += T{1} < T{s} ? a : b;", "T { 1 } < T { s }"},
                          Case{"x = (V{s}.v > int{2} ? a : b);", "V { s } . v > int { 2 }"},
                          Case{"x = (struct P){ i, 2 }.x ? a : b;", "( struct P ) { i , 2 } . x"},
                          Case{"return decltype(p){}.f() ? a : b;", "decltype ( p ) { } . f ( )"},
                          Case{"if (c) { x; } y ? a : b;", "y"},
                          Case{"while (c) { x; } y ? a : b;", "y"},
                          Case{"if constexpr (c) { x; } y ? a : b;", "y"},
                          Case{"try { x; } catch (E e) { } y ? a : b;", "y"},
                          Case{"do { x; } while (c); y ? a : b;", "y"},
                          Case{"{ x; } y ? a : b;", "y"}}) {
        at_question(c.input);
        std::vector<std::string> made = records();
        ASSERT_EQ(made.size(), 1u) << c.input;
        size_t text = 0;
        for (int field = 0; field < 5; ++field) text = made[0].find(' ', text) + 1;  // kind line count counter level
        EXPECT_EQ(made[0].substr(text), c.condition) << c.input;
    }
}

TEST_F(TernaryTest, SingleLiteralConditions) {
    struct Case {
        const char* input;
        const char* record;
    };
    for (const Case& c : {Case{"x = 1 ? a : b;", "35 1 0 0 1 1"}, Case{"x = true ? a : b;", "35 1 0 0 1 true"},
                          Case{"x = (1) ? a : b;", "25 1 0 0 1 ( 1 )"}, Case{"x = -1 ? a : b;", "25 1 0 0 1 - 1"},
                          Case{"x = y ? a : b;", "25 1 0 0 1 y"}}) {
        at_question(c.input);
        EXPECT_EQ(records(), std::vector<std::string>{c.record}) << c.input;
    }
}

TEST_F(TernaryTest, NestedBodiesAndLambdaProbes) {
    // After the "{" of a nested body the start probe follows the body's own probe.
    start("[] { c ? a : b; }");
    echo_through("]");
    tok_next();
    out_emit_token(g_tok_text, TOK_NESTED_START);
    out_emit_probe(" ZUB_LAMBDA_START(0) ", 0);
    echo_through("c");
    emit_ternary();
    echo_rest();
    EXPECT_EQ(text(), "[ ] {  ZUB_LAMBDA_START(0)  ZUB_COND_OPER_START(0) c  ZUB_COND_OPER_END(0) ? a : b ; } ");
}

TEST_F(TernaryTest, ScanOfAnEchoedCondition) {
    EXPECT_EQ(scanned("if (f(a ? b : c)) x;", "(", ")"), "if ( f (  ZUB_COND_OPER_START(0) a  ZUB_COND_OPER_END(0) ? b : c ) ) x ; ");
    // Two in one condition, one of them in a brace group that is passed over.
    EXPECT_EQ(scanned("while (p ? q : r || ({ s ? t : u; })) x;", "(", "x"),
              "while (  ZUB_COND_OPER_START(0) p  ZUB_COND_OPER_END(0) ? q : r || ({ s ? t : u ; }) ) x ; ");
    // GNU's a ?: b has no middle operand, also when the ":" stands on the next line.
    EXPECT_EQ(scanned("if (a ?: b) x;"), "if ( a ? : b ) x ; ");
    EXPECT_EQ(scanned("if (a ?\n: b) x;"), "if ( a ? \n: b ) x ; ");
    EXPECT_TRUE(records().empty());
}

TEST_F(TernaryTest, ScanStartsAfterTheConditionProbe) {
    start("if (p ? x : y) z;");
    echo_through("(");
    mark_condition_start();
    out_emit_probe("ZUB_COND_START(0) ", TOK_LPAREN);
    echo_through(")");
    scan_condition_ternaries();
    echo_rest();
    EXPECT_EQ(text(), "if ( ZUB_COND_START(0)  ZUB_COND_OPER_START(0) p  ZUB_COND_OPER_END(0) ? x : y ) z ; ");
}

TEST_F(TernaryTest, SkippedParameterLists) {
    ASSERT_EQ(cfg_parse_assignment("SKIP_PARAMETER_LIST=assert_that"), MSG_NO_ERROR);
    EXPECT_EQ(scanned("if (g(assert_that(a ? b : c), d ? e : f)) x;", "(", "x"),
              "if ( g ( assert_that ( a ? b : c ) ,  ZUB_COND_OPER_START(0) d  ZUB_COND_OPER_END(0) ? e : f ) ) x ; ");
    EXPECT_EQ(records(), std::vector<std::string>{"25 1 1 0 1 d"});
    // A ternary's condition before the "?" takes in a skipped list as it stands.
    EXPECT_EQ(scanned("if (assert_that(a ? b : c) && d ? e : f) x;", "(", "x"),
              "if (  ZUB_COND_OPER_START(0) assert_that ( a ? b : c ) && d  ZUB_COND_OPER_END(0) ? e : f ) x ; ");
}

TEST_F(TernaryTest, NothingWhereTernariesAreOff) {
    {
        testutil::ScopedEnv env({{"ZUB_COND_OPER_NO_INSTR", std::string()}});
        EXPECT_EQ(at_question("x = c ? a : b;"), "x = c ? a : b ; ");
    }
    on_open([] { g_anal.const_context = 1; });
    EXPECT_EQ(at_question("x = c ? a : b;"), "x = c ? a : b ; ");
    clear_open_steps();
    mode("");
    EXPECT_EQ(at_question("x = c ? a : b;"), "x = c ? a : b ; ");
    EXPECT_EQ(scanned("if (a ? b : c) x;"), "if ( a ? b : c ) x ; ");
    mode("d");
    on_open([] { skip_depth_enter(); });
    EXPECT_EQ(at_question("x = c ? a : b;"), "x = c ? a : b ; ");
    EXPECT_EQ(scanned("if (a ? b : c) x;"), "if ( a ? b : c ) x ; ");
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(ctr_get_count_tf(), 0u);
}

TEST_F(TernaryTest, AndAndOrInATernaryConditionUnderMulticondition) {
    mode("m");
    testing::internal::CaptureStderr();
    EXPECT_EQ(at_question("x = (c1 && c2) || c3 ? a : b;"),
              "x =  ZUB_COND_OPER_START(0) ( c1 && c2 ) || c3  ZUB_COND_OPER_END(0) ? a : b ; ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZUB++ warning 36: Ternary-?: instrumented for decision coverage only in file src.c at line 1\n");
    mode("d");
    testing::internal::CaptureStderr();
    at_question("x = c1 && c2 ? a : b;");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TernaryTest, MulticonditionProbes) {
    auto probes = [&](bool both_ends) {
        start("a");
        emit_m_start();
        emit_m_ind_start();
        echo_rest();
        emit_m_ind_end(3);
        emit_m_end(20, 7, "a");
        if (both_ends) emit_m_end(85, 7, "a");
        return text();
    };
    mode("m");
    EXPECT_EQ(probes(true), "ZUB_M_START ZUB_M_IND((a ),3)  ZUB_M_END(7) ZUB_M_END(7)");
    EXPECT_EQ(records(), (std::vector<std::string>{"70 1 0 0 1 a", "85 1 0 0 1 a"}));
    // Gated by multicondition coverage and the suppression depth.
    mode("d");
    EXPECT_EQ(probes(false), "a ");
    mode("m");
    on_open([] { skip_depth_enter(); });
    EXPECT_EQ(probes(false), "a ");
    EXPECT_TRUE(records().empty());
}

}  // namespace
