// The condition tree: which tokens of a decision split it, and the tree of
// not, and, or, parenthesis and condition nodes parsed from them.
#include <gtest/gtest.h>

#include "analysertest.h"
#include "condition_tree.h"
#include "name_table.h"

namespace {

// The tree as text: NOT(x), PAREN[opening](x), AND(x,y), OR(x,y), and a
// condition as {its tokens}.
std::string render(const Decision& d, int32_t root) {
    std::string out;
    cond_walk(d.nodes, root, [&](int32_t index, CondWalkStep step) {
        const ConditionNode& n = d.nodes[index];
        const char* name = n.kind == CN_NOT ? "NOT(" : n.kind == CN_AND ? "AND(" : n.kind == CN_OR ? "OR(" : "";
        switch (step) {
        case COND_WALK_LEAF: {
            std::string pieces;
            cond_for_each_piece(n, [&](const CondPiece& p) { pieces += (pieces.empty() ? "" : " ") + std::string(p.text); });
            out += "{" + pieces + "}";
            break;
        }
        case COND_WALK_ENTER:
            out += n.kind == CN_PAREN ? "PAREN[" + std::string(n.text) + "](" : name;
            break;
        case COND_WALK_MIDDLE:
            out += ",";
            break;
        case COND_WALK_LEAVE:
            out += ")";
            break;
        }
    });
    return out;
}

class ConditionTreeTest : public AnalyserTest {
protected:
    // Reads the decision of `kind` from the text and parses it; the tree as
    // text and the token that ended the decision.
    std::string tree(const std::string& input, uint32_t kind = 20, Language language = LANG_CXX) {
        start(input, language);
        Decision d;
        if (!cond_collect_tokens(d, kind)) return "(empty)";
        cond_start_parse(d);
        std::string out = render(d, cond_parse_or(d));
        tok_next();
        out += " |" + g_tok_text;
        cond_echo_passed_rest(d);
        return out;
    }

    // The kinds of the collected tokens as letters: ! & | ( ) o.
    std::string kinds(const std::string& input, uint32_t kind = 20) {
        start(input);
        Decision d;
        cond_collect_tokens(d, kind);
        std::string out;
        for (const ConditionToken& t : d.tokens) out += "!&|()o"[t.kind];
        cond_echo_passed_rest(d);
        return out;
    }
};

TEST_F(ConditionTreeTest, AndBindsTighterThanOrAndBothAssociateLeft) {
    EXPECT_EQ(tree("a && b || c )"), "OR(AND({a},{b}),{c}) |)");
    EXPECT_EQ(tree("a || b && c )"), "OR({a},AND({b},{c})) |)");
    EXPECT_EQ(tree("a || b || c )"), "OR(OR({a},{b}),{c}) |)");
    EXPECT_EQ(tree("a and b or not c )"), "OR(AND({a},{b}),{not c}) |)");
}

TEST_F(ConditionTreeTest, NotAndParentheses) {
    EXPECT_EQ(tree("!(a && b) )"), "NOT(PAREN[(](AND({a},{b}))) |)");
    EXPECT_EQ(tree("!a )"), "{! a} |)");
    EXPECT_EQ(tree("!!a )"), "{! ! a} |)");
    EXPECT_EQ(tree("((a || b)) )"), "PAREN[(](PAREN[(](OR({a},{b}))) |)");
    // A group followed by more of its operand is one condition.
    EXPECT_EQ(tree("(a || b) == c )"), "{( a || b ) == c} |)");
    EXPECT_EQ(tree("(p) && q )"), "AND(PAREN[(]({p}),{q}) |)");
    EXPECT_EQ(tree("i++ && j )"), "AND({i ++},{j}) |)");
}

TEST_F(ConditionTreeTest, WhatStaysInOneCondition) {
    // A comma, an assignment or a "?" keeps its group whole ...
    EXPECT_EQ(tree("f(a, b && c) || d )"), "OR({f ( a , b && c )},{d}) |)");
    EXPECT_EQ(kinds("f(a, b && c) || d )"), "o(ooooo)|o");
    EXPECT_EQ(tree("(x = a && b) || c )"), "OR(PAREN[(]({x = a && b}),{c}) |)");
    // ... and outside every parenthesis the whole decision.
    EXPECT_EQ(tree("a && b, c ;", 85), "{a && b , c} |;");
    EXPECT_EQ(tree("a ? b && c : d ;", 85), "{a ? b && c : d} |;");
    // The address of a label, an rvalue reference, an operator name.
    EXPECT_EQ(tree("x == &&lbl )"), "{x == && lbl} |)");
    EXPECT_EQ(tree("&&lbl == p )"), "{&& lbl == p} |)");
    EXPECT_EQ(tree("(&&lbl) )"), "PAREN[(]({&& lbl}) |)");
    EXPECT_EQ(tree("a || !&&lbl )"), "OR({a},{! && lbl}) |)");
    on_open([] { sym_define("T", st_class, nullptr, nullptr); });
    EXPECT_EQ(tree("f((T&&) r) && b )"), "AND({f ( ( T && ) r )},{b}) |)");
    EXPECT_EQ(tree("x.operator&&(y) )"), "{x . operator && ( y )} |)");
    // Braces and brackets are read whole.
    EXPECT_EQ(tree("v[i && j] && [&]{ return a || b; }() )"),
              "AND({v [ i && j ]},{[ & ] { return a || b ; } ( )}) |)");
}

TEST_F(ConditionTreeTest, FoldExpressionsAndTemplateArgumentsStayOneOperand) {
    EXPECT_EQ(tree("(args && ...) )"), "PAREN[(]({args && ...}) |)");
    EXPECT_EQ(tree("(... || args) && b )"), "AND(PAREN[(]({... || args}),{b}) |)");
    EXPECT_EQ(tree("(args && ... && x) || c )"), "OR(PAREN[(]({args && ... && x}),{c}) |)");
    EXPECT_EQ(tree("f(args...) && b )"), "AND({f ( args ... )},{b}) |)");
    EXPECT_EQ(tree("static_cast<T&&>(x) && y )"), "AND({static_cast < T && > ( x )},{y}) |)");
    EXPECT_EQ(tree("static_cast<A<B && C>>(x) || y )"), "OR({static_cast < A < B && C >> ( x )},{y}) |)");
    EXPECT_EQ(tree("obj.template get<a || b>() && c )"), "AND({obj.template  get<a || b> ( )},{c}) |)");
    // Brackets and braces in the argument list are read whole.
    EXPECT_EQ(tree("obj.template get<a[0]>() && c )"), "AND({obj.template  get<a[0]> ( )},{c}) |)");
    EXPECT_EQ(tree("static_cast<T>(x[i]) || c )"), "OR({static_cast < T > ( x [ i ] )},{c}) |)");
    EXPECT_EQ(tree("obj.template get<[] { return 1; }()>() && c )"),
              "AND({obj.template  get<[]  { return 1 ; } ( ) > ( )},{c}) |)");
    // An unknown name before "<" compares.
    EXPECT_EQ(tree("a < b && c > d )"), "AND({a < b},{c > d}) |)");
    // A variable template or a concept: the reader joins it with its arguments.
    on_open([] { sym_define("var_t", st_template, nullptr, nullptr); });
    EXPECT_EQ(tree("var_t<a && b> || c )"), "OR({var_t<a && b> },{c}) |)");
}

TEST_F(ConditionTreeTest, Casts) {
    EXPECT_EQ(tree("(unsigned)a && b )"), "AND({( unsigned ) a},{b}) |)");
    EXPECT_EQ(tree("(unsigned int)a && b )"), "AND({( unsigned int ) a},{b}) |)");
    EXPECT_EQ(tree("(bool)(a || b) && c )"), "AND(PAREN[( bool ) (](OR({a},{b})),{c}) |)");
    EXPECT_EQ(tree("(bool)!(a || b) )"), "NOT(PAREN[(](OR({a},{b}))) |)");
    EXPECT_EQ(tree("(int)(bool)x || y )"), "OR({( int ) ( bool ) x},{y}) |)");
    EXPECT_EQ(tree("(struct s *)p && q )"), "AND({( struct s * ) p},{q}) |)");
    // No type word, or nothing of the operand after it: no cast.
    EXPECT_EQ(tree("(*p) && q )"), "AND(PAREN[(]({* p}),{q}) |)");
    EXPECT_EQ(tree("(int) && q )", 20), "AND(PAREN[(]({int}),{q}) |)");
    // In C a typedef name is an identifier that the name table knows.
    on_open([] { sym_define("size_t", st_typedef, nullptr, nullptr); });
    EXPECT_EQ(tree("(size_t)n && m )", 20, LANG_C), "AND({( size_t ) n},{m}) |)");
}

TEST_F(ConditionTreeTest, NotOverACastGroupKeepsTheCastInItsText) {
    start("(bool)!(a || b) )");
    Decision d;
    cond_collect_tokens(d, 20);
    cond_start_parse(d);
    int32_t root = cond_parse_or(d);
    ASSERT_EQ(d.nodes[root].kind, CN_NOT);
    EXPECT_EQ(d.nodes[root].text, "( bool ) !");
    EXPECT_EQ(d.nodes[root].plain, "!");
    cond_echo_passed_rest(d);
}

TEST_F(ConditionTreeTest, EndsOfEachKind) {
    EXPECT_EQ(tree("a || (b) ; c", 23), "OR({a},PAREN[(]({b})) |;");
    EXPECT_EQ(tree("a && b ) c", 85), "AND({a},{b}) |)");
    EXPECT_EQ(tree("a && b ]", 85), "AND({a},{b}) |]");
    EXPECT_EQ(tree(") x"), "(empty)");
    // A pragma line inside a decision is misplaced: an empty line in its place.
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree("a &&\n#pragma ZUB count x\n b )"), "AND({a},{b}) |)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZUB++ warning 3: Bad or misplaced ZUB++ pragma \"#pragma ZUB count x\" in file src.c at line 2\n");
}

TEST_F(ConditionTreeTest, CollapseKeepsEveryTokenInOrder) {
    start("!(a && (bool)!b) || c )");
    Decision d;
    cond_collect_tokens(d, 20);
    cond_start_parse(d);
    int32_t root = cond_parse_or(d);
    cond_collapse_to_condition(d, root);
    EXPECT_EQ(render(d, root), "{! ( a && ( bool ) ! b ) || c}");
    cond_echo_passed_rest(d);
}

TEST_F(ConditionTreeTest, BrokenDecisionsAreSyntaxErrors) {
    for (std::string input : {"a || )", "a && )", "a ||", "(a || b"}) {
        SCOPED_TRACE(input);
        EXPECT_EXIT(tree(input), testing::ExitedWithCode(1), "ZUB\\+\\+ error 26: Syntax error in file src.c at line 1");
    }
}

// A decision of any length or nesting is read without recursion.
TEST_F(ConditionTreeTest, LongAndDeepDecisions) {
    std::string terms;
    for (int i = 0; i < 100000; ++i) terms += (i ? " || c" : "c") + std::to_string(i);
    start(terms + " )");
    Decision d;
    ASSERT_TRUE(cond_collect_tokens(d, 20));
    cond_start_parse(d);
    int32_t root = cond_parse_or(d);
    EXPECT_EQ(cond_conditions_in_order(d, root).size(), 100000u);
    cond_collapse_to_condition(d, root);
    EXPECT_EQ(d.nodes[root].tokens.size(), 199999u);
    cond_echo_passed_rest(d);

    std::string deep = std::string(100000, '(') + "a || b" + std::string(100000, ')') + " && " +
                       std::string(100000, '!') + "c )";
    start(deep);
    d.clear();
    ASSERT_TRUE(cond_collect_tokens(d, 20));
    cond_start_parse(d);
    root = cond_parse_or(d);
    EXPECT_EQ(cond_conditions_in_order(d, root).size(), 3u);
    cond_echo_passed_rest(d);
}

}  // namespace
