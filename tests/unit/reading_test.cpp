// The analyser's reading vocabulary: a peek leaves the current token (its
// text, line and what the token stream found for its name) as it was, a
// peeked name gets its findings back when it is read, and the reads echo
// as the stream's.
#include <gtest/gtest.h>

#include "name_table.h"
#include "qualified_names.h"
#include "readertest.h"
#include "reading.h"
#include "token_skip.h"

namespace {

class ReadingTest : public ReaderTest {
protected:
    SymbolEntry* a = nullptr;
    SymbolEntry* b = nullptr;
    SymbolEntry* c = nullptr;

    // A, B and C are type names; the input follows.
    void open_with_types(const std::string& input) {
        open(input);
        a = sym_define("A", st_class, nullptr, nullptr);
        b = sym_define("B", st_class, nullptr, nullptr);
        c = sym_define("C", st_class, nullptr, nullptr);
    }

    // The current token is `text` on `line`, with `entry` found for it.
    static void expect_current(const char* text, uint32_t line, SymbolEntry* entry) {
        EXPECT_EQ(g_tok_text, text);
        EXPECT_EQ(g_cur_line, line);
        EXPECT_EQ(g_last_symbol, entry);
    }
};

TEST_F(ReadingTest, PeeksLeaveTheCurrentTokenAndGiveTheTextAhead) {
    open_with_types("A\n( B ) C x");
    EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
    expect_current("A", 1, a);
    std::string text;
    EXPECT_EQ(rd_peek(&text), TOK_LPAREN);
    EXPECT_EQ(text, "(");
    expect_current("A", 1, a);
    EXPECT_EQ(rd_peek_further(&text), TOK_TYPE_NAME);
    EXPECT_EQ(text, "B");
    expect_current("A", 1, a);
    EXPECT_EQ(rd_peek_at(3, &text), TOK_TYPE_NAME);
    EXPECT_EQ(text, "C");
    expect_current("A", 1, a);
    // Each token read gets its own text and findings back, queued or not.
    EXPECT_EQ(rd_read_echo(), TOK_LPAREN);
    EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
    expect_current("B", 2, b);
    EXPECT_EQ(decl_code_before(), TOK_LPAREN);
    EXPECT_EQ(rd_read_echo(), TOK_RPAREN);
    EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
    expect_current("C", 2, c);
    EXPECT_EQ(rd_read_echo(), TOK_IDENT);
    expect_current("x", 2, nullptr);
    EXPECT_EQ(rd_read_echo(), TOK_EOF);
    EXPECT_EQ(output(), "A \n( B ) C x \n");
}

// Tokens that the stream's own runs take from the queue drop the findings
// kept for them: a name read afterwards has its own.
TEST_F(ReadingTest, FindingsFollowTheirTokenPastTheStreamsOwnReads) {
    open_with_types("A ( B ) C ; x");
    rd_read_echo();
    RdLookahead ahead;
    while (ahead.next() != TOK_SEMICOLON) {
    }
    expect_current("A", 1, a);
    EXPECT_EQ(tok_next_echo(), TOK_LPAREN);  // taken by the stream alone
    EXPECT_EQ(tok_next_echo(), TOK_TYPE_NAME);
    EXPECT_EQ(tok_next_echo(), TOK_RPAREN);
    EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
    expect_current("C", 1, c);
    tok_skip_until(TOK_SEMICOLON);  // the ";" stays queued
    EXPECT_EQ(rd_read_echo(), TOK_SEMICOLON);
    EXPECT_EQ(rd_read_echo(), TOK_IDENT);
    expect_current("x", 1, nullptr);
    EXPECT_EQ(output(), "A ( B ) C ; x \n");
}

// The peek-read pair: a token kept stays next with the current token as
// before; a token taken is read, and either way the output is the same.
TEST_F(ReadingTest, PeekReadKeepsOrTakes) {
    open_with_types("A\nB\nC ; x");
    rd_read_echo();
    EXPECT_EQ(rd_peek_read(), TOK_TYPE_NAME);
    rd_keep_peeked();
    expect_current("A", 1, a);
    std::string text;
    EXPECT_EQ(rd_peek(&text), TOK_TYPE_NAME);
    EXPECT_EQ(text, "B");
    EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
    expect_current("B", 2, b);
    EXPECT_EQ(rd_peek_read(), TOK_TYPE_NAME);
    EXPECT_EQ(rd_take_peeked(), TOK_TYPE_NAME);
    expect_current("C", 3, c);
    EXPECT_EQ(decl_code_before(), TOK_TYPE_NAME);
    rd_echo(TOK_TYPE_NAME);
    EXPECT_TRUE(rd_accept(TOK_SEMICOLON));
    EXPECT_FALSE(rd_accept(TOK_SEMICOLON));
    EXPECT_EQ(g_tok_text, ";");
    EXPECT_EQ(rd_read_echo_as(TOK_TYPE_NAME), TOK_IDENT);
    EXPECT_EQ(output(), "A \nB \nC ; x \n");
}

// A token of the peek-read pair handed to the stream's skip: the skip
// takes it first, the findings stay as after a peek, and the output is that
// of the token read from the queue.
TEST_F(ReadingTest, PeekReadPassesTheTokenToTheSkip) {
    open_with_types("A (\nB\n) C");
    rd_read_echo();
    EXPECT_EQ(rd_read_echo(), TOK_LPAREN);
    EXPECT_EQ(rd_peek_read(), TOK_TYPE_NAME);
    rd_pass_peeked();
    EXPECT_EQ(g_last_symbol, a);
    EXPECT_EQ(rd_read_through(TOK_LPAREN, TOK_RPAREN), TOK_RPAREN);
    expect_current(")", 3, a);
    EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
    expect_current("C", 3, c);
    EXPECT_EQ(output(), "A ( \nB \n) C \n");
}

// A group read through: the closer is taken as the skip read it, or from
// the queue when it was looked at before; the current token and the output
// are the same either way.
TEST_F(ReadingTest, ReadThroughTakesTheCloserReadOrQueued) {
    for (bool looked_at : {false, true}) {
        SCOPED_TRACE(looked_at);
        open_with_types("( A\n)\nB");
        EXPECT_EQ(rd_read_echo(), TOK_LPAREN);
        if (looked_at) {
            EXPECT_EQ(rd_peek_at(1), TOK_RPAREN);
        }
        EXPECT_EQ(rd_read_through(TOK_LPAREN, TOK_RPAREN), TOK_RPAREN);
        EXPECT_EQ(g_tok_text, ")");
        EXPECT_EQ(g_cur_line, 2u);
        EXPECT_EQ(decl_code_before(), TOK_LPAREN);
        EXPECT_FALSE(tok_read_ahead());
        EXPECT_EQ(rd_read_echo(), TOK_TYPE_NAME);
        expect_current("B", 3, b);
        EXPECT_EQ(output(), "( A \n) \nB \n");
    }
}

// The peek-read pair's token taken and echoed: as rd_read_echo reads it,
// whether the peek read it from the input or found it queued.
TEST_F(ReadingTest, PeekReadTakesAndEchoes) {
    for (bool looked_at : {false, true}) {
        SCOPED_TRACE(looked_at);
        open_with_types("A\nB ;");
        rd_read_echo();
        if (looked_at) {
            EXPECT_EQ(rd_peek(), TOK_TYPE_NAME);
        }
        EXPECT_EQ(rd_peek_read(), TOK_TYPE_NAME);
        EXPECT_EQ(rd_take_peeked_echo(), TOK_TYPE_NAME);
        expect_current("B", 2, b);
        EXPECT_EQ(decl_code_before(), TOK_TYPE_NAME);
        EXPECT_EQ(rd_read_echo(), TOK_SEMICOLON);
        EXPECT_EQ(output(), "A \nB ; \n");
    }
}

}  // namespace
