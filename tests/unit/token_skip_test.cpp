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

// Each run: the text, the tokens read (and echoed) before the skip, the
// skip itself; then what was echoed, and the token that comes next.
TEST_F(SkipTest, Runs) {
    using Skip = void (*)();
    struct Case {
        const char* input;
        int first;
        Language language;
        Skip skip;
        const char* echoed;
        TokenCode next;
        const char* next_text;
    } cases[] = {
        // Balanced runs after their opener, which stays unread.
        {"( a, (b), c) d", 1, LANG_C, [] { tok_skip_balanced(TOK_LPAREN, TOK_RPAREN); }, "( a , ( b ) , c \n",
         TOK_RPAREN, ")"},
        {"vector<int>> x", 0, LANG_C, [] { tok_skip_balanced(TOK_LESS, TOK_GREATER); }, "vector < int \n", TOK_SHR,
         ">>"},
        {"a >> 2 > b", 0, LANG_C, [] { tok_skip_balanced(TOK_LESS, TOK_GREATER); }, "a >> 2 \n", TOK_GREATER, ">"},
        {"(a < b) > c", 0, LANG_C, [] { tok_skip_balanced(TOK_LESS, TOK_GREATER); }, "( a < b ) \n", TOK_GREATER,
         ">"},
        {"x (y [z] w) v", 1, LANG_C,
         [] {
             tok_skip_balanced_if_next(TOK_LBRACKET, TOK_RBRACKET);  // not next: nothing
             tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
         },
         "x ( y [ z ] w ) \n", TOK_IDENT, "v"},
        // "[ [fallthrough]]" after its first "[": the attribute name is renamed.
        {"[ [fallthrough]] [ [clang::fallthrough]]", 1, LANG_CXX,
         [] { tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET); }, "[ [ fallthrough_disabled_by_zub ] \n", TOK_RBRACKET,
         "]"},
        // A name there glued to the next token keeps the run whole: "\xC0" and
        // "3." to a compiler, not "3" and ".".
        {"[ [\xC0" "3.]]", 1, LANG_CXX, [] { tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET); }, "[ [ \xC0" "3.] \n",
         TOK_RBRACKET, "]"},
        // Assembler outside the MICROSOFT and BORLAND dialects is read as tokens.
        {"( asm mov eax, 1\n)", 1, LANG_C, [] { tok_skip_balanced(TOK_LPAREN, TOK_RPAREN); },
         "( asm mov eax , 1 \n", TOK_RPAREN, ")"},
        // Runs up to a stop token.
        {"int a[] = { 1, 2 }; b", 0, LANG_C, [] { tok_skip_until(TOK_SEMICOLON); }, "int a [ ] = { 1 , 2 } \n",
         TOK_SEMICOLON, ";"},
        {"{ 1, 2 }, b", 0, LANG_C, [] { tok_skip_until_nested(TOK_COMMA, SKIP_GROUP_BRACES); }, "{ 1 , 2 } \n",
         TOK_COMMA, ","},
        {"x y } z", 0, LANG_C, [] { tok_skip_until_nested(TOK_COMMA, SKIP_GROUP_BRACES); }, "x y \n", TOK_RBRACE,
         "}"},
        {"template <class T, class U> f(a, b), c", 0, LANG_CXX, [] { tok_skip_until(TOK_COMMA); },
         "template < class T , class U > f ( a \n", TOK_COMMA, ","},
        {"a ; b , c", 0, LANG_C, [] { tok_skip_until_either(TOK_COMMA, TOK_SEMICOLON); }, "a \n", TOK_SEMICOLON,
         ";"},
        {"a b", 0, LANG_C, [] { tok_skip_until(TOK_SEMICOLON); }, "a b \n", TOK_EOF, ""},
        // A pragma line of the tool goes to its handler and keeps its line.
        {"a\n#pragma ZUB skip\nb;", 0, LANG_C, [] { tok_skip_until(TOK_SEMICOLON); }, "a \n\nb \n", TOK_SEMICOLON,
         ";"},
    };
    for (const Case& c : cases) {
        start(c.input, c.first, c.language);
        c.skip();
        EXPECT_EQ(rest(), std::string(c.echoed) + "|" + next_is(c.next, c.next_text)) << c.input;
    }
    // A lexical error inside a run stops the program.
    EXPECT_EXIT(
        {
            start("( a, 'b");
            tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
        },
        testing::ExitedWithCode(1), "error 26: Syntax error in file src.c at line 1 \n");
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

    // Tokens peeked past the keyword (a condition read ahead to its end) go
    // on as tokens, in their order: the raw text after them is none of the
    // keyword's.
    start("f( __asm mov eax, 1\n x) y;", 2);
    for (TokenCode code = tok_peek(); code != TOK_RPAREN;) code = tok_peek_further();
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    EXPECT_EQ(rest(), "f ( __asm mov eax , 1 \nx \n|" + next_is(TOK_RPAREN, ")"));

    // A body copied after its "{" ends at the matching "}", which comes next;
    // a comment character hides braces up to the end of its line.
    start("{\n mov eax, {1} ; }\n add }\n y", 1);
    tok_copy_asm_block();
    EXPECT_EQ(g_cur_line, 3u);
    EXPECT_EQ(rest(), "{ \n mov eax, {1} ; }\n add \n|" + next_is(TOK_RBRACE, "}"));

    // A line splice stays in the copied text where it stands.
    start("{\n mov eax,\\\n 1\n }\n y", 1);
    tok_copy_asm_block();
    EXPECT_EQ(g_cur_line, 4u);
    EXPECT_EQ(rest(), "{ \n mov eax,\\\n 1\n \n|" + next_is(TOK_RBRACE, "}"));
    EXPECT_EQ(g_cur_line, 4u);

    // A body copied up to the "}" that ends it, after the tokens read first.
    struct CopyToBrace {
        const char* input;
        int read_first;
        const char* copied;
    };
    auto check_copy_to_brace = [&](const CopyToBrace& c) {
        start(c.input, c.read_first);
        tok_copy_asm_block();
        EXPECT_EQ(rest(), c.copied + next_is(TOK_RBRACE, "}")) << c.input;
    };

    // A "}" that ends the copy right after text, or after text and splices,
    // leaves a blank in its place: a probe written before the "}" would join
    // that text.
    for (const CopyToBrace& c : {CopyToBrace{"{\n mov b}", 1, "{ \n mov b \n|"},
                                 CopyToBrace{"{\n mov b\\\n}", 1, "{ \n mov b\\\n \n|"},
                                 CopyToBrace{"{\n mov b\\\r\n\\\n}", 1, "{ \n mov b\\\n\\\n \n|"},
                                 CopyToBrace{"{\n mov b \\\n}", 1, "{ \n mov b \\\n|"}})
        check_copy_to_brace(c);

    // A zero byte is copied as text: only the end of the input ends the copy.
    start(std::string("{\n mov \0 1\n }\n y", 16), 1);
    tok_copy_asm_block();
    EXPECT_EQ(g_cur_line, 3u);
    EXPECT_EQ(rest(), std::string("{ \n mov \0 1\n \n|", 15) + next_is(TOK_RBRACE, "}"));

    // A backslash that ends the input (no line end after it, blanks may
    // follow) is copied; an empty comment keeps it from splicing the line end
    // that the output adds.
    config("DIALECT_C=BORLAND");
    struct Open {
        const char* input;
        const char* copied;
    } open_ends[] = {
        {"f( asm\\", "\\/**/\n"},
        {"f( asm mov \\ \t", " mov \\ \t/**/\n"},
        {"f( asm \\\\", " \\\\/**/\n"},
        {"f( asm \\\r", " \\\r/**/\n"},
        {"f( asm \\x", " \\x\n"},
        {"f( asm \\\n", " \\\n"},
    };
    for (const Open& c : open_ends) {
        start(c.input, 2);
        tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
        EXPECT_EQ(rest(), "f ( asm " + std::string(c.copied) + "|" + next_is(TOK_EOF, "")) << c.input;
    }
    config("DIALECT_C=MICROSOFT");

    // A directive line among the copied lines is read as one: a line marker
    // renumbers the lines after it, and a "}" on it ends nothing.
    start("{ __asm\n  # 7 \"a.c\" }\n mov a, b\n#pragma x\n}", 2);
    tok_copy_asm_block();
    EXPECT_EQ(g_cur_line, 9u);
    EXPECT_EQ(rest(), "{ __asm \n  # 7 \"a.c\" }\n mov a, b\n#pragma x\n|" + next_is(TOK_RBRACE, "}"));

    // A splice before the "#" stays in its place: each ends a line of the
    // input, and the lines after the directive keep their numbers.
    for (const CopyToBrace& c : {CopyToBrace{"{ __asm\n\\\n#\n mov\n}", 2, "{ __asm \n\\\n#\n mov\n|"},
                                 CopyToBrace{"{ __asm\n  \\\n\\\n  # 7\n mov\n}", 2,
                                             "{ __asm \n\\\n\\\n  # 7\n mov\n|"}})
        check_copy_to_brace(c);

    // A zero byte before the "#" stays text of its own, as the reader has it.
    start(std::string("{ __asm\n\0# 7 }\n mov\n}", 22), 2);
    tok_copy_asm_block();
    EXPECT_EQ(g_cur_line, 8u);
    EXPECT_EQ(rest(), "{ __asm \n" + std::string(1, '\0') + "\n# 7 }\n mov\n|" + next_is(TOK_RBRACE, "}"));

    // A directive line that ends in a backslash and a carriage return goes on
    // in the next line only where the dialect counts that as a splice
    // (MICROSOFT); elsewhere the next line stays the block's own.
    struct Splice {
        const char* dialect;
        const char* copied;
    } splices[] = {
        {"DIALECT_C=BORLAND", "{ asm \n#x\\\r\n mov\n|"},
        {"DIALECT_C=MICROSOFT", "{ asm \n#x\\\n mov\n|"},
    };
    for (const Splice& c : splices) {
        config(c.dialect);
        start("{ asm\n#x\\\r\n mov\n}", 2);
        tok_copy_asm_block();
        EXPECT_EQ(rest(), c.copied + next_is(TOK_RBRACE, "}")) << c.dialect;
    }

    // The compiler's comments hide braces, quotes and directive lines as a
    // comment character does: "//" to the end of its line, "/*" to its
    // "*/" over lines; the single-line form goes on to the end of the line
    // after the comment.
    struct Commented {
        int first;
        const char* input;
        const char* copied;
        uint32_t line;
    } comments[] = {
        {1, "{\n mov a // }\n add }\n y", "{ \n mov a // }\n add \n|", 3},
        {1, "{\n mov a // ' \"\n add }\n y", "{ \n mov a // ' \"\n add \n|", 3},
        {1, "{\n mov /* }\n } ' */ add }\n y", "{ \n mov /* }\n } ' */ add \n|", 3},
        {1, "{\n mov /*/ } */ add }\n y", "{ \n mov /*/ } */ add \n|", 2},
        {1, "{\n mov \"//\" }\n y", "{ \n mov \"//\" \n|", 2},
        {2, "{ __asm\n/*\n# 7\n*/ mov\n}", "{ __asm \n/*\n# 7\n*/ mov\n|", 5},
    };
    for (const Commented& c : comments) {
        start(c.input, c.first);
        tok_copy_asm_block();
        EXPECT_EQ(g_cur_line, c.line) << c.input;
        EXPECT_EQ(rest(), c.copied + next_is(TOK_RBRACE, "}")) << c.input;
    }
    start("f( __asm mov /* a\n b */ c\n x)", 2);
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    EXPECT_EQ(rest(), "f ( __asm  mov /* a\n b */ c\nx \n|" + next_is(TOK_RPAREN, ")"));

    // A splice right after the "}" that ends the copy goes out after it.
    start("{\n mov }\\\n y", 1);
    tok_copy_asm_block();
    EXPECT_EQ(tok_next(), TOK_RBRACE);
    EXPECT_EQ(g_cur_line, 2u);
    out_emit_token(g_tok_text, TOK_RBRACE);
    EXPECT_EQ(rest(), "{ \n mov } \\\n|" + next_is(TOK_IDENT, "y"));

    // A blank takes the place of a "}" that ends the copy right after text,
    // so that a probe written before the "}" stays apart from that text.
    start("{\n mov b}\n y", 1);
    tok_copy_asm_block();
    out_emit_probe("ZUB_BLOCK_END ", 0);
    EXPECT_EQ(rest(), "{ \n mov b ZUB_BLOCK_END \n|" + next_is(TOK_RBRACE, "}"));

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

}  // namespace
