// Token skipping: balanced runs, runs up to a stop token, attribute
// arguments and the raw copy of inline assembler.
#include <gtest/gtest.h>

#include "token_skip.h"
#include "readertest.h"

namespace {

class SkipTest : public ReaderTest {
protected:
    // Opens the text (a C file, so that no names are joined) and reads and
    // echoes its first `first` tokens, as the caller of a skip would.
    void start(const std::string& input, int first = 0, Language language = LANG_C) {
        open(input, language);
        for (int i = 0; i < first; ++i) {
            TokenCode code = tok_next();
            out_emit_token(g_tok_text, code);
        }
    }
    // The output so far, and the code and text of the next token.
    std::string rest() {
        TokenCode code = tok_next();
        std::string next = std::to_string(code) + " " + g_tok_text;
        return output() + "|" + next;
    }
    static std::string next_is(TokenCode code, const std::string& text) {
        return std::to_string(code) + " " + text;
    }
};

TEST_F(SkipTest, BalancedRuns) {
    start("( a, (b), c) d", 1);
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    EXPECT_EQ(rest(), "( a , ( b ) , c \n|" + next_is(TOK_RPAREN, ")"));

    start("vector<int>> x");
    tok_skip_balanced(TOK_LESS, TOK_GREATER);
    EXPECT_EQ(rest(), "vector < int \n|" + next_is(TOK_SHR, ">>"));

    start("a >> 2 > b");
    tok_skip_balanced(TOK_LESS, TOK_GREATER);
    EXPECT_EQ(rest(), "a >> 2 \n|" + next_is(TOK_GREATER, ">"));

    start("(a < b) > c");
    tok_skip_balanced(TOK_LESS, TOK_GREATER);
    EXPECT_EQ(rest(), "( a < b ) \n|" + next_is(TOK_GREATER, ">"));

    start("x (y [z] w) v");
    tok_skip_balanced_if_next(TOK_LBRACKET, TOK_RBRACKET);  // not next: nothing
    tok_next();
    out_emit_token(g_tok_text, TOK_IDENT);
    tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
    EXPECT_EQ(rest(), "x ( y [ z ] w ) \n|" + next_is(TOK_IDENT, "v"));

    // "[ [fallthrough]]" after its first "[": the attribute name is renamed.
    start("[ [fallthrough]] [ [clang::fallthrough]]", 1, LANG_CXX);
    tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
    EXPECT_EQ(rest(), "[ [ fallthrough_disabled_by_zub ] \n|" + next_is(TOK_RBRACKET, "]"));
}

TEST_F(SkipTest, RunsUpToAStopToken) {
    start("int a[] = { 1, 2 }; b");
    tok_skip_until(TOK_SEMICOLON);
    EXPECT_EQ(rest(), "int a [ ] = { 1 , 2 } \n|" + next_is(TOK_SEMICOLON, ";"));

    start("{ 1, 2 }, b");
    tok_skip_until_nested(TOK_COMMA, SKIP_GROUP_BRACES);
    EXPECT_EQ(rest(), "{ 1 , 2 } \n|" + next_is(TOK_COMMA, ","));

    start("x y } z");
    tok_skip_until_nested(TOK_COMMA, SKIP_GROUP_BRACES);
    EXPECT_EQ(rest(), "x y \n|" + next_is(TOK_RBRACE, "}"));

    start("template <class T, class U> f(a, b), c", 0, LANG_CXX);
    tok_skip_until(TOK_COMMA);
    EXPECT_EQ(rest(), "template < class T , class U > f ( a \n|" + next_is(TOK_COMMA, ","));

    start("a ; b , c");
    tok_skip_until_either(TOK_COMMA, TOK_SEMICOLON);
    EXPECT_EQ(rest(), "a \n|" + next_is(TOK_SEMICOLON, ";"));

    // A pragma line of the tool goes to its handler and keeps its line.
    start("a\n#pragma ZUB skip\nb;");
    tok_skip_until(TOK_SEMICOLON);
    EXPECT_EQ(rest(), "a \n\nb \n|" + next_is(TOK_SEMICOLON, ";"));
}

TEST_F(SkipTest, AttributeArguments) {
    struct Case {
        const char* input;
        uint8_t naked;
        const char* echoed;
    } cases[] = {
        {"((naked)) x", 1, "( ( naked ) \n"},
        {"((noinline)) x", 0, "( ( noinline ) \n"},
        {"((aligned(8), naked)) x", 0, "( ( aligned ( 8 ) , naked ) \n"},
        {"(packed) x", 0, "( packed ) \n"},
        {"x", 0, ""},
    };
    for (const Case& c : cases) {
        start(c.input);
        EXPECT_EQ(tok_skip_attribute_args(TOK_LPAREN, TOK_RPAREN), c.naked) << c.input;
        std::string after = c.input[0] == '(' && c.input[1] == '(' ? next_is(TOK_RPAREN, ")") : next_is(TOK_IDENT, "x");
        EXPECT_EQ(rest(), std::string(c.echoed) + "|" + after) << c.input;
    }
}

TEST_F(SkipTest, InlineAssembler) {
    config("DIALECT_C=MICROSOFT");
    config("ASSEMBLY_COMMENT_CHARS=;");
    // The single-statement form ends with its line.
    start("f( __asm mov eax, 1\n x)", 2);
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    uint32_t statements = g_stmt_count;
    EXPECT_EQ(rest(), "f ( __asm  mov eax, 1\nx \n|" + next_is(TOK_RPAREN, ")"));
    EXPECT_EQ(statements, 1u);

    // A body copied after its "{" ends at the matching "}", which comes next;
    // a comment character hides braces up to the end of its line.
    start("{\n mov eax, {1} ; }\n add }\n y", 1);
    tok_copy_asm_block();
    EXPECT_EQ(g_cur_line, 3u);
    EXPECT_EQ(rest(), "{ \n mov eax, {1} ; }\n add \n|" + next_is(TOK_RBRACE, "}"));

    // The statement form: the block's own "}" closes its level; the copy
    // runs on to the "}" of the enclosing block.
    start("{ __asm {\n mov a, b\n }\n}", 2);
    tok_copy_asm_block();
    EXPECT_EQ(rest(), "{ __asm  {\n mov a, b\n }\n|" + next_is(TOK_RBRACE, "}"));

    // An operand list in parentheses is read as tokens.
    start("(__asm (\"nop\") ) z", 1);
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    EXPECT_EQ(rest(), "( __asm ( \"nop\" ) \n|" + next_is(TOK_RPAREN, ")"));
}

TEST_F(SkipTest, AssemblerIsNotCopiedRawInTheAnsiDialect) {
    config("DIALECT_C=ANSI");
    start("( asm mov eax, 1\n)", 1);
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    EXPECT_EQ(rest(), "( asm mov eax , 1 \n|" + next_is(TOK_RPAREN, ")"));
}

}  // namespace
