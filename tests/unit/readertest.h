// A fixture for tests of the source reader: writes a preprocessed text to a
// temporary file, opens it as the current file and collects what the reader
// returns and echoes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "token_stream.h"
#include "tokens.h"
#include "testutil.h"

struct ReadToken {
    uint32_t code;
    std::string text;
    uint32_t line;
    bool operator==(const ReadToken& o) const { return code == o.code && text == o.text && line == o.line; }
};

inline std::ostream& operator<<(std::ostream& os, const ReadToken& t) {
    return os << "{" << t.code << ", \"" << t.text << "\", " << t.line << "}";
}

// A token's code and text, for comparing what the reader returns.
struct Tok {
    uint32_t code;
    std::string text;
    bool operator==(const Tok& o) const { return code == o.code && text == o.text; }
};
inline std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.code << ", \"" << t.text << "\"}";
}
using Toks = std::vector<Tok>;

class ReaderTest : public ::testing::Test {
protected:
    testutil::TempDir dir;

    void SetUp() override {
        cfg_create_store();
        config("DIALECT_C=ANSI");  // a file keeps the last dialect read: start from a known one
        config("DIALECT_CXX=ANSI");
        lang_set(LANG_CXX);
        parse_reset_for_file("src.c");
    }

    void TearDown() override {
        lex_close_input();
        out_finish_file("src.c");  // closes the output a test left open
    }

    // Sets a configuration line, such as "DIALECT_CXX=MICROSOFT", before open().
    static void config(const std::string& line) { ASSERT_EQ(cfg_parse_assignment(line), MSG_NO_ERROR); }

    // Begins a file "src.c" whose preprocessed text is `input`, as the
    // driver does: the output, the per-file start, the input.
    void open(const std::string& input, Language language = LANG_CXX) {
        lang_set(language);
        testutil::write_file(dir.file("in.i"), input);
        out_begin_file(dir.file("out.c"));
        parse_reset_for_file("src.c");
        ASSERT_EQ(lex_open_file(dir.file("in.i")), MSG_NO_ERROR);
    }

    // Raw lexer tokens up to the end of input.
    static std::vector<ReadToken> lex_all() {
        std::vector<ReadToken> out;
        std::string text;
        for (uint32_t code; (code = lex_get_token(text)) != TOK_EOF;) out.push_back({code, text, g_cur_line});
        return out;
    }

    // Tokens of the stream up to the end of input, each echoed as read.
    static std::vector<ReadToken> stream_all() {
        std::vector<ReadToken> out;
        for (uint32_t code; (code = tok_next()) != TOK_EOF;) {
            out.push_back({code, g_tok_text, g_cur_line});
            out_emit_token(g_tok_text, code);
        }
        return out;
    }

    // The written file after its head (which ends with the "#line 1" line).
    std::string output() {
        out_end_line();
        out_finish_file("src.c");
        std::string text = testutil::read_file(dir.file("out.c"));
        size_t head = text.find("#line 1 \"");
        return head == std::string::npos ? text : text.substr(text.find('\n', head) + 1);
    }
};
