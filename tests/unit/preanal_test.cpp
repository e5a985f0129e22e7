// The statement instrumenter: the control stack, the reduction at every
// statement end, block levels and reachability, and the body loop.
#include <gtest/gtest.h>

#include "bodytest.h"

namespace {

using Kinds = std::vector<uint32_t>;

// The kinds on the stack, bottom first.
Kinds kinds_of(ControlStack* stack) {
    Kinds kinds;
    for (uint32_t n = control_stack_count(stack); n > 0; --n) kinds.push_back(control_stack_kind(stack, n - 1));
    return kinds;
}

TEST(ControlStack, PushesMoveTheLevelByKind) {
    ControlStack* stack = control_stack_create();
    EXPECT_EQ(stack->capacity, 128u);
    uint32_t level = 1;
    control_stack_push(stack, TOK_LBRACE, level, false);
    EXPECT_EQ(level, 1u);
    control_stack_push(stack, TOK_SEMICOLON, level, false);  // directly in a block: not pushed
    EXPECT_EQ(control_stack_count(stack), 1u);
    for (TokenCode kind : {KW_CASE, KW_DO, KW_ELSE, KW_FOR, KW_IF, KW_TRY, KW_CATCH, TOK_NESTED_START}) {
        uint32_t before = level;
        control_stack_push(stack, kind, level, false);
        EXPECT_EQ(level, before + 1) << kind;
    }
    uint32_t before = level;
    control_stack_push(stack, KW_SWITCH, level, true);
    control_stack_push(stack, TOK_LBRACE, level, false);
    EXPECT_EQ(level, before);
    EXPECT_TRUE(control_stack_entry(stack, 1).suppressed);
    EXPECT_FALSE(control_stack_entry(stack, 0).suppressed);

    // A while raises the level, but not the while of a do-while.
    control_stack_push(stack, KW_WHILE, level, false);
    EXPECT_EQ(level, before + 1);
    control_stack_push(stack, KW_DO, level, false);
    control_stack_push(stack, TOK_SEMICOLON, level, false);  // onto do: the level beneath it
    EXPECT_EQ(level, before + 1);
    EXPECT_EQ(control_stack_entry(stack, 0).level, before + 1);
    control_stack_push(stack, KW_WHILE, level, false);
    EXPECT_EQ(level, before + 1);

    // Positions beyond the stack: kind 0, the bottom entry.
    uint32_t count = control_stack_count(stack);
    EXPECT_EQ(control_stack_kind(stack, count), 0u);
    EXPECT_EQ(control_stack_entry(stack, count).kind, static_cast<uint32_t>(TOK_LBRACE));
    ControlEntry copy;
    control_stack_copy_entry(copy, stack, 0);
    EXPECT_EQ(copy.kind, static_cast<uint32_t>(KW_WHILE));

    control_stack_pop(stack, 2, level);
    EXPECT_EQ(level, control_stack_entry(stack, 0).level);
    control_stack_pop(stack, 100, level);  // more than there are: empty, below the bottom's level
    EXPECT_EQ(control_stack_count(stack), 0u);
    EXPECT_EQ(level, 0u);
    control_stack_destroy(&stack);
    EXPECT_EQ(stack, nullptr);
    control_stack_destroy(&stack);  // a cleared pointer is accepted
}

TEST(ControlStack, GrowsInSteps) {
    ControlStack* stack = control_stack_create();
    uint32_t level = 0;
    for (int i = 0; i < 300; ++i) control_stack_push_ext(stack, KW_FOR, false, 2, true, level);
    EXPECT_EQ(control_stack_count(stack), 300u);
    EXPECT_EQ(stack->capacity, 384u);
    EXPECT_EQ(level, 300u);
    EXPECT_EQ(control_stack_entry(stack, 299).level, 1u);
    EXPECT_TRUE(control_stack_entry(stack, 0).extended);
    EXPECT_EQ(control_stack_entry(stack, 0).chain, 2u);
    control_stack_destroy(&stack);
}

// Drives the reduction the way the statement handlers do, over a token
// stream that holds what follows (the reduction looks for else and catch).
class Reduction : public BodyTest {
protected:
    void begin(const std::string& rest) {
        start_file();
        open(rest, LANG_CXX);
        g_anal.block_level = 1;
        g_anal.body.stack = control_stack_create();
        control_stack_push(g_anal.body.stack, TOK_LBRACE, g_anal.block_level, false);
    }
    void push(TokenCode kind) { control_stack_push(g_anal.body.stack, kind, g_anal.block_level, skip_depth_is_active()); }
    Kinds stack() { return kinds_of(g_anal.body.stack); }
    void TearDown() override {
        control_stack_destroy(&g_anal.body.stack);
        BodyTest::TearDown();
    }
};

TEST_F(Reduction, LevelsAtWork) {
    // { if (a && b) return 1; return 0; }
    begin("return 0 ; }");
    push(KW_IF);
    EXPECT_EQ(g_anal.block_level, 2u);
    stmt_finish(TOK_SEMICOLON);  // return 1 ;
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);
    stmt_finish(TOK_SEMICOLON);  // return 0 ;
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    stmt_finish(TOK_RBRACE);     // the body's "}": the loop's end
    EXPECT_EQ(g_anal.block_level, 0u);
}

TEST_F(Reduction, IfElseAndElseIf) {
    begin("else z ;");
    push(KW_IF);
    stmt_finish(TOK_SEMICOLON);  // y ; with else next: the if waits for it
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, KW_IF, TOK_SEMICOLON}));
    EXPECT_EQ(g_anal.block_level, 1u);
    push(KW_ELSE);  // what the else handler pushes
    EXPECT_EQ(g_anal.block_level, 2u);
    stmt_finish(TOK_SEMICOLON);  // z ;
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);

    // A pragma line between the statement and its else does not hide it.
    begin("#pragma ZUB count x\n#pragma ZUB count y\nelse z ;");
    push(KW_IF);
    stmt_finish(TOK_SEMICOLON);
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, KW_IF, TOK_SEMICOLON}));
}

TEST_F(Reduction, NestedBlocksCountAsOneStatement) {
    begin("");
    push(KW_FOR);
    push(TOK_LBRACE);
    push(KW_WHILE);
    EXPECT_EQ(g_anal.block_level, 3u);
    stmt_finish(TOK_SEMICOLON);  // the while's statement
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, KW_FOR, TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 2u);
    stmt_finish(TOK_RBRACE);  // the for's block, and with it the for
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);
}

TEST_F(Reduction, DoWhile) {
    begin("");
    push(TOK_LBRACE);  // a block at level 1
    push(KW_DO);
    EXPECT_EQ(g_anal.block_level, 2u);
    stmt_finish(TOK_SEMICOLON);  // x ; pushed with the do's surrounding level
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, TOK_LBRACE, KW_DO, TOK_SEMICOLON}));
    EXPECT_EQ(g_anal.block_level, 1u);
    push(KW_WHILE);  // the while of the do-while keeps the level
    EXPECT_EQ(g_anal.block_level, 1u);
    stmt_finish(TOK_SEMICOLON);
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);
}

TEST_F(Reduction, TryWithHandlers) {
    begin("catch ( A ) { } catch ( B ) { } x ;");
    g_anal.body.try_count = 1;
    push(KW_TRY);
    push(TOK_LBRACE);
    stmt_finish(TOK_RBRACE);  // the try block: a handler follows, nothing pushed
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    EXPECT_EQ(g_anal.body.try_count, 1);
    for (int i = 0; i < 6; ++i) tok_next();  // catch ( A ) { }
    push(KW_CATCH);
    push(TOK_LBRACE);
    stmt_finish(TOK_RBRACE);
    EXPECT_EQ(g_anal.body.try_count, 1);
    for (int i = 0; i < 6; ++i) tok_next();  // catch ( B ) { }
    push(KW_CATCH);
    push(TOK_LBRACE);
    stmt_finish(TOK_RBRACE);  // the last handler: the try statement is complete
    EXPECT_EQ(g_anal.body.try_count, 0);
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);
}

TEST_F(Reduction, CaseLabelsReturnToTheSwitchBlock) {
    begin("");
    push(KW_SWITCH);
    push(TOK_LBRACE);
    push(KW_CASE);
    push(KW_IF);
    EXPECT_EQ(g_anal.block_level, 3u);
    stmt_finish(KW_CASE);  // the next label: the open statements end
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, KW_SWITCH, TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);
}

// The end of a lambda ends nothing of the statement around it (an else
// after `if (x) f([] { });` still finds its if); a costate block of C is a
// statement of its own.
TEST_F(Reduction, NestedBodiesEnd) {
    begin(") ; else y ;");
    push(KW_IF);
    g_anal.body.nested_body = true;
    push(TOK_NESTED_START);
    EXPECT_EQ(g_anal.block_level, 3u);
    stmt_finish(TOK_RBRACE);
    EXPECT_FALSE(g_anal.body.nested_body);
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, KW_IF}));
    EXPECT_EQ(g_anal.block_level, 2u);
    tok_next();  // )
    tok_next();  // ;
    stmt_finish(TOK_SEMICOLON);
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE, KW_IF, TOK_SEMICOLON}));  // waits for its else

    start_file();
    open("x ;", LANG_C);
    g_anal.block_level = 1;
    g_anal.body.stack = control_stack_create();
    control_stack_push(g_anal.body.stack, TOK_LBRACE, g_anal.block_level, false);
    push(KW_IF);
    push(TOK_NESTED_START);
    stmt_finish(TOK_RBRACE);
    EXPECT_EQ(stack(), (Kinds{TOK_LBRACE}));
    EXPECT_EQ(g_anal.block_level, 1u);
}

TEST_F(Reduction, UnknownStatementEndIsAnInternalError) {
    begin("");
    forked::Result r = forked::run([] { stmt_finish(TOK_COMMA); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("preanal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1261"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unknown error"), std::string::npos) << r.err;
}

TEST(Reachability, OnlyAReturnLikeJumpAtTheBodysOwnLevel) {
    struct Case {
        TokenCode current, previous;
        uint32_t last_jump_level;
        bool reachable;
    } const cases[] = {
        {TOK_RBRACE, KW_RETURN, 1, false}, {TOK_RBRACE, KW_THROW, 1, false}, {TOK_RBRACE, KW_GOTO, 1, false},
        {TOK_RBRACE, KW_RETURN, 2, true},  {TOK_RBRACE, KW_BREAK, 1, true},  {TOK_RBRACE, KW_CONTINUE, 1, true},
        {TOK_RBRACE, KW_LEAVE, 1, true},   {TOK_RBRACE, TOK_SEMICOLON, 1, true}, {TOK_SEMICOLON, KW_RETURN, 1, true},
    };
    for (const Case& c : cases) {
        g_anal.body.current_code = c.current;
        g_anal.body.previous_code = c.previous;
        g_anal.body.last_jump_level = c.last_jump_level;
        EXPECT_EQ(is_body_end_reachable(), c.reachable) << c.previous << " at " << c.last_jump_level;
    }
    g_anal.body = BodyState();
}

class BodyLoop : public BodyTest {};

struct Construct {
    const char* body;           // a body of `void f()`
    const char* instrumented;   // the body after ZUB_FSTART, through its "}" and the end probe
    std::vector<std::string> records;  // after records 0 and 90
};

// The end of each construct: its end records at the level of its
// surroundings, the probes owed at its end, and what the function end sees.
TEST_F(BodyLoop, ConstructsEndWhereTheyEnd) {
    const Construct cases[] = {
        {"{ { } }", "{ } }  ZUB_FEND(\"f\", 0, 0) ", {"1 1 1 0 0 f"}},
        {"{ if (x) y(); else z(); }",
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) y ( ) ; else z ( ) ; }  ZUB_FEND(\"f\", 0, 0) ",
         {"20 1 0 0 1 x", "3 1 1 0 1", "40 1 1 0 1", "3 1 2 0 1", "1 1 2 0 0 f"}},
        // A do-while in a block: do at 1, its decision at 1, one end at 1, no loop end.
        {"{ { do x(); while (c); } }",
         "{ do x ( ) ; while ( ZUB_COND_START(0) c ZUB_COND_END(0) ) ; } }  ZUB_FEND(\"f\", 0, 0) ",
         {"41 1 0 0 1", "24 1 1 0 1 c", "3 1 2 0 1", "1 1 2 0 0 f"}},
        // A declaration chain owes one block end before each else and the rest at its end.
        {"{ if (int a = d1()) a1(); else if (int b = d2()) b1(); }",
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if ( int a = d1 ( ) ) ZUB_BLOCK_START  ZUB_DECL_COND_END(0) "
         "a1 ( ) ; ZUB_BLOCK_END else ZUB_BLOCK_START  ZUB_DECL_COND_START(1) if ( int b = d2 ( ) ) "
         "ZUB_BLOCK_START  ZUB_DECL_COND_END(1) b1 ( ) ; ZUB_BLOCK_END ZUB_BLOCK_END ZUB_BLOCK_END }  "
         "ZUB_FEND(\"f\", 0, 0) ",
         {"20 1 0 0 1 int a = d1 ( )", "3 1 1 0 1", "21 1 1 1 1 int b = d2 ( )", "3 1 2 0 1", "1 1 2 0 0 f"}},
        {"{ if (int a = d1()) a1(); else if (int b = d2()) b1(); else c1(); }",
         "ZUB_BLOCK_START  ZUB_DECL_COND_START(0) if ( int a = d1 ( ) ) ZUB_BLOCK_START  ZUB_DECL_COND_END(0) "
         "a1 ( ) ; ZUB_BLOCK_END else ZUB_BLOCK_START  ZUB_DECL_COND_START(1) if ( int b = d2 ( ) ) "
         "ZUB_BLOCK_START  ZUB_DECL_COND_END(1) b1 ( ) ; ZUB_BLOCK_END else c1 ( ) ; ZUB_BLOCK_END ZUB_BLOCK_END }  "
         "ZUB_FEND(\"f\", 0, 0) ",
         {"20 1 0 0 1 int a = d1 ( )", "3 1 1 0 1", "21 1 1 1 1 int b = d2 ( )", "3 1 2 0 1", "40 1 2 0 1",
          "3 1 3 0 1", "1 1 3 0 0 f"}},
        // Pragma lines do not hide an else or a handler.
        {"{ if (x) y();\n#pragma ZUB annotation a\nelse z(); }",
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) y ( ) ; \n\nelse z ( ) ; }  "
         "ZUB_FEND(\"f\", 0, 0) ",
         {"20 1 0 0 1 x", "3 1 1 0 1", "56 2 1 0 1 a", "40 3 1 0 1", "3 3 2 0 1", "1 3 2 0 0 f"}},
        {"{ try { }\n#pragma ZUB annotation a\ncatch (A) { } catch (B) { } }",
         "try  ZUB_TRY_START(0) { }  ZUB_TRY_END \n\ncatch ( A )  ZUB_CATCH_START(1, 0) "
         "{ }  ZUB_CATCH_END catch ( B )  ZUB_CATCH_START(2, 0) { }  ZUB_CATCH_END }  ZUB_FEND(\"f\", 3, 0) ",
         {"60 1 0 0 1", "3 1 1 0 1", "56 2 1 0 1 a", "63 3 1 1 1 A", "3 3 2 0 1", "63 3 2 2 1 B", "3 3 3 0 1",
          "1 3 3 3 0 f"}},
        // A brace inside a statement opens no block.
        {"{ int a[] = {1, 2}; }", "int a [ ] = { 1 , 2 } ; }  ZUB_FEND(\"f\", 0, 0) ", {"1 1 1 0 0 f"}},
        // Missing defaults: after a jump right in the last label, after one deeper, none after default.
        {"{ switch (x) { case 1: break; } switch (x) { case 1: if (x) break; } switch (x) { default: ; } }",
         "switch ( x ) { case 1 :  ZUB_CASE_CURR1(0) ZUB_BLOCK_START  ZUB_STMT_JUMP(1) break ;  ZUB_STMT_END "
         "ZUB_BLOCK_END  ZUB_MISSING_DEFAULT_NR(2) } switch ( x ) { case 1 :  ZUB_CASE_CURR1(3) ZUB_BLOCK_START "
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) )  ZUB_STMT_JUMP(4) break ;  ZUB_STMT_END ZUB_BLOCK_END  "
         "ZUB_MISSING_DEFAULT(5) } switch ( x ) { default :  ZUB_CASE_CURR1(6) ; } }  ZUB_FEND(\"f\", 7, 0) ",
         {"42 1 0 0 1 x", "14 1 0 0 1 1", "12 1 1 1 2", "16 1 1 2 1", "3 1 1 0 1", "42 1 1 0 1 x",
          "14 1 1 3 1 1", "20 1 1 0 2 x", "12 1 2 4 3", "3 1 2 0 2", "16 1 2 5 1", "3 1 2 0 1", "42 1 2 0 1 x",
          "15 1 2 6 1", "3 1 3 0 1", "1 1 3 7 0 f"}},
        // Returns one level down leave the end of the body reachable.
        {"{ if (x) return; else return; }",
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) )  ZUB_STMT_RETURN(\"f\", 0, 0) return ;  ZUB_STMT_END else  "
         "ZUB_STMT_RETURN(\"f\", 1, 0) return ;  ZUB_STMT_END }  ZUB_FEND(\"f\", 2, 0) ",
         {"20 1 0 0 1 x", "13 1 1 0 2", "3 1 1 0 1", "40 1 1 0 1", "13 1 2 1 2", "3 1 2 0 1", "1 1 2 2 0 f"}},
        {"{ if (x) y(); return; }",
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) y ( ) ;  ZUB_STMT_RETURN(\"f\", 0, 0) return ;  ZUB_STMT_END }  "
         "ZUB_FEND_NR ",
         {"20 1 0 0 1 x", "3 1 1 0 1", "13 1 2 0 1", "2 1 2 0 0 f"}},
        // Attribute groups before a statement, as one token or two, open no lambda.
        {"{ if (x) [ [likely] ] { a(); } else [[unlikely]] b(); }",
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) [ [ likely ]] { a ( ) ; } else [[ unlikely ]] b ( ) ; }  "
         "ZUB_FEND(\"f\", 0, 0) ",
         {"20 1 0 0 1 x", "3 1 1 0 1", "40 1 1 0 1", "3 1 2 0 1", "1 1 2 0 0 f"}},
        // A lambda in the statement of an if ends nothing: the else still finds its if.
        {"{ if (x) g([] { a(); }); else h(); k(); }",
         "if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) g ( [ ] {  ZUB_LAMBDA_START(0) a ( ) ; }  ZUB_LAMBDA_END(1) ) "
         "; else h ( ) ; k ( ) ; }  ZUB_FEND(\"f\", 2, 0) ",
         {"20 1 0 0 1 x", "4 1 0 0 2 lambda-[]()", "5 1 1 1 2", "3 1 2 0 1", "40 1 2 0 1", "3 1 3 0 1",
          "1 1 4 2 0 f"}},
    };
    for (const Construct& c : cases) {
        std::string out = instrument(std::string("void f() ") + c.body, LANG_CXX);
        const std::string head = "void f ( ) { ZUB_FSTART(\"f\", 0) ";
        ASSERT_EQ(out.substr(0, head.size()), head) << c.body;
        EXPECT_EQ(out.substr(head.size()), std::string(c.instrumented) + "\n") << c.body;
        std::vector<std::string> lines = records();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.records) << c.body;
    }
}

// In C, "costate" right before a "{" on its line opens a nested body that
// is a statement of its own (its end completes the if); anywhere else, and
// in C++, it is a name.
TEST_F(BodyLoop, CostateBlocksOfC) {
    EXPECT_EQ(instrument("void f(int x) { if (x) costate /* c */ { a(); } else a(); costate = 1; }"),
              "void f ( int x ) { ZUB_FSTART(\"f\", 0) if ( ZUB_COND_START(0) x ZUB_COND_END(0) ) costate {  "
              "ZUB_LAMBDA_START(0) a ( ) ; }  ZUB_LAMBDA_END(1) else a ( ) ; costate = 1 ; }  ZUB_FEND(\"f\", 2, 0) \n");
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1 0 0 0 f", "90 0 0 0 0 ( int x )", "20 1 0 0 1 x",
                                                   "4 1 0 0 2 lambda-()->", "5 1 1 1 2", "3 1 1 0 1", "40 1 1 0 1",
                                                   "3 1 2 0 1", "1 1 3 2 0 f"}));
    EXPECT_EQ(instrument("void f(int x) { costate { a(); } }", LANG_CXX),
              "void f ( int x ) { ZUB_FSTART(\"f\", 0) costate { a ( ) ; } }  ZUB_FEND(\"f\", 0, 0) \n");
}

// A handler's end probe and record come exactly when its start probe came,
// whatever a skip region did in between.
TEST_F(BodyLoop, HandlerEndsFollowTheirStart) {
    EXPECT_EQ(instrument("void f() try { } catch (int) { \"ZUB SKIP\"; } catch (...) { }", LANG_CXX),
              "void f ( ) try { ZUB_FSTART(\"f\", 0) }  ZUB_FEND(\"f\", 0, 0) catch ( int ) {  ZUB_CTRCATCH_START(1) "
              "\"ZUB SKIP\" ; }  ZUB_CTRCATCH_END(\"f\", 2) catch ( ... ) { } \n");
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1 0 0 0 f", "90 0 0 0 0 ( )", "43 1 0 0 0", "1 1 1 0 0 f",
                                                   "63 1 1 1 0 int", "3 1 1 0 0"}));
    EXPECT_EQ(instrument("void f() try { \"ZUB SKIP\"; } catch (int) { \"ZUB ENDSKIP\"; } catch (...) { }", LANG_CXX),
              "void f ( ) try { ZUB_FSTART(\"f\", 0) \"ZUB SKIP\" ; }  ZUB_FEND(\"f\", 0, 0) catch ( int ) { "
              "\"ZUB ENDSKIP\" ; } catch ( ... ) {  ZUB_CTRCATCH_START(1) }  ZUB_CTRCATCH_END(\"f\", 2) \n");
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1 0 0 0 f", "90 0 0 0 0 ( )", "43 1 0 0 0", "1 1 0 0 0 f",
                                                   "63 1 0 1 0 ...", "3 1 1 0 0"}));
}

// Every token of a body is echoed once, in order, whatever it holds.
TEST_F(BodyLoop, EchoesEveryToken) {
    const char* text =
        "void f(int a) {\n"
        "  int v[] = {1, 2};\n"
        "  [[maybe_unused]] int w = 0;\n"
        "  switch (a) { case 1: { } default: break; }\n"
        "  do { a--; } while (a);\n"
        "  auto l = [&](int x) { return x; };\n"
        "  { { } }\n"
        "}\n"
        "int after;\n";
    std::string out = instrument(text, LANG_CXX);
    EXPECT_EQ(out,
              "void f ( int a ) { ZUB_FSTART(\"f\", 0) \n"
              "int v [ ] = { 1 , 2 } ; \n"
              "[[ maybe_unused ]] int w = 0 ; \n"
              "switch ( a ) { case 1 :  ZUB_CASE_CURR1(0) { }  ZUB_CASE_PREV(1) default :  ZUB_CASE_CURR2(1)  "
              "ZUB_STMT_JUMP(2) break ;  ZUB_STMT_END } \n"
              "do { a -- ; } while ( ZUB_COND_START(0) a ZUB_COND_END(0) ) ; \n"
              "auto l = [ & ] ( int x ) {  ZUB_LAMBDA_START(3)  ZUB_STMT_RETURN(\"f\", 4, 0) return x ;  "
              "ZUB_STMT_END }  ZUB_LAMBDA_END_NR ; \n"
              "{ { } } \n"
              "}  ZUB_FEND(\"f\", 5, 0) \n"
              "int after ; \n");
    EXPECT_EQ(g_anal.block_level, 0u);
    EXPECT_EQ(g_anal.body.stack, nullptr);
}

TEST_F(BodyLoop, EndOfInputInsideABodyIsASyntaxError) {
    forked::Result r = forked::run([this] { walk("void f(void) { if (a) { b(); }\n"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Syntax error in file"), std::string::npos) << r.err;
}

}  // namespace
