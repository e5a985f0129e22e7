// The tool's pragma lines: their parse, their output line, their effect,
// where they may stand, and their warnings.
#include <gtest/gtest.h>

#include "analysertest.h"
#include "function_probes.h"
#include "output.h"
#include "pragma_lines.h"
#include "token_skip.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PragmaParse, KeywordsAndArguments) {
    struct Case {
        const char* line;
        uint32_t status;
        PragmaKeyword keyword;
        const char* argument;
    };
    for (const Case& c : {
             Case{"#pragma ZUB skip\n", 21, PRAGMA_SKIP, ""},
             Case{"#pragma ZUB SKIP\n", 21, PRAGMA_SKIP, ""},
             Case{"  #  pragma ZUB\tEndSkip  \n", 21, PRAGMA_ENDSKIP, ""},
             Case{"#pragma ZUB count loop1\n", 21, PRAGMA_COUNT, "loop1"},
             Case{"#pragma ZUB count  two words \n", 21, PRAGMA_COUNT, " two words"},
             Case{"#pragma ZUB testcase\n", 21, PRAGMA_TESTCASE, ""},
             Case{"#pragma ZUB testcase\t\"login\"\n", 21, PRAGMA_TESTCASE, "\"login\""},
             Case{"#pragma ZUB annotation checked by hand\n", 21, PRAGMA_ANNOTATION, "checked by hand"},
             Case{"#pragma ZUB append\n", 21, PRAGMA_APPEND, ""},
             Case{"#pragma ZUB init\n", 21, PRAGMA_INIT, ""},
             Case{"#pragma ZUB quit\n", 21, PRAGMA_QUIT, ""},
             Case{"#pragma ZUB skip now\n", 3, PRAGMA_SKIP, ""},
             Case{"#pragma ZUB quit later\n", 3, PRAGMA_QUIT, ""},
             Case{"#pragma ZUB\n", 3, PRAGMA_NONE, ""},
             Case{"#pragma ZUB frobnicate x\n", 3, PRAGMA_NONE, ""},
         }) {
        PragmaKeyword keyword;
        std::string argument;
        EXPECT_EQ(pragma_parse_line(c.line, &keyword, &argument), c.status) << c.line;
        EXPECT_EQ(keyword, c.keyword) << c.line;
        if (c.status == 21) {
            EXPECT_EQ(argument, c.argument) << c.line;
        }
    }
}

class PragmaTest : public AnalyserTest {
protected:
    void TearDown() override {
        control_stack_destroy(&g_anal.body.stack);
        AnalyserTest::TearDown();
    }

    // The text's first pragma line is handled as the body loop (or the
    // declaration side, outside a body) would; then the rest is echoed. The
    // whole output before the module tail, with the messages in `messages`.
    std::string pragma(const std::string& input, bool in_body = true) {
        start(input);
        g_anal.in_function_body = in_body;
        EXPECT_EQ(tok_next(), TOK_PRAGMA_LINE);
        testing::internal::CaptureStderr();
        pragma_handle_line(g_tok_text);
        messages = testing::internal::GetCapturedStderr();
        echo_rest();
        std::string out = output();
        return out.substr(0, out.find("\nZUB_MODULE_TAIL("));  // a file with probes gets its tail
    }

    // The body loop's state: at a statement start or not, with the control
    // stack's entries from the bottom up.
    static void body_at(bool statement_start, std::vector<TokenCode> entries) {
        control_stack_destroy(&g_anal.body.stack);
        g_anal.body.stack = control_stack_create();
        uint32_t level = 1;
        for (TokenCode kind : entries) control_stack_push(g_anal.body.stack, kind, level, false);
        g_anal.body.statement_start = statement_start;
    }

    std::string messages;
};

TEST_F(PragmaTest, CountsInABody) {
    EXPECT_EQ(pragma("#pragma ZUB count loop1\nx;\n"), "ZUB_PRAGMA_COUNT(0)\nx ; \n");
    EXPECT_EQ(records(), Lines{"55 1 0 0 1 loop1"});
    EXPECT_EQ(ctr_get_count_j(), 1u);
    // The probe stays on the pragma's line, and its record carries the
    // pragma's line and statement count, whatever the look past it for an
    // else or a handler has read.
    on_open([] {
        body_at(true, {TOK_LBRACE});
        g_stmt_count = 4;
    });
    EXPECT_EQ(pragma("\n#pragma ZUB count c\n\nx; y;\n"), "\nZUB_PRAGMA_COUNT(0)\n\nx ; y ; \n");
    EXPECT_EQ(records(), Lines{"55 2 4 0 1 c"});
    clear_open_steps();
    // Function coverage only, or a skip region: an empty line, no record, no counter.
    mode("f");
    EXPECT_EQ(pragma("#pragma ZUB count loop1\nx;\n"), "\nx ; \n");
    mode("d");
    on_open([] { skip_depth_enter(); });
    EXPECT_EQ(pragma("#pragma ZUB count loop1\nx;\n"), "\nx ; \n");
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(ctr_get_count_j(), 0u);
}

TEST_F(PragmaTest, RunTimeCallsInEveryMode) {
    for (std::string letters : {"f", "m"}) {
        mode(letters);
        on_open([] { skip_depth_enter(); });  // they are written in skip regions too
        EXPECT_EQ(pragma("#pragma ZUB init\n"), "ZUB_PRAGMA_INIT\n");
        EXPECT_TRUE(out_has_probes());
        EXPECT_EQ(pragma("#pragma ZUB append\n"), "ZUB_PRAGMA_APPEND\n");
        EXPECT_EQ(pragma("#pragma ZUB quit\n"), "ZUB_PRAGMA_QUIT\n");
        EXPECT_EQ(pragma("#pragma ZUB testcase\n"), "ZUB_PRAGMA_TESTCASE(\"\")\n");
        EXPECT_EQ(pragma("#pragma ZUB testcase login 2\n"), "ZUB_PRAGMA_TESTCASE(\"login 2\")\n");
        // The argument is escaped into its string literal.
        EXPECT_EQ(pragma("#pragma ZUB testcase \"login\" \\ 1\n"), "ZUB_PRAGMA_TESTCASE(\"\\\"login\\\" \\\\ 1\")\n");
        clear_open_steps();
    }
    EXPECT_TRUE(records().empty());
}

TEST_F(PragmaTest, Annotations) {
    EXPECT_EQ(pragma("\n#pragma ZUB annotation checked by hand\nx;\n"), "\n\nx ; \n");
    start("\n#pragma ZUB annotation checked by hand\nx;");
    g_anal.in_function_body = true;
    tok_next();
    pragma_handle_line(g_tok_text);
    EXPECT_EQ(records(), Lines{"56 2 0 0 1 checked by hand"});
    mode("f");
    pragma("#pragma ZUB annotation checked\n");
    EXPECT_TRUE(records().empty());
}

TEST_F(PragmaTest, SkipRegions) {
    EXPECT_EQ(pragma("#pragma ZUB skip\nx;\n"), "\nx ; \n");
    EXPECT_TRUE(skip_depth_in_region());
    EXPECT_EQ(messages, "ZUB++ warning 25: Pragma \"ZUB SKIP\" encountered in function body (file src.c:1)\n");
    EXPECT_EQ(g_anal.body_pragma_count, 1u);
    // The second in the same body gives no further warning 25.
    testing::internal::CaptureStderr();
    tok_next();
    start("\n#pragma ZUB endskip\n");
    g_anal.body_pragma_count = 1;
    g_anal.in_function_body = true;
    skip_depth_enter();
    tok_next();
    pragma_handle_line(g_tok_text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_EQ(g_anal.body_pragma_count, 2u);
    // At file level: no warning 25.
    EXPECT_EQ(pragma("#pragma ZUB skip\n", false), "\n");
    EXPECT_EQ(messages, "");
    // An endskip without a skip: warning 19, one empty line, the depth stays 0.
    EXPECT_EQ(pragma("\n\n#pragma ZUB endskip\nx;\n", false), "\n\n\nx ; \n");
    EXPECT_EQ(messages, "ZUB++ warning 19: Mismatched \"ZUB ENDSKIP\" in file src.c at line 3\n");
    EXPECT_FALSE(skip_depth_is_active());
    // The file's last line, without its line end, is a pragma line too.
    EXPECT_EQ(pragma("#pragma ZUB skip", false), "\n");
    EXPECT_TRUE(skip_depth_in_region());
    // An endskip closes a skip region, never the raise of a copied body.
    on_open([] { skip_depth_raise(); });
    pragma("#pragma ZUB endskip\n");
    EXPECT_TRUE(skip_depth_is_active());
    EXPECT_NE(messages.find("warning 19"), std::string::npos);
}

TEST_F(PragmaTest, BadAndMisplacedLines) {
    EXPECT_EQ(pragma("#pragma ZUB skip now\nx;\n"), "\nx ; \n");
    EXPECT_EQ(messages, "ZUB++ warning 3: Bad or misplaced ZUB++ pragma \"#pragma ZUB skip now\" in file src.c at line 1\n");
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_EQ(pragma("#pragma ZUB init\n", false), "\n");
    EXPECT_EQ(messages, "ZUB++ warning 3: Bad or misplaced ZUB++ pragma \"#pragma ZUB init\" in file src.c at line 1\n");
    EXPECT_FALSE(out_has_probes());
    EXPECT_EQ(pragma("#pragma ZUB count c\n", false), "\n");
    EXPECT_EQ(pragma("#pragma ZUB annotation a\n", false), "\n");
    EXPECT_NE(messages.find("warning 3"), std::string::npos);
    EXPECT_TRUE(records().empty());
}

// A pragma that becomes a statement may not take the place of one that a
// construct controls, nor stand between the parts of a construct.
TEST_F(PragmaTest, WhereAStatementMayStand) {
    struct Case {
        bool statement_start;
        std::vector<TokenCode> entries;
        const char* after;  // what follows the pragma line
        bool allowed;
    };
    for (const Case& c : {
             Case{true, {TOK_LBRACE}, "x;", true},
             Case{true, {TOK_LBRACE, KW_SWITCH, TOK_LBRACE, KW_CASE}, "x;", true},
             Case{true, {TOK_LBRACE, TOK_NESTED_START}, "x;", true},
             Case{false, {TOK_LBRACE}, "x;", false},                            // inside a statement
             Case{true, {TOK_LBRACE, KW_IF}, "x;", false},                      // if (c) <here> x;
             Case{true, {TOK_LBRACE, KW_ELSE}, "x;", false},                    // else <here> x;
             Case{true, {TOK_LBRACE, KW_WHILE}, "x;", false},                   // while (c) <here> x;
             Case{true, {TOK_LBRACE, KW_FOR}, "x;", false},                     // for (...) <here> x;
             Case{true, {TOK_LBRACE, KW_DO}, "x; while (c);", false},           // do <here> x;
             Case{true, {TOK_LBRACE, KW_DO, TOK_SEMICOLON}, "while (c);", false},  // do x; <here> while
             Case{true, {TOK_LBRACE, KW_IF, TOK_SEMICOLON}, "else y;", false},  // if (c) x; <here> else
             Case{true, {TOK_LBRACE}, "catch (int) { }", false},                // try { } <here> catch
             Case{true, {TOK_LBRACE}, "\n#pragma ZUB init\ncatch (...) { }", false},
         }) {
        std::string input = std::string("#pragma ZUB count c\n") + c.after;
        on_open([&c] { body_at(c.statement_start, c.entries); });
        std::string out = pragma(input);
        clear_open_steps();
        if (c.allowed) {
            EXPECT_EQ(out.substr(0, 20), "ZUB_PRAGMA_COUNT(0)\n") << input;
            EXPECT_EQ(messages, "") << input;
        } else {
            EXPECT_EQ(out.substr(0, 1), "\n") << input;
            EXPECT_NE(messages.find("warning 3:"), std::string::npos) << input;
        }
    }
    // The look past the pragma lines consumed nothing.
    on_open([] { body_at(true, {TOK_LBRACE}); });
    EXPECT_EQ(pragma("#pragma ZUB init\n#pragma ZUB quit\ncatch (...) { }"),
              "\n#pragma ZUB quit\ncatch ( ... ) { } \n");
}

// In a body copied without probes no control stack runs: the text echoed
// before the pragma, and what follows it, tell whether a statement may
// stand there.
TEST_F(PragmaTest, WhereAStatementMayStandInACopiedBody) {
    struct Case {
        const char* before;  // echoed before the pragma line
        const char* after;
        bool allowed;
    };
    for (const Case& c : {
             Case{"{ x;", "y; }", true},
             Case{"{", "y; }", true},
             Case{"{ { x; }", "while (c) x; }", true},
             Case{"{ lbl:", "x; }", true},
             Case{"{ int r = g(1,", "x); }", false},  // inside a statement
             Case{"{ if (x)", "y; }", false},
             Case{"{ if (x) y; else", "z; }", false},
             Case{"{ do { x; }", "while (c); }", false},
             Case{"{ if (x) { }", "else { } }", false},
             Case{"{ } try { }", "catch (...) { }", false},
         }) {
        std::string input = std::string(c.before) + "\n#pragma ZUB init\n" + c.after;
        start(input);
        g_anal.in_function_body = true;
        for (TokenCode code; (code = tok_next()) != TOK_PRAGMA_LINE;) out_emit_token(g_tok_text, code);
        testing::internal::CaptureStderr();
        pragma_handle_line(g_tok_text);
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out_has_probes(), c.allowed) << input;
        EXPECT_EQ(warning.find("warning 3:") != std::string::npos, !c.allowed) << input << warning;
    }
}

// A copied run of tokens hands its pragma lines on: inside a body it
// stands in the middle of something; at file level the line is handled.
TEST_F(PragmaTest, LinesInCopiedRuns) {
    start("a +\n#pragma ZUB skip\nb;");
    body_at(true, {TOK_LBRACE});
    testing::internal::CaptureStderr();
    tok_skip_until(TOK_SEMICOLON);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("warning 3: Bad or misplaced ZUB++ pragma \"#pragma ZUB skip\""),
              std::string::npos);
    EXPECT_FALSE(skip_depth_is_active());
    echo_rest();
    EXPECT_EQ(text(), "a + \n\nb ; ");
    control_stack_destroy(&g_anal.body.stack);
    start("a\n#pragma ZUB skip\nb;");
    tok_skip_until(TOK_SEMICOLON);
    EXPECT_TRUE(skip_depth_is_active());
}

}  // namespace
