// The lexer and the token scanner: the character level (splices, comments,
// lines of any length), directive lines and line markers, literals with
// prefixes and suffixes, raw strings, operators, and their errors.
#include <gtest/gtest.h>

#include "counters.h"
#include "preerror.h"
#include "readertest.h"

namespace {

class LexTest : public ReaderTest {
protected:
    Toks lex(const std::string& input, Language language = LANG_CXX) {
        open(input, language);
        Toks out;
        for (const ReadToken& t : lex_all()) out.push_back({t.code, t.text});
        return out;
    }
};

TEST_F(LexTest, TokensOfEveryKind) {
    struct Case {
        std::string input;
        Toks tokens;
    } cases[] = {
        {"a<=>b", {{TOK_IDENT, "a"}, {TOK_OPERATOR, "<=>"}, {TOK_IDENT, "b"}}},
        {"a<=b <<= c<<d", {{TOK_IDENT, "a"}, {TOK_OPERATOR, "<="}, {TOK_IDENT, "b"}, {TOK_ASSIGN_OP, "<<="},
                            {TOK_IDENT, "c"}, {TOK_OPERATOR, "<<"}, {TOK_IDENT, "d"}}},
        {"x>>=1>>y>>>z", {{TOK_IDENT, "x"}, {TOK_ASSIGN_OP, ">>="}, {TOK_INT, "1"}, {TOK_SHR, ">>"}, {TOK_IDENT, "y"},
                           {TOK_SHR, ">>"}, {TOK_GREATER, ">"}, {TOK_IDENT, "z"}}},
        {"<::a <:b :> <%%> %:", {{TOK_LESS, "<"}, {TOK_SCOPE, "::"}, {TOK_IDENT, "a"}, {TOK_LBRACKET, "<:"},
                                 {TOK_IDENT, "b"}, {TOK_RBRACKET, ":>"}, {TOK_LBRACE, "<%"}, {TOK_RBRACE, "%>"},
                                 {TOK_DIRECTIVE, "%:"}}},
        {"a:::b", {{TOK_IDENT, "a"}, {TOK_COLON, ":"}, {TOK_SCOPE, "::"}, {TOK_IDENT, "b"}}},
        {"p->*q->r .* s...t..u", {{TOK_IDENT, "p"}, {TOK_OPERATOR, "->*"}, {TOK_IDENT, "q"}, {TOK_ARROW, "->"},
                                  {TOK_IDENT, "r"}, {TOK_OPERATOR, ".*"}, {TOK_IDENT, "s"}, {TOK_ELLIPSIS, "..."},
                                  {TOK_IDENT, "t"}, {TOK_DOT, "."}, {TOK_DOT, "."}, {TOK_IDENT, "u"}}},
        {"[[x]] ?? ? => == = ! != ~", {{TOK_ATTR_OPEN, "[["}, {TOK_IDENT, "x"}, {TOK_RBRACKET, "]"},
                                       {TOK_RBRACKET, "]"}, {TOK_OPERATOR, "??"}, {TOK_QUESTION, "?"},
                                       {TOK_FAT_ARROW, "=>"}, {TOK_OPERATOR, "=="}, {TOK_ASSIGN, "="},
                                       {TOK_NOT, "!"}, {TOK_OPERATOR, "!="}, {TOK_TILDE, "~"}}},
        {"a&&b&c||d|e^f&=1", {{TOK_IDENT, "a"}, {TOK_ANDAND, "&&"}, {TOK_IDENT, "b"}, {TOK_AMP, "&"}, {TOK_IDENT, "c"},
                              {TOK_OROR, "||"}, {TOK_IDENT, "d"}, {TOK_OPERATOR, "|"}, {TOK_IDENT, "e"},
                              {TOK_CARET, "^"}, {TOK_IDENT, "f"}, {TOK_ASSIGN_OP, "&="}, {TOK_INT, "1"}}},
        // Numbers.
        {"0x1Fu 1'000'000 0b1010 017 1.5e-3f .25 1e10 0x1.8p+1L 1.2.3 123_km 1f",
         {{TOK_INT, "0x1Fu"}, {TOK_INT, "1'000'000"}, {TOK_INT, "0b1010"}, {TOK_INT, "017"}, {TOK_FLOAT, "1.5e-3f"},
          {TOK_FLOAT, ".25"}, {TOK_FLOAT, "1e10"}, {TOK_FLOAT, "0x1.8p+1L"}, {TOK_DOTTED_NUMBER, "1.2.3"},
          {TOK_INT, "123_km"}, {TOK_INT, "1f"}}},
        // Literals with prefixes and suffixes.
        {"u8\"a\" xy\"b\" L'c' S'd' S\"e\" \"f\"L\"g\" \"h\"_km \"i\"u8\"j\" \"k\"u8R\"(l)\"",
         {{TOK_STRING, "u8\"a\""}, {TOK_IDENT, "xy"}, {TOK_STRING, "\"b\""}, {TOK_CHAR, "L'c'"}, {TOK_IDENT, "S"},
          {TOK_CHAR, "'d'"}, {TOK_STRING, "S\"e\""}, {TOK_STRING, "\"f\""}, {TOK_STRING, "L\"g\""},
          {TOK_STRING, "\"h\"_km"}, {TOK_STRING, "\"i\""}, {TOK_STRING, "u8\"j\""}, {TOK_STRING, "\"k\""},
          {TOK_STRING, "u8R\"(l)\""}}},
        {"'\\'' '\\\\' \"a\\\"b\" '\"'", {{TOK_CHAR, "'\\''"}, {TOK_CHAR, "'\\\\'"}, {TOK_STRING, "\"a\\\"b\""},
                                          {TOK_CHAR, "'\"'"}}},
        {"\"\\x0000000041\\101\\u00e9\"", {{TOK_STRING, "\"\\x00000041\\101\\u00e9\""}}},
        // Trigraphs stay as written outside literals; inside a literal the
        // second "?" of a pair is written "\?" (the same character), so that
        // no trigraph forms when the text is read again; a raw string keeps
        // its text.
        {"\"?\?!?\?=?\?/\" a?\?!b", {{TOK_STRING, "\"?\\?!?\\?=?\\?/\""}, {TOK_IDENT, "a"}, {TOK_OPERATOR, "??"},
                                 {TOK_NOT, "!"}, {TOK_IDENT, "b"}}},
        {"'?\?' \"?\?\?-\" \"\\?\?\\\\?\?\" R\"(?\?-)\" u8\"?\?\"",
         {{TOK_CHAR, "'?\\?'"}, {TOK_STRING, "\"?\\?\\?-\""}, {TOK_STRING, "\"\\?\\?\\\\?\\?\""},
          {TOK_STRING, "R\"(?\?-)\""}, {TOK_STRING, "u8\"?\\?\""}}},
        // UTF-8 and universal character names belong to identifiers; so do $ @ #.
        {"caf\xC3\xA9 = \xCE\xB1\\u00e9 $x a#b @", {{TOK_IDENT, "caf\xC3\xA9"}, {TOK_ASSIGN, "="},
                                                    {TOK_IDENT, "\xCE\xB1\\u00e9"}, {TOK_IDENT, "$x"},
                                                    {TOK_IDENT, "a#b"}, {TOK_IDENT, "@"}}},
        {"\xFF` \\", {{TOK_IDENT, "\xFF"}, {TOK_NONE, "`"}, {TOK_NONE, "\\"}}},
        // A NUL byte inside a literal is kept.
        {std::string("\"a\0b\" 'x\0'", 10), {{TOK_STRING, std::string("\"a\0b\"", 5)}, {TOK_CHAR, std::string("'x\0'", 4)}}},
    };
    for (const Case& c : cases) EXPECT_EQ(lex(c.input), c.tokens) << c.input;
}

// Every kind of token is read the same way straight from its line and by
// the general scanner: a line splice right after a token sends it to the
// general scanner (the scan straight from the line never passes a
// backslash), and the splice changes neither its code nor its text.
TEST_F(LexTest, EveryTokenKindBothWays) {
    struct Case {
        const char* text;
        TokenCode code;
    } cases[] = {
        {"name", TOK_IDENT}, {"_x1", TOK_IDENT}, {"$dollar", TOK_IDENT}, {"a#b", TOK_IDENT}, {"@at", TOK_IDENT},
        {"caf\xC3\xA9", TOK_IDENT}, {"x\\u00e9", TOK_IDENT}, {"\\U0001F600y", TOK_IDENT}, {"u8", TOK_IDENT},
        {"0", TOK_INT}, {"1'000", TOK_INT}, {"0x1Fu", TOK_INT}, {"0b101", TOK_INT}, {"12_km", TOK_INT},
        {"1f", TOK_INT}, {"1.5e-3f", TOK_FLOAT}, {"1e+9", TOK_FLOAT}, {"0x1.8p+1L", TOK_FLOAT}, {".25", TOK_FLOAT},
        {"1.", TOK_FLOAT}, {"1.2.3", TOK_DOTTED_NUMBER},
        {"\"s\"", TOK_STRING}, {"u8\"s\"", TOK_STRING}, {"L\"s\"_x", TOK_STRING}, {"R\"d(s)d\"", TOK_STRING},
        {"'c'", TOK_CHAR}, {"U'c'", TOK_CHAR}, {"'\\''", TOK_CHAR},
        {"{", TOK_LBRACE}, {"}", TOK_RBRACE}, {"(", TOK_LPAREN}, {")", TOK_RPAREN}, {",", TOK_COMMA},
        {";", TOK_SEMICOLON}, {"]", TOK_RBRACKET}, {"~", TOK_TILDE}, {"[", TOK_LBRACKET}, {"[[", TOK_ATTR_OPEN},
        {"=", TOK_ASSIGN}, {"==", TOK_OPERATOR}, {"=>", TOK_FAT_ARROW}, {"/", TOK_OPERATOR}, {"/=", TOK_ASSIGN_OP},
        {"*", TOK_STAR}, {"*=", TOK_ASSIGN_OP}, {"%", TOK_OPERATOR}, {"%=", TOK_ASSIGN_OP}, {"%>", TOK_RBRACE},
        {"...", TOK_ELLIPSIS}, {".*", TOK_OPERATOR}, {".", TOK_DOT}, {"|", TOK_OPERATOR}, {"||", TOK_OROR},
        {"|=", TOK_ASSIGN_OP}, {"&", TOK_AMP}, {"&&", TOK_ANDAND}, {"&=", TOK_ASSIGN_OP}, {"<", TOK_LESS},
        {"<<", TOK_OPERATOR}, {"<<=", TOK_ASSIGN_OP}, {"<=", TOK_OPERATOR}, {"<=>", TOK_OPERATOR},
        {"<?", TOK_OPERATOR}, {"<%", TOK_LBRACE}, {"<:", TOK_LBRACKET}, {">", TOK_GREATER}, {">>", TOK_SHR},
        {">>=", TOK_ASSIGN_OP}, {">=", TOK_OPERATOR}, {">?", TOK_OPERATOR}, {"!", TOK_NOT}, {"!=", TOK_OPERATOR},
        {"+", TOK_OPERATOR}, {"++", TOK_OPERATOR}, {"+=", TOK_ASSIGN_OP}, {"-", TOK_OPERATOR}, {"--", TOK_OPERATOR},
        {"-=", TOK_ASSIGN_OP}, {"->", TOK_ARROW}, {"->*", TOK_OPERATOR}, {"^", TOK_CARET}, {"^=", TOK_ASSIGN_OP},
        {":", TOK_COLON}, {"::", TOK_SCOPE}, {":>", TOK_RBRACKET}, {"?", TOK_QUESTION}, {"??", TOK_OPERATOR},
        {"`", TOK_NONE}, {"\\", TOK_NONE}, {"\x01", TOK_NONE},
    };
    for (const Case& c : cases) {
        for (const std::string& after : {std::string(" x"), std::string("\\\n x")}) {
            open(std::string(c.text) + after);
            std::vector<ReadToken> got = lex_all();
            ASSERT_EQ(got.size(), 2u) << c.text << after;
            EXPECT_EQ(got[0].code, c.code) << c.text << after;
            EXPECT_EQ(got[0].text, c.text) << c.text << after;
            EXPECT_EQ(got[1].text, "x") << c.text << after;
            // The token keeps its own line; the splice moves only what follows it.
            EXPECT_EQ(got[0].line, 1u) << c.text << after;
            EXPECT_EQ(got[1].line, after[0] == '\\' ? 2u : 1u) << c.text << after;
        }
    }
    // The statement count and the words that the scanner classifies.
    for (const std::string& after : {std::string(" "), std::string("\\\n ")}) {
        open("{" + after + "}" + after + ";" + after + "<%" + after + "%>" + after);
        lex_all();
        EXPECT_EQ(g_stmt_count, 3u) << after;
        EXPECT_EQ(lex("@end" + after + "@" + after + "@x" + after, LANG_OBJC),
                  (Toks{{KW_AT_END, "@end"}, {TOK_AT, "@"}, {TOK_IDENT, "@x"}}))
            << after;
    }
}

// Where the lexer ends a token and a compiler's longest match goes on (the
// lexer's own rules: ":" before "::", "=>" in C and C++, the end of a number
// or a literal's suffix before a character of a pp-number or an
// identifier), the token is glued to the next, and so is every token after
// it up to a blank or line end: the two readings may stay out of step
// there. Written as the echo writes them (a blank after every token that
// is not glued), the tokens read to a compiler as the input does; every
// other token keeps its blank. A splice parts nothing: a compiler reads
// through it.
TEST_F(LexTest, TokensThatACompilerReadsOnAreGluedToTheNext) {
    struct Case {
        std::string input;
        std::string echo;
    } cases[] = {
        {"c:::d e", "c :::d e "},
        {"c:\\\n::d =\\\n>> 7\\\na.", "c :::d =>> 7a. "},
        {"asm(\"\" ::: \"m\")", "asm ( \"\" ::: \"m\" ) "},
        {"a:b ::c d::e f::::g", "a : b :: c d :: e f ::::g "},
        {"a=>>>b =>c =>= x=>y", "a =>>>b => c =>= x => y "},
        // "=", ">=", "==", "==" to a compiler: out of step up to the blank.
        {"x===>=====V}V y", "x == =>=====V}V y "},
        {"7a. .2.t .8..x 0x1e+1 1_e-2 1$ 0\xC3\xA9 1\\u00e9",
         "7a. .2.t .8..x 0x1e+1 1_e-2 1$ 0\xC3\xA9 1\\u00e9 "},
        {"1.5f .5 1'000 0x1p-3 1.e+5 n-1 a.b i++ x-y", "1.5f .5 1'000 0x1p-3 1.e+5 n - 1 a . b i ++ x - y "},
        // A number ending in a digit separator: the quote opens a character
        // literal to a compiler.
        {"0'}0' x 5'+y 0b1'", "0'}0' x 5'+y 0b1' "},
        // ... and a backspace after it, a stray character to a compiler
        // (in "f<0'\b(:}0'" the literal '\b(:}0').
        {"f<0'\b(:}0' x", "f < 0'\b(:}0' x "},
        // A splice before the third "." of "...", or inside "<::" (to a
        // compiler "<" "::" or "<:" ":", as the characters after it tell).
        {"f(a,..\\\n.) x", "f ( a , ...) x "},
        {"A<:\\\n:B> x<::\\\n:y", "A <::B> x <:::y "},
        // A "#" inside a line is a directive line to the reader: the run
        // ends before it.
        {"c:::#0\nx", "c ::: #0\n x "},
        // A name whose last word is a number to a compiler (after "@" or
        // a stray byte); a UTF-8 letter and digits make one identifier.
        {"@1.x \xFF" "0.y @1e+2 a1.b \xC3\xA9" "1.c type-1", "@1.x \xFF" "0.y @1e+2 a1 . b \xC3\xA9" "1 . c type - 1 "},
        {"\"a\"\xC3\xA9 'b'$ \"c\"_d \"e\".f", "\"a\"\xC3\xA9 'b'$ \"c\"_d \"e\" . f "},
        // A name whose last word is a literal's prefix to a compiler (after
        // a stray byte or "@"): the literal R"x"; a UTF-8 letter or "$"
        // before the word makes one identifier with it.
        {"\xDFR\"x\" @u8'c' long\xFFL\"s\" \xC3\xA9R\"x\" $u\"y\"",
         "\xDFR\"x\" @u8'c' long\xFFL\"s\" \xC3\xA9R \"x\" $u \"y\" "},
    };
    for (const Case& c : cases) {
        open(c.input);
        std::string echo, text;
        while (lex_get_token(text) != TOK_EOF) echo += text + (lex_token_glued() ? "" : " ");
        EXPECT_EQ(echo, c.echo) << c.input;
    }
}

// Tokens read straight from their line, and those that leave it: a token
// that ends where the input ends, one that a splice or a backslash
// interrupts, bytes that begin no token, blanks of every kind.
TEST_F(LexTest, TokensAtTheEdgesOfTheirLine) {
    struct Case {
        std::string input;
        std::vector<ReadToken> tokens;
        std::string echo;  // what the lexer writes to the output
    } cases[] = {
        // The input ends right after the token (no newline).
        {"abc", {{TOK_IDENT, "abc", 1}}, ""},
        {"x 123", {{TOK_IDENT, "x", 1}, {TOK_INT, "123", 1}}, ""},
        {"x ->", {{TOK_IDENT, "x", 1}, {TOK_ARROW, "->", 1}}, ""},
        {"x >>=", {{TOK_IDENT, "x", 1}, {TOK_ASSIGN_OP, ">>=", 1}}, ""},
        {"x ;", {{TOK_IDENT, "x", 1}, {TOK_SEMICOLON, ";", 1}}, ""},
        {"x .5", {{TOK_IDENT, "x", 1}, {TOK_FLOAT, ".5", 1}}, ""},
        // A splice inside a token, or right after it.
        {"ab\\\ncd ef", {{TOK_IDENT, "abcd", 2}, {TOK_IDENT, "ef", 2}}, "\\\n"},
        // A token followed by a splice stands on the line before it.
        {"ab\\\n+", {{TOK_IDENT, "ab", 1}, {TOK_OPERATOR, "+", 2}}, "\\\n"},
        {"12\\\n34 x", {{TOK_INT, "1234", 2}, {TOK_IDENT, "x", 2}}, "\\\n"},
        {"1.\\\n5e+\\\n3", {{TOK_FLOAT, "1.5e+3", 3}}, "\\\n\\\n"},
        {"a -\\\n> b", {{TOK_IDENT, "a", 1}, {TOK_ARROW, "->", 2}, {TOK_IDENT, "b", 2}}, "\\\n"},
        {"a <\\\n<\\\n= b", {{TOK_IDENT, "a", 1}, {TOK_ASSIGN_OP, "<<=", 3}, {TOK_IDENT, "b", 3}}, "\\\n\\\n"},
        {"( \\\n)", {{TOK_LPAREN, "(", 1}, {TOK_RPAREN, ")", 2}}, "\\\n"},
        {"x;\\\ny", {{TOK_IDENT, "x", 1}, {TOK_SEMICOLON, ";", 1}, {TOK_IDENT, "y", 2}}, "\\\n"},
        {"\"s\"\\\n\\\n x", {{TOK_STRING, "\"s\"", 1}, {TOK_IDENT, "x", 3}}, "\\\n\\\n"},
        // At the largest line count, which stays, the splice after the token
        // is not counted back.
        {"# 99999999999\nab\\\n+",
         {{TOK_LINE_DIRECTIVE, "# 99999999999\n", 4294967295u}, {TOK_IDENT, "ab", 4294967295u},
          {TOK_OPERATOR, "+", 4294967295u}},
         "\\\n"},
        // A backslash that begins a universal character name, or nothing.
        {"caf\\u00e9 x", {{TOK_IDENT, "caf\\u00e9", 1}, {TOK_IDENT, "x", 1}}, ""},
        {"a\\b", {{TOK_IDENT, "a", 1}, {TOK_NONE, "\\", 1}, {TOK_IDENT, "b", 1}}, ""},
        // Trigraphs are no splice and no character of their own.
        {"a?\?/\nb", {{TOK_IDENT, "a", 1}, {TOK_OPERATOR, "??", 1}, {TOK_OPERATOR, "/", 1}, {TOK_IDENT, "b", 2}}, "\n"},
        {"a ?\?=b", {{TOK_IDENT, "a", 1}, {TOK_OPERATOR, "??", 1}, {TOK_ASSIGN, "=", 1}, {TOK_IDENT, "b", 1}}, ""},
        // NUL bytes and bytes 0x80-0xFF.
        {std::string("a\0b", 3), {{TOK_IDENT, "a", 1}, {TOK_NONE, std::string(1, '\0'), 1}, {TOK_IDENT, "b", 1}}, ""},
        {"\x80x \xC3\xA9\xFF;", {{TOK_IDENT, "\x80x", 1}, {TOK_IDENT, "\xC3\xA9\xFF", 1}, {TOK_SEMICOLON, ";", 1}}, ""},
        // Blanks of every kind, and a carriage return before a newline.
        {"a\t\v\f\r b\r\nc", {{TOK_IDENT, "a", 1}, {TOK_IDENT, "b", 1}, {TOK_IDENT, "c", 2}}, "\n"},
        // A bell or backspace is no blank to a compiler: a stray character, kept.
        {"a\a\b b", {{TOK_IDENT, "a", 1}, {TOK_NONE, "\a", 1}, {TOK_NONE, "\b", 1}, {TOK_IDENT, "b", 1}}, ""},
        // Digraphs and comments next to operators.
        {"a/**/b//c\n<%d%>%:x", {{TOK_IDENT, "a", 1}, {TOK_IDENT, "b", 1}, {TOK_LBRACE, "<%", 2}, {TOK_IDENT, "d", 2},
                                  {TOK_RBRACE, "%>", 2}, {TOK_DIRECTIVE, "%:x", 2}}, "\n"},
    };
    for (const Case& c : cases) {
        open(c.input);
        EXPECT_EQ(lex_all(), c.tokens) << c.input;
        EXPECT_EQ(output(), c.echo) << c.input;
    }

    // A token that fills a line of any length, next to the line's end.
    for (size_t n : {1, 15, 16, 4095, 4096, 7499}) {
        std::string word(n, 'w');
        open(word + "\n" + word + "\\\n" + word + "\n(" + word + ")\n");
        std::vector<ReadToken> want = {{TOK_IDENT, word, 1}, {TOK_IDENT, word + word, 3}, {TOK_LPAREN, "(", 4},
                                       {TOK_IDENT, word, 4}, {TOK_RPAREN, ")", 4}};
        EXPECT_EQ(lex_all(), want) << n;
    }
}

// The file is read in blocks of 256 KB: tokens, splices and line ends
// that lie across the end of a block, or right at it, read as anywhere else.
TEST_F(LexTest, TokensAcrossTheEndOfAReadBlock) {
    const size_t block = size_t(1) << 18;
    for (size_t shift = 0; shift < 12; ++shift) {
        std::string input;
        std::vector<ReadToken> want;
        uint32_t line = 1;
        // Short lines up to just before the block's end.
        while (input.size() + 40 < block - 6 + shift) {
            input += "id" + std::to_string(line) + " (1);\n";
            want.push_back({TOK_IDENT, "id" + std::to_string(line), line});
            want.push_back({TOK_LPAREN, "(", line});
            want.push_back({TOK_INT, "1", line});
            want.push_back({TOK_RPAREN, ")", line});
            want.push_back({TOK_SEMICOLON, ";", line});
            ++line;
        }
        input += std::string(block - 6 + shift - input.size(), ' ');
        // A name, an operator and a splice next to the block's end.
        input += "abcdefgh->x\\\ny <<= 0x1F\n\nz\n";
        want.push_back({TOK_IDENT, "abcdefgh", line});
        want.push_back({TOK_ARROW, "->", line});
        want.push_back({TOK_IDENT, "xy", line + 1});
        want.push_back({TOK_ASSIGN_OP, "<<=", line + 1});
        want.push_back({TOK_INT, "0x1F", line + 1});
        want.push_back({TOK_IDENT, "z", line + 3});
        open(input);
        std::vector<ReadToken> got = lex_all();
        ASSERT_EQ(got.size(), want.size()) << shift;
        EXPECT_EQ(got, want) << shift;
    }
}

TEST_F(LexTest, JavaAndObjectiveCOperatorsAndWords) {
    EXPECT_EQ(lex("a>>>b>>>=c->d", LANG_JAVA),
              (Toks{{TOK_IDENT, "a"}, {TOK_USHR, ">>>"}, {TOK_IDENT, "b"}, {TOK_ASSIGN_OP, ">>>="}, {TOK_IDENT, "c"},
                    {TOK_LAMBDA_ARROW, "->"}, {TOK_IDENT, "d"}}));
    EXPECT_EQ(lex("@interface A @end @try @\"s\" @Override", LANG_OBJC),
              (Toks{{KW_AT_INTERFACE, "@interface"}, {TOK_IDENT, "A"}, {KW_AT_END, "@end"}, {KW_TRY, "@try"},
                    {TOK_AT, "@"}, {TOK_STRING, "\"s\""}, {TOK_IDENT, "@Override"}}));
    EXPECT_EQ(lex("@Override @end", LANG_JAVA), (Toks{{TOK_IDENT, "@Override"}, {TOK_IDENT, "@end"}}));
}

TEST_F(LexTest, RawStrings) {
    open("x = R\"abc(one )ab\"\ntwo\nthree)abc\"_s;\ny R\"(\")\" R\"()\";\n");
    std::vector<ReadToken> got = lex_all();
    std::vector<ReadToken> want = {
        {TOK_IDENT, "x", 1},
        {TOK_ASSIGN, "=", 1},
        {TOK_RAW_STRING_PART, "R\"abc(one )ab\"\n", 2},
        {TOK_RAW_STRING_PART, "two\n", 3},
        {TOK_STRING, "three)abc\"_s", 3},
        {TOK_SEMICOLON, ";", 3},
        {TOK_IDENT, "y", 4},
        {TOK_STRING, "R\"(\")\"", 4},
        {TOK_STRING, "R\"()\"", 4},
        {TOK_SEMICOLON, ";", 4},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(output(), "\n\n");  // the pieces carry their own newlines; the lexer echoes the others

    std::string delim16(16, 'd'), delim17(17, 'd');
    EXPECT_EQ(lex("R\"" + delim16 + "(x)" + delim16 + "\""), (Toks{{TOK_STRING, "R\"" + delim16 + "(x)" + delim16 + "\""}}));
    EXPECT_EQ(lex("R\"" + delim17 + "(x)" + delim17 + "\"")[0].code, TOK_LEX_ERROR);
}

TEST_F(LexTest, LongLinesLexAsIfWhole) {
    // Operators, literals and raw strings that straddle any read boundary.
    std::string filler(70000, ' ');
    std::string big(40000, 'q');
    open(filler + "a<=>b" + filler + "<::x R\"(" + big + ")\"" + ";\n#pragma x\n");
    std::vector<ReadToken> got = lex_all();
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got[1].text, "<=>");
    EXPECT_EQ(got[3].text, "<");
    EXPECT_EQ(got[4].text, "::");
    std::string raw;
    size_t i = 6;
    for (; i < got.size() && got[i].code == TOK_RAW_STRING_PART; ++i) raw += got[i].text;
    ASSERT_LT(i, got.size());
    EXPECT_EQ(got[i].code, TOK_STRING);
    EXPECT_EQ(raw + got[i].text, "R\"(" + big + ")\"");
    EXPECT_EQ(got[i + 1].text, ";");
    EXPECT_EQ(got[i + 2].code, TOK_DIRECTIVE);
    EXPECT_EQ(got[i + 2].line, 3u);
}

TEST_F(LexTest, OverlongStringSplitsIntoAdjacentLiterals) {
    std::string body(20000, 'x');
    body[14985] = '\xC3';  // a UTF-8 pair before the split point
    body[14986] = '\xA9';
    Toks got = lex("\"" + body + "\";");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, TOK_STRING);
    EXPECT_EQ(got[0].text.size(), 14990u);
    EXPECT_EQ(got[0].text.back(), '"');
    EXPECT_EQ(got[1].text.front(), '"');
    EXPECT_EQ(got[0].text.substr(0, got[0].text.size() - 1) + got[1].text.substr(1), "\"" + body + "\"");

    std::string split_utf8 = body;
    split_utf8[14987] = '\xC3';
    split_utf8[14988] = '\xA9';
    got = lex("\"" + split_utf8 + "\"");
    EXPECT_EQ(got[0].text.size(), 14991u) << "not split inside the UTF-8 pair";
}

TEST_F(LexTest, SplicesCommentsAndEchoedNewlines) {
    open("ab\\\ncd \\\n\\\nef /* x\n/ */ g // c \\\nstill comment\nh/*/ not end */i\n\"s\\\nt\"\n");
    std::vector<ReadToken> got = lex_all();
    std::vector<ReadToken> want = {
        {TOK_IDENT, "abcd", 2}, {TOK_IDENT, "ef", 4}, {TOK_IDENT, "g", 5},
        {TOK_IDENT, "h", 7},    {TOK_IDENT, "i", 7},  {TOK_STRING, "\"s\\\nt\"", 9},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(output(), "\\\n\\\n\\\n\n\n\n\n\n");
    // A splice right after a comment, at the start of the line after a line
    // comment, splices as anywhere else: no backslash is read as a token.
    open("a/*x*/\\\nb //c\n\\\nd");
    EXPECT_EQ(lex_all(), (std::vector<ReadToken>{{TOK_IDENT, "a", 1}, {TOK_IDENT, "b", 2}, {TOK_IDENT, "d", 4}}));
    EXPECT_EQ(output(), "\\\n\n\\\n");
}

// A compiler removes splices before it reads tokens and comments: an
// operator, a comment's opener or its closer parted by a splice is read
// whole (a token stands on the line where it ends). A comment goes out as
// its line ends, the splices inside it too; the tokens after it keep their
// lines.
TEST_F(LexTest, SplicesInsideOperatorsAndComments) {
    struct Case {
        const char* input;
        std::vector<ReadToken> tokens;
        const char* echo;
    } cases[] = {
        {"a>>\\\n=b", {{TOK_IDENT, "a", 1}, {TOK_ASSIGN_OP, ">>=", 2}, {TOK_IDENT, "b", 2}}, "\\\n"},
        {"a>\\\n>\\\n=b", {{TOK_IDENT, "a", 1}, {TOK_ASSIGN_OP, ">>=", 3}, {TOK_IDENT, "b", 3}}, "\\\n\\\n"},
        {"a>>\\\n b", {{TOK_IDENT, "a", 1}, {TOK_SHR, ">>", 1}, {TOK_IDENT, "b", 2}}, "\\\n"},
        // The opener: the text up to the closer is no code.
        {"4 /\\\n* 2; */ + 1;", {{TOK_INT, "4", 1}, {TOK_OPERATOR, "+", 2}, {TOK_INT, "1", 2},
                                 {TOK_SEMICOLON, ";", 2}}, "\n"},
        {"2 /\\\n\\\n/ 3;\n;", {{TOK_INT, "2", 1}, {TOK_SEMICOLON, ";", 4}}, "\n\n\n"},
        // The closer: the text after it is code.
        {"a /* c *\\\n/ int x;", {{TOK_IDENT, "a", 1}, {TOK_IDENT, "int", 2}, {TOK_IDENT, "x", 2},
                                  {TOK_SEMICOLON, ";", 2}}, "\n"},
        {"a /* *\\\n* / */ b", {{TOK_IDENT, "a", 1}, {TOK_IDENT, "b", 2}}, "\n"},
        // A line comment goes on over a splice, also after a backslash of its
        // own (one or two before it).
        {"a // c \\\\\nb\nc", {{TOK_IDENT, "a", 1}, {TOK_IDENT, "c", 3}}, "\n\n"},
        {"a // c \\\\\\\nb\nc", {{TOK_IDENT, "a", 1}, {TOK_IDENT, "c", 3}}, "\n\n"},
        // No comment: a "/" before a splice and "=", a "*" and "/" outside one.
        {"a /\\\n= b */ c", {{TOK_IDENT, "a", 1}, {TOK_ASSIGN_OP, "/=", 2}, {TOK_IDENT, "b", 2}, {TOK_STAR, "*", 2},
                             {TOK_OPERATOR, "/", 2}, {TOK_IDENT, "c", 2}}, "\\\n"},
    };
    for (const Case& c : cases) {
        open(c.input);
        EXPECT_EQ(lex_all(), c.tokens) << c.input;
        EXPECT_EQ(output(), c.echo) << c.input;
    }
}

TEST_F(LexTest, DirectiveLinesAndLineMarkers) {
    open("# 0 \"a.c\"\n"
         "# 12 \"dir\\\\\\\\sub\\\\b \\\"q\\\".h\" 1 3 4\n"
         "x\n"
         "#line 40\n"
         "#line word\n"
         "#pragma ZUB skip\n"
         "#pragma  ZUB skip\n"
         "#pragma zub skip\n"
         "  #define A \\\n"
         "  continued\n"
         "y # mid\n"
         "# 99999999999 \"big.c\"\n"
         "z");
    std::vector<ReadToken> got = lex_all();
    std::vector<ReadToken> want = {
        {TOK_LINE_DIRECTIVE, "# 0 \"a.c\"\n", 0},
        {TOK_LINE_DIRECTIVE, "# 12 \"dir\\\\\\\\sub\\\\b \\\"q\\\".h\" 1 3 4\n", 12},
        {TOK_IDENT, "x", 12},
        {TOK_LINE_DIRECTIVE, "#line 40\n", 40},
        {TOK_LINE_DIRECTIVE, "#line word\n", 0},
        {TOK_PRAGMA_LINE, "#pragma ZUB skip\n", 1},
        {TOK_DIRECTIVE, "#pragma  ZUB skip\n", 2},
        {TOK_DIRECTIVE, "#pragma zub skip\n", 3},
        {TOK_DIRECTIVE, "  #define A \\\n", 4},
        {TOK_DIRECTIVE, "  continued\n", 5},
        {TOK_IDENT, "y", 5},
        {TOK_DIRECTIVE, "# mid\n", 6},
        {TOK_LINE_DIRECTIVE, "# 99999999999 \"big.c\"\n", 4294967295u},
        {TOK_IDENT, "z", 4294967295u},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(g_cur_file, "big.c");
    EXPECT_EQ(g_directive_line, 6u);
}

// A directive on the file's last line, without its line end, whatever stops
// short of the words of a tool pragma.
TEST_F(LexTest, DirectiveEndingTheFile) {
    for (const char* input : {"#", "#pragma", "#pragma ", "#pragma Z", "#pragma ZUB", "x #pragma"}) {
        Toks got = lex(input);
        ASSERT_FALSE(got.empty()) << input;
        std::string text = input;
        EXPECT_EQ(got.back(), (Tok{TOK_DIRECTIVE, text.substr(text.find('#'))})) << input;
    }
}

TEST_F(LexTest, LineMarkerFileNames) {
    struct Case {
        const char* line;
        const char* file;
    } cases[] = {
        {"# 12 \"a\\\\b.c\" 1 3\n", "a\\b.c"},
        {"# 1 \"<built-in>\" 1\n", "<built-in>"},
        {"# 1 \"<command line>\" 1\n", "<command line>"},
        {"# 7 \"unclosed.c\n", "src.c"},
        {"# 7\n", "src.c"},
        {"#line 3 \"x.c\"\n", "x.c"},
        // clang's escapes: bytes outside ASCII in octal, control characters.
        {"# 1 \"\\303\\251t\\303\\251.c\"\n", "\xC3\xA9t\xC3\xA9.c"},
        {"# 1 \"tab\\there\\\"s.c\" 1\n", "tab\there\"s.c"},
    };
    for (const Case& c : cases) {
        open(c.line);
        lex_all();
        EXPECT_EQ(g_cur_file, c.file) << c.line;
    }
    std::string longname(5000, 'n');
    open("# 1 \"" + longname + "\"\n");
    lex_all();
    EXPECT_EQ(g_cur_file, longname);
}

TEST_F(LexTest, BorlandLinePrefixes) {
    config("DIALECT_CXX=BORLAND");
    open("a.c 1: int x;\na.c 2: int y;\nb.h 7: int z;\n# 3 \"q.c\"\n");
    std::vector<ReadToken> got = lex_all();
    // The lexer returns every word as an identifier (keywords are the stream's).
    std::vector<ReadToken> want = {
        {TOK_LINE_DIRECTIVE, "#line 1 \"a.c\"\n", 1}, {TOK_IDENT, "int", 1}, {TOK_IDENT, "x", 1},
        {TOK_SEMICOLON, ";", 1}, {TOK_IDENT, "int", 2}, {TOK_IDENT, "y", 2}, {TOK_SEMICOLON, ";", 2},
        {TOK_LINE_DIRECTIVE, "#line 7 \"b.h\"\n", 7}, {TOK_IDENT, "int", 7}, {TOK_IDENT, "z", 7},
        {TOK_SEMICOLON, ";", 7}, {TOK_DIRECTIVE, "# 3 \"q.c\"\n", 9},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(g_cur_file, "b.h");

    open("int x;\na.c 1: y\n");  // no prefix on the first line: none looked for
    EXPECT_EQ(lex_all().size(), 9u);

    // The comment form, after a byte-order mark on the first line; the name's
    // backslashes are doubled.
    open("\xEF\xBB\xBF/* d\\a.c 4: any text /k;\n/* d\\a.c 5: /m;\n");
    got = lex_all();
    want = {{TOK_LINE_DIRECTIVE, "#line 4 \"d\\\\a.c\"\n", 4}, {TOK_IDENT, "k", 4}, {TOK_SEMICOLON, ";", 4},
            {TOK_IDENT, "m", 5}, {TOK_SEMICOLON, ";", 5}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(g_cur_file, "d\\a.c");
}

TEST_F(LexTest, MicrosoftSplicesAcceptCarriageReturns) {
    config("DIALECT_CXX=MICROSOFT");
    open("#define A \\\r\n1\nab\\\r\ncd\n");
    std::vector<ReadToken> got = lex_all();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (ReadToken{TOK_DIRECTIVE, "#define A \\\n", 2}));
    EXPECT_EQ(got[1], (ReadToken{TOK_DIRECTIVE, "1\n", 3}));
    EXPECT_EQ(got[2], (ReadToken{TOK_IDENT, "abcd", 4}));
}

TEST_F(LexTest, StatementCount) {
    open("a; {} { ; } {\n#x\n} b;;");
    lex_all();
    EXPECT_EQ(g_stmt_count, 6u);
    // Nothing is counted while probes are off; the next file starts counting.
    open("a; {}");
    skip_depth_enter();
    lex_all();
    EXPECT_EQ(g_stmt_count, 0u);
    open("a; {}");
    lex_all();
    EXPECT_EQ(g_stmt_count, 2u);
}

TEST_F(LexTest, UnclosedLiteralsAreLexicalErrors) {
    for (const char* input : {"\"abc", "'x", "R\"abc", "R\"a\nb(x)a\""}) {
        Toks got = lex(input);
        ASSERT_FALSE(got.empty()) << input;
        EXPECT_EQ(got.front().code, TOK_LEX_ERROR) << input;
    }
}

// Errors that stop the program, each with its message at its line.
TEST_F(LexTest, FatalErrorsAtTheirLine) {
    struct Case {
        std::string input;
        const char* message;  // a regular expression
    } cases[] = {
        {"a\nb\n" + std::string(15000, 'x') + "\n",
         "ZUB\\+\\+ error 26: Syntax error in file src.c at line 3 \\(token too long\\)"},
        {"a\n'" + std::string(15000, 's') + "'", "error 26: Syntax error in file src.c at line 2 \\(token too long\\)"},
        {"x\nR\"(unterminated\n\n", "error 24: Cannot read file src.c: When searching raw string end"},
        // A literal still open at the end of input: at the line where it
        // opened, not past the newlines it holds.
        {"a\n\n\"b", "error 26: Syntax error in file src.c at line 3 \n"},
        {"a\n\nu8\"b\\\nc\nd\n", "error 26: Syntax error in file src.c at line 3 \n"},
        {"a\n'b\n\n", "error 26: Syntax error in file src.c at line 2 \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                open(c.input);
                while (tok_next_echo() != TOK_EOF) {}
            },
            testing::ExitedWithCode(1), c.message)
            << c.input.substr(0, 40);
    }
    // An identifier of 14998 characters passes.
    open(std::string(14998, 'y'));
    EXPECT_EQ(lex_all().size(), 1u);
}

TEST_F(LexTest, ZubIdentifiersAreReported) {
    testing::internal::CaptureStderr();
    open("\nzub_x Zub_y");
    lex_all();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZUB++ warning 10: Identifier begins with 'zub_' in file src.c at line 2\n");
}

TEST_F(LexTest, PeekAndRawCharactersForInlineAssembler) {
    open("__asm  ( x ) y\n  mov eax, 1\n");
    std::string text;
    EXPECT_EQ(lex_get_token(text), TOK_IDENT);
    EXPECT_EQ(lex_is_followed_by_blank(), 1);
    EXPECT_EQ(lex_peek_nonblank_char(), '(');
    EXPECT_EQ(lex_get_token(text), TOK_LPAREN);
    EXPECT_EQ(lex_get_token(text), TOK_IDENT);
    EXPECT_EQ(lex_get_token(text), TOK_RPAREN);
    EXPECT_EQ(lex_get_token(text), TOK_IDENT);
    EXPECT_EQ(lex_peek_nonblank_char(), '\n');
    std::string raw;
    for (int c; (c = lex_get_raw_char()) != 0;) raw.push_back(static_cast<char>(c));
    EXPECT_EQ(raw, "\n  mov eax, 1\n");
    EXPECT_EQ(lex_get_raw_char(), 0);
    EXPECT_EQ(lex_get_token(text), TOK_EOF);
}

}  // namespace
