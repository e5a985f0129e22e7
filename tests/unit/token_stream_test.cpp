// The token stream: the queue of peeked tokens and the look-ahead slots in
// input order, directive lines and line markers on their way to the output,
// and the joining of qualified names and template arguments.
#include <gtest/gtest.h>

#include "forked.h"
#include "preparse.h"
#include "qualified_names.h"
#include "readertest.h"
#include "symbol_file.h"

namespace {

class StreamTest : public ReaderTest {
protected:
    // The table of the examples: namespace N with a class template V, V at
    // file scope too, a function template f, std::greater, the variable
    // template std::is_same_v, the concept C; x is unknown.
    void fill_table(bool with_iterator) {
        SymbolEntry* n = sym_define("N", st_namespace, nullptr, nullptr);
        SymbolEntry* nv = sym_define("V", st_class, nullptr, n);
        sym_set_class_template(nv, true);
        sym_set_class_template(sym_define("V", st_class, nullptr, nullptr), true);
        if (with_iterator) sym_define("iterator", st_typedef, nullptr, nv);
        sym_add_function("f", 0, "src.c", 1, nullptr, nullptr, nullptr, false, true);
        SymbolEntry* std_ns = sym_define("std", st_namespace, nullptr, nullptr);
        sym_set_class_template(sym_define("greater", st_class, nullptr, std_ns), true);
        sym_define("is_same_v", st_template, nullptr, std_ns);
        sym_define("C", st_template, nullptr, nullptr);
    }

    enum Table { NO_TABLE, TABLE, TABLE_WITH_ITERATOR };
    // Reads the input to its end; the name table filled as asked once the file has begun.
    Toks read(const std::string& input, Language language = LANG_CXX, Table table = NO_TABLE) {
        open(input, language);
        if (table != NO_TABLE) fill_table(table == TABLE_WITH_ITERATOR);
        Toks out;
        for (const ReadToken& t : stream_all()) out.push_back({t.code, t.text});
        return out;
    }
};

TEST_F(StreamTest, JoinedNamesAndTemplateArguments) {
    struct Case {
        const char* input;
        Toks tokens;
    } cases[] = {
        {"N::V<int>::iterator it", {{TOK_TYPE_NAME, "N::V<int>::iterator "}, {TOK_IDENT, "it"}}},
        {"V<V<int>> v", {{TOK_TYPE_NAME, "V<V<int>> "}, {TOK_IDENT, "v"}}},
        {"x<y>>z", {{TOK_IDENT, "x"}, {TOK_LESS, "<"}, {TOK_IDENT, "y"}, {TOK_SHR, ">>"}, {TOK_IDENT, "z"}}},
        {"V<int>> 2", {{TOK_TYPE_NAME, "V<int>"}, {TOK_GREATER, ">"}, {TOK_INT, "2"}}},
        {"f<(a>b)>(c)", {{TOK_IDENT, "f<(a>b)>"}, {TOK_LPAREN, "("}, {TOK_IDENT, "c"}, {TOK_RPAREN, ")"}}},
        {"V<a ? b : c> d", {{TOK_TYPE_NAME, "V<a ? b : c> "}, {TOK_IDENT, "d"}}},
        // A variable template and a concept take their arguments too.
        {"std::is_same_v<T, int> ? a", {{TOK_TYPE_NAME, "std::is_same_v<T, int> "}, {TOK_QUESTION, "?"},
                                        {TOK_IDENT, "a"}}},
        {"C<x> && C<y>", {{TOK_TYPE_NAME, "C<x> "}, {TOK_ANDAND, "&&"}, {TOK_TYPE_NAME, "C<y>"}}},
        {"::x", {{TOK_IDENT, "::x"}}},
        {"::new", {{KW_NEW, "::new"}}},
        {":: *", {{TOK_SCOPE, "::"}, {TOK_STAR, "*"}}},
        {"A::~A()", {{TOK_IDENT, "A::~A"}, {TOK_LPAREN, "("}, {TOK_RPAREN, ")"}}},
        {"A::operator==", {{KW_OPERATOR, "A::operator"}, {TOK_OPERATOR, "=="}}},
        {"int A::*p", {{KW_INT, "int"}, {TOK_STAR, "A::*"}, {TOK_IDENT, "p"}}},
        {"A :: B c", {{TOK_IDENT, "A:: B "}, {TOK_IDENT, "c"}}},
        // The name after the word template is a member template: it takes its arguments.
        {"obj.template get<0>()", {{TOK_IDENT, "obj.template "}, {TOK_IDENT, "get<0>"}, {TOK_LPAREN, "("},
                                   {TOK_RPAREN, ")"}}},
        {"T::template get<a ? b : c>(x) < y", {{TOK_IDENT, "T::template "}, {TOK_IDENT, "get<a ? b : c>"},
                                               {TOK_LPAREN, "("}, {TOK_IDENT, "x"}, {TOK_RPAREN, ")"},
                                               {TOK_LESS, "<"}, {TOK_IDENT, "y"}}},
        {"N::V<int>.template x", {{TOK_TYPE_NAME, "N::V<int>"}, {TOK_DOT, "."}, {KW_TEMPLATE, "template"},
                                  {TOK_IDENT, "x"}}},
        // An empty argument list closes at once.
        {"std::greater<>{} V<> v", {{TOK_TYPE_NAME, "std::greater<>"}, {TOK_LBRACE, "{"}, {TOK_RBRACE, "}"},
                                    {TOK_TYPE_NAME, "V<> "}, {TOK_IDENT, "v"}}},
        // A "<" after a template name that opens no list: the name ends before
        // the first closer or ";" after the token that follows the "<".
        {"(f<a) + 1", {{TOK_LPAREN, "("}, {TOK_IDENT, "f<a"}, {TOK_RPAREN, ")"}, {TOK_OPERATOR, "+"}, {TOK_INT, "1"}}},
        {"f<a; b", {{TOK_IDENT, "f<a"}, {TOK_SEMICOLON, ";"}, {TOK_IDENT, "b"}}},
        // A blank parts two words once, the input's line end or blank alike.
        {"V<a b> c", {{TOK_TYPE_NAME, "V<a b> "}, {TOK_IDENT, "c"}}},
        {"V<a\nb> c", {{TOK_TYPE_NAME, "V<a b> "}, {TOK_IDENT, "c"}}},
        {"V<int> a and b", {{TOK_TYPE_NAME, "V<int> "}, {TOK_IDENT, "a"}, {TOK_ANDAND, "and"}, {TOK_IDENT, "b"}}},
        // A run of colons goes out as it came, so that it reads back as the
        // same ":" and "::" tokens.
        {"V<(a::::b)> d", {{TOK_TYPE_NAME, "V<(a::::b)> "}, {TOK_IDENT, "d"}}},
        {"V<c ? a :::b> d", {{TOK_TYPE_NAME, "V<c ? a :::b> "}, {TOK_IDENT, "d"}}},
        // A ":" after the digraph "<:" keeps a blank before it: "<::" reads
        // back as "<" and "::".
        {"V<x<:::y:>> d", {{TOK_TYPE_NAME, "V<x<: ::y:>> "}, {TOK_IDENT, "d"}}},
        // A name runs on through a run of colons that a "?" closes inside (to
        // a compiler its ":"s stand in "::" tokens): the run goes out as it
        // came ("f<(::::" is "f", "<", "(", "::", "::", not ":", ":", "::").
        {"V<a?b?:::::c", {{TOK_TYPE_NAME, "V<a?b?:::::c"}}},
        {"V<a?b?c?::::::d", {{TOK_TYPE_NAME, "V<a?b?c?::::::d"}}},
        {"V<c?x.template f<(::::", {{TOK_TYPE_NAME, "V<c?x.template f<(::::"}}},
        {"V<a?b::::c> d", {{TOK_TYPE_NAME, "V<a?b::::c> "}, {TOK_IDENT, "d"}}},
        // A blank or a line end parts the run: the name ends before a ":".
        {"V<a?b: :c", {{TOK_TYPE_NAME, "V<a?b: "}, {TOK_COLON, ":"}, {TOK_IDENT, "c"}}},
        {"V<a?b:\n:c", {{TOK_TYPE_NAME, "V<a?b:"}, {TOK_COLON, ":"}, {TOK_IDENT, "c"}}},
        // A ":" that a splice parts from a "::" before it keeps a blank
        // there: ":::" would read back as ":" and "::".
        {"V<a?::\\\n:b> d", {{TOK_TYPE_NAME, "V<a?:: :b> "}, {TOK_IDENT, "d"}}},
        // A splice after a token parts it from nothing before it: the run
        // "::::" before a splice goes out whole ("::" "::" to a compiler).
        {"V<a?b::::\\\n:", {{TOK_TYPE_NAME, "V<a?b:::: :"}}},
        {"V<a?b::::\\\nc", {{TOK_TYPE_NAME, "V<a?b::::c"}}},
        // The instrumenter's own names are never part of a qualified name.
        {"ns:: ZUB_COND_END(0)", {{TOK_IDENT, "ns"}, {TOK_SCOPE, "::"}, {TOK_IDENT, "ZUB_COND_END"},
                                  {TOK_LPAREN, "("}, {TOK_INT, "0"}, {TOK_RPAREN, ")"}}},
        {"::\nZUB_MODULE_TAIL", {{TOK_SCOPE, "::"}, {TOK_IDENT, "ZUB_MODULE_TAIL"}}},
        {"ZUB_STMT_END ::u", {{TOK_IDENT, "ZUB_STMT_END"}, {TOK_IDENT, "::u"}}},
        // Nor of a destructor's name or an argument list that the input leaves
        // open at its end, where the module tail follows.
        {"A::~ ZUB_MODULE_TAIL(0)", {{TOK_IDENT, "A::~ "}, {TOK_IDENT, "ZUB_MODULE_TAIL"}, {TOK_LPAREN, "("},
                                     {TOK_INT, "0"}, {TOK_RPAREN, ")"}}},
        {"V<a ZUB_MODULE_TAIL(0)", {{TOK_TYPE_NAME, "V<a "}, {TOK_IDENT, "ZUB_MODULE_TAIL"}, {TOK_LPAREN, "("},
                                    {TOK_INT, "0"}, {TOK_RPAREN, ")"}}},
        {"V<(a ZUB_MODULE_TAIL(0)", {{TOK_TYPE_NAME, "V<(a "}, {TOK_IDENT, "ZUB_MODULE_TAIL"}, {TOK_LPAREN, "("},
                                     {TOK_INT, "0"}, {TOK_RPAREN, ")"}}},
        {"V< ZUB_MODULE_TAIL(0)", {{TOK_TYPE_NAME, "V< "}, {TOK_IDENT, "ZUB_MODULE_TAIL"}, {TOK_LPAREN, "("},
                                   {TOK_INT, "0"}, {TOK_RPAREN, ")"}}},
        // A literal left open at the end of the input ends the name before it:
        // it would take in the blank and line end written after the name.
        {"V<\"ab", {{TOK_TYPE_NAME, "V<"}, {TOK_LEX_ERROR, "\"ab"}}},
        {"V<(a 'b", {{TOK_TYPE_NAME, "V<(a "}, {TOK_LEX_ERROR, "'b"}}},
    };
    for (const Case& c : cases) {
        bool iterator = std::string(c.input).find("iterator") != std::string::npos;
        EXPECT_EQ(read(c.input, LANG_CXX, iterator ? TABLE_WITH_ITERATOR : TABLE), c.tokens) << c.input;
    }
    open("N::V<int>::iterator it");
    fill_table(false);
    EXPECT_EQ(tok_next(), TOK_IDENT);  // the last component is unknown: the entry of V stays
    EXPECT_EQ(g_tok_text, "N::V<int>::iterator ");
    EXPECT_EQ(g_last_symbol, sym_lookup("V", sym_lookup("N", nullptr, true), true));
    EXPECT_EQ(g_qualifier_text, "iterator");
}

TEST_F(StreamTest, CFilesReadTokenByToken) {
    EXPECT_EQ(read("N::V<int> ::x A::~A", LANG_C, TABLE),
              (Toks{{TOK_IDENT, "N"}, {TOK_SCOPE, "::"}, {TOK_IDENT, "V"}, {TOK_LESS, "<"}, {KW_INT, "int"},
                    {TOK_GREATER, ">"}, {TOK_SCOPE, "::"}, {TOK_IDENT, "x"}, {TOK_IDENT, "A"}, {TOK_SCOPE, "::"},
                    {TOK_TILDE, "~"}, {TOK_IDENT, "A"}}));
}

TEST_F(StreamTest, JoinedNamesKeepTheirLinesAndTheOutputItsLines) {
    open("a\nN::\nV<int,\n# 40 \"x.h\"\nlong> v\nw");
    fill_table(false);
    std::vector<ReadToken> got = stream_all();
    std::vector<ReadToken> want = {
        {TOK_IDENT, "a", 1},
        {TOK_TYPE_NAME, "N::V<int,long> ", 2},
        {TOK_IDENT, "v", 40},
        {TOK_IDENT, "w", 41},
    };
    EXPECT_EQ(got, want);
    // The marker inside the argument list goes out after the name, among the
    // newlines passed inside it: the name stays on line 2, v on line 40.
    EXPECT_EQ(output(), "a \nN::V<int,long>  \n\n# 40 \"x.h\"\nv \nw \n");
}

// gcc -E writes a line marker wherever a macro's expansion passes between
// the text of a system header and an argument, so between the parts of a
// name that such a macro writes ("C" and "::run" of void C::run()): the
// parts join across it as they do without it, the name takes the line of
// its first part, and the marker goes out after the name, so that the
// tokens after it keep their lines. A marker after a name that nothing
// joins stays before the next token.
TEST_F(StreamTest, NamesJoinAcrossLineMarkers) {
    struct Case {
        const char* input;
        std::vector<ReadToken> tokens;
        const char* echo;
    } cases[] = {
        {"void \n# 4 \"w.cpp\"\nWidget\n# 4 \"w.cpp\" 3 4\n::run() \n# 4 \"w.cpp\"\n{ }",
         {{KW_VOID, "void", 1}, {TOK_IDENT, "Widget::run", 4}, {TOK_LPAREN, "(", 4}, {TOK_RPAREN, ")", 4},
          {TOK_LBRACE, "{", 4}, {TOK_RBRACE, "}", 4}},
         "void \n# 4 \"w.cpp\"\nWidget::run \n# 4 \"w.cpp\" 3 4\n( ) \n# 4 \"w.cpp\"\n{ } \n"},
        // Between "::" and the name, and both ways round.
        {"int N\n# 5 \"a.cpp\" 3 4\n::\n# 5 \"a.cpp\"\nC\n# 5 \"a.cpp\" 3 4\n::\n# 5 \"a.cpp\"\nm(int);",
         {{KW_INT, "int", 1}, {TOK_IDENT, "N::C::m", 1}, {TOK_LPAREN, "(", 5}, {KW_INT, "int", 5},
          {TOK_RPAREN, ")", 5}, {TOK_SEMICOLON, ";", 5}},
         "int N::C::m \n# 5 \"a.cpp\" 3 4\n\n# 5 \"a.cpp\"\n\n# 5 \"a.cpp\" 3 4\n\n# 5 \"a.cpp\"\n( int ) ; \n"},
        // A destructor, and a name that begins with "::".
        {"C\n# 2 \"a.cpp\" 3 4\n::~\n# 2 \"a.cpp\"\nC() {}",
         {{TOK_IDENT, "C::~C", 1}, {TOK_LPAREN, "(", 2}, {TOK_RPAREN, ")", 2}, {TOK_LBRACE, "{", 2},
          {TOK_RBRACE, "}", 2}},
         "C::~C \n# 2 \"a.cpp\" 3 4\n\n# 2 \"a.cpp\"\n( ) { } \n"},
        {"x = ::\n# 3 \"a.cpp\"\nf();",
         {{TOK_IDENT, "x", 1}, {TOK_ASSIGN, "=", 1}, {TOK_IDENT, "::f", 1}, {TOK_LPAREN, "(", 3},
          {TOK_RPAREN, ")", 3}, {TOK_SEMICOLON, ";", 3}},
         "x = ::f \n# 3 \"a.cpp\"\n( ) ; \n"},
        // Nothing joins: the marker stays between the two tokens.
        {"a\n# 9 \"b.h\"\n+ b", {{TOK_IDENT, "a", 1}, {TOK_OPERATOR, "+", 9}, {TOK_IDENT, "b", 9}},
         "a \n# 9 \"b.h\"\n+ b \n"},
    };
    for (const Case& c : cases) {
        open(c.input);
        EXPECT_EQ(stream_all(), c.tokens) << c.input;
        EXPECT_EQ(output(), c.echo) << c.input;
        // Peeked first, the name comes out the same.
        open(c.input);
        for (TokenCode code = tok_peek(); code != TOK_EOF;) code = tok_peek_further();
        while (tok_next_echo() != TOK_EOF) {}
        EXPECT_EQ(output(), c.echo) << "peeked: " << c.input;
    }
}

// A directive line inside a template argument list (gcc -E writes a line
// marker there when it skips blank lines) goes out after the name, so that
// the file read again gives the name on its first line and every later token
// on its own. Tokens that a line end, a directive line or a comment parts
// stay apart in the name when they would run together.
TEST_F(StreamTest, LineEndsAndDirectiveLinesInsideTemplateArguments) {
    struct Case {
        const char* input;
        const char* echo;
    } cases[] = {
        // A marker after blank lines, and a second one.
        {"x;\nV<int\n# 9 \"a.h\"\n,\n# 20 \"b.h\"\nlong> v;\ny",
         "x ; \nV<int,long>  \n# 9 \"a.h\"\n\n# 20 \"b.h\"\nv ; \ny \n"},
        // A marker that stands after a token on its line: it parts that
        // token from the next.
        {"V<0# 7 \"a.h\"\nint> v;", "V<0 int>  \n# 7 \"a.h\"\nv ; \n"},
        // A directive other than a marker, and a pragma line of the tool.
        {"V<int,\n#pragma pack(1)\nlong,\n#pragma ZUB skip\nchar> v;",
         "V<int,long,char>  \n#pragma pack(1)\n\n\nv ; \n"},
        {"V<1\nand 2> v;", "V<1 and 2>  \nv ; \n"},
        {"V<a-\n-1> v;", "V<a- -1>  \nv ; \n"},
        // Parted tokens that would read as a longer operator or a digraph.
        {"V<\n: x;", "V< : x \n; \n"},
        {"V<a-\n> v;", "V<a- >  \nv ; \n"},
        // The first ">" of a ">>" that closes the list ends the name.
        {"V<a-\n>> v;", "V<a- > \n> v ; \n"},
        {"V<a-\n# 7 \"a.h\"\n>> v;", "V<a- > \n# 7 \"a.h\"\n> v ; \n"},
        {"V<x[\n[1]]> v;", "V<x[ [1]]>  \nv ; \n"},
        {"V<\n?::V:0> v;", "V< ?::V:0>  \nv ; \n"},
        {"V<(a>\n?b:c)> v;", "V<(a> ?b:c)>  \nv ; \n"},
        // Tokens that a comment parts.
        {"V<1/**/2> v;", "V<1 2>  v ; \n"},
        {"V<a-/* c */> v;", "V<a- >  v ; \n"},
        // A marker inside parentheses in the list.
        {"N::V<(1\n# 5 \"c.h\"\n)>;", "N::V<(1)> \n# 5 \"c.h\"\n; \n"},
        // A literal left open over a line end ends the name before it: the
        // marker goes out before its lines.
        {"V<int,\n# 7 \"a.h\"\n\"t\nu\" x> v;", "V<int, \n# 7 \"a.h\"\n\"t\nu\" x > v ; \n"},
        {"V<(1,\n# 7 \"a.h\"\n'\n'> v;", "V<(1, \n# 7 \"a.h\"\n'\n' > v ; \n"},
        // So does a raw string over several lines.
        {"V<int,\n# 7 \"a.h\"\nR\"x(a\nb)x\"> v;", "V<int, \n# 7 \"a.h\"\nR\"x(a\nb)x\" > v ; \n"},
        {"V<\nR\"(a\n)\"> v;", "V< \nR\"(a\n)\" > v ; \n"},
        // Glued to the name's last part, the literal waits for none of the
        // line ends held after the name: they go out before it.
        {"V<\n\n''\xE5\"t\nu\" v;", "V<''\xE5 \n\n\"t\nu\" v ; \n"},
        // A splice read after the literal stays after it.
        {"\xFF" "9\"t\nu\"\\\n v;", "\xFF" "9 \"t\nu\" \\\nv ; \n"},
        // A group left open takes in the rest of the input: its line ends
        // go out after the name, every token of it on the name's line.
        {"V<[)\na)", "V<[)a) \n"},
        {"x;\nV<[\n)\na)\ny", "x ; \nV<[)a)y \n\n\n"},
    };
    for (const Case& c : cases) {
        open(c.input);
        fill_table(false);
        stream_all();
        EXPECT_EQ(output(), c.echo) << c.input;
    }
}

// The ">>" that closes a template argument list, inside a run of glued
// tokens (lex_token_glued), goes out whole: a compiler reads the stray
// byte, ">>" and ">" of "9\xCC>>>" (">" ">" ">" in a list), and "::",
// ":>", ">>" of ":::>>>". Elsewhere its two ">" go out apart. The line
// ends and directive lines held in the list go out after the whole run.
TEST_F(StreamTest, GluedShiftThatClosesAListGoesOutWhole) {
    const std::pair<const char*, const char*> inputs_and_echoes[] = {
        {"V<9\xCC>>> v;", "V<9\xCC>>> v ; \n"},
        {"V<\n9\xCC>>> v;", "V<9\xCC>>> \nv ; \n"},
        {"V<\n#pragma p\n9\xCC>>> v;", "V<9\xCC>>> \n#pragma p\nv ; \n"},
        {"V<(a)?:::>>> v;", "V<(a)?:::>>> v ; \n"},
        {"V<a>>> v;", "V<a> > > v ; \n"},
    };
    for (const auto& [input, echo] : inputs_and_echoes) {
        open(input);
        fill_table(false);
        while (tok_next_echo() != TOK_EOF) continue;
        EXPECT_EQ(output(), echo) << input;
    }
}

// A splice inside a run of glued tokens stays in its place, which a
// compiler reads the same: after "%" of ":::%" it keeps the "%" and ":"
// that the reader reads apart from the digraph "%:"; inside a word glued
// to a literal before it ("\"x\"\xD5" and "\x9B", one literal with its
// suffix to a compiler) it parts neither the name joined of them nor the
// run, nor does one after the run's last token, read ahead, while the
// line ends held for the run's end wait on (a line marker
// among them goes out before the splice: it numbers the lines after it).
// The echo, read again, gives the same tokens.
TEST_F(StreamTest, SplicesInsideAGluedRunStayInPlace) {
    const std::pair<const char*, const char*> inputs_and_echoes[] = {
        {":::%\\\n: x", ":::%\\\n: x \n"},
        {"V<\"x\"\xD5\\\n\x9B> v;", "V<\"x\"\xD5\x9B>  \\\nv ; \n"},
        {"V<\n\x9BR\"\n\"\xD5\\\n\x9B", "V<\x9BR\"\n\"\\\n\xD5\x9B \n"},
        {"::#0\n\xFF" "5\"\":\\\n:", "::\xFF" "5\"\" \n#0\n\\\n:: \n"},
        {"V<\n\x9BR\"\n\"\x9BR\"\"\\\n", "V<\x9BR\"\n\"\x9BR\"\" \n\\\n"},
    };
    auto echo_all = [&](const std::string& input) {
        open(input);
        fill_table(false);
        Toks toks;
        for (TokenCode code; (code = tok_next_echo()) != TOK_EOF;) toks.push_back({code, g_tok_text});
        return toks;
    };
    for (const auto& [input, echo] : inputs_and_echoes) {
        const Toks first = echo_all(input);
        const std::string written = output();
        EXPECT_EQ(written, echo) << input;
        EXPECT_EQ(echo_all(written), first) << input;
    }
}

// Each name read records the raw tokens it is joined of (g_tok_parts), with
// their lines and glue: the parts of a qualified name over a line end, its
// template argument list, and the first ">" of a ">>" that closes the list
// (as TOK_SHR), the second being the next token; a glued run inside.
TEST_F(StreamTest, JoinedNamesRecordTheirRawTokens) {
    struct Case {
        const char* input;
        std::vector<std::vector<TokenPart>> parts;  // of each token read, none for a token of its own
    } cases[] = {
        {"N::\nV<a::b>> x",
         {{{TOK_IDENT, "N", 1, false}, {TOK_SCOPE, "::", 1, false}, {TOK_IDENT, "V", 2, false},
           {TOK_LESS, "<", 2, false}, {TOK_IDENT, "a", 2, false}, {TOK_SCOPE, "::", 2, false},
           {TOK_IDENT, "b", 2, false}, {TOK_SHR, ">", 2, false}},
          {},
          {{TOK_IDENT, "x", 2, false}}}},
        {"::x y", {{{TOK_SCOPE, "::", 1, false}, {TOK_IDENT, "x", 1, false}}, {{TOK_IDENT, "y", 1, false}}}},
        {"V<9\xCC>>> v",
         {{{TOK_IDENT, "V", 1, false}, {TOK_LESS, "<", 1, false}, {TOK_INT, "9", 1, true},
           {TOK_IDENT, "\xCC", 1, true}, {TOK_SHR, ">", 1, true}},
          {},
          {},
          {{TOK_IDENT, "v", 1, false}}}},
    };
    for (const Case& c : cases) {
        open(c.input);
        fill_table(false);
        std::vector<TokenPart> parts;
        g_tok_parts = &parts;
        std::vector<std::vector<TokenPart>> got;
        while (tok_next() != TOK_EOF) {
            got.push_back(parts);
            parts.clear();
        }
        g_tok_parts = nullptr;
        std::string texts;
        for (const auto& t : got)
            for (const TokenPart& p : t) texts += p.text + (&p == &t.back() ? " | " : " ");
        ASSERT_EQ(got.size(), c.parts.size()) << c.input << ": " << texts;
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].size(), c.parts[k].size()) << c.input << " token " << k;
            for (size_t p = 0; p < got[k].size(); ++p) {
                const TokenPart& a = got[k][p];
                const TokenPart& b = c.parts[k][p];
                EXPECT_TRUE(a.code == b.code && a.text == b.text && a.line == b.line && a.glued == b.glued)
                    << c.input << " token " << k << " part " << p << ": " << a.code << " \"" << a.text << "\" "
                    << a.line << " " << a.glued;
            }
        }
    }
}

// A name peeked, then read: the line ends, line markers and directive lines
// inside its template argument list go out after it, as when it is read at
// once, not after the token echoed before the peek, so that the name keeps
// its line and the tokens after it keep theirs.
TEST_F(StreamTest, PeekedNamesKeepTheLinesInsideTheirArgumentsAfterThem) {
    const char* cases[] = {
        "x =\nN::V<int,\n# 30 \"a.h\"\nlong> v;\ny",
        "x =\nN::V<int,\n#pragma pack(1)\nlong> v;\ny",
        "x =\nN::V<int,\n\nlong> v;\ny",
        "x\nN::V<int,\n# 30 \"a.h\"\nlong> v;\ny",
    };
    for (const char* input : cases) {
        open(input);
        fill_table(false);
        stream_all();
        std::string read = output();
        open(input);
        fill_table(false);
        do tok_next_echo();
        while (tok_peek() != TOK_TYPE_NAME);
        EXPECT_EQ(g_tok_text, "N::V<int,long> ");
        while (tok_next_echo() != TOK_EOF) {}
        EXPECT_EQ(output(), read) << input;
    }
}

// A name joined across a line end takes the line of its first part; the
// tokens after it keep their own lines, whichever step joined it and
// whether or not it read a token ahead after the name.
TEST_F(StreamTest, NamesJoinedAcrossLineEndsLeaveLaterLinesAlone) {
    struct Case {
        const char* input;
        std::vector<ReadToken> tokens;
        const char* echo;
    } cases[] = {
        {"a::\n*x;\nint y;",
         {{TOK_STAR, "a::*", 1}, {TOK_IDENT, "x", 2}, {TOK_SEMICOLON, ";", 2}, {KW_INT, "int", 3},
          {TOK_IDENT, "y", 3}, {TOK_SEMICOLON, ";", 3}},
         "a::* \nx ; \nint y ; \n"},
        {"A::\n~A();\ny", {{TOK_IDENT, "A::~A", 1}, {TOK_LPAREN, "(", 2}, {TOK_RPAREN, ")", 2},
                           {TOK_SEMICOLON, ";", 2}, {TOK_IDENT, "y", 3}},
         "A::~A \n( ) ; \ny \n"},
        {"A::~\nA\n();\ny", {{TOK_IDENT, "A::~A", 1}, {TOK_LPAREN, "(", 3}, {TOK_RPAREN, ")", 3},
                              {TOK_SEMICOLON, ";", 3}, {TOK_IDENT, "y", 4}},
         "A::~A \n\n( ) ; \ny \n"},
        {"A::\noperator==\n(b);\ny",
         {{KW_OPERATOR, "A::operator", 1}, {TOK_OPERATOR, "==", 2}, {TOK_LPAREN, "(", 3}, {TOK_IDENT, "b", 3},
          {TOK_RPAREN, ")", 3}, {TOK_SEMICOLON, ";", 3}, {TOK_IDENT, "y", 4}},
         "A::operator \n== \n( b ) ; \ny \n"},
        {"::\nnew T;\ny", {{KW_NEW, "::new ", 1}, {TOK_IDENT, "T", 2}, {TOK_SEMICOLON, ";", 2}, {TOK_IDENT, "y", 3}},
         "::new  \nT ; \ny \n"},
        {"::\nx;\ny", {{TOK_IDENT, "::x", 1}, {TOK_SEMICOLON, ";", 2}, {TOK_IDENT, "y", 3}}, "::x \n; \ny \n"},
    };
    for (const Case& c : cases) {
        open(c.input);
        EXPECT_EQ(stream_all(), c.tokens) << c.input;
        EXPECT_EQ(output(), c.echo) << c.input;
    }

    // A peek that reads such a name leaves the count to the look further.
    open("a b::\n~b\nc\nd");
    EXPECT_EQ(tok_next(), TOK_IDENT);
    EXPECT_EQ(tok_peek(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "b::~b");
    EXPECT_EQ(tok_peek_further(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "c");
    std::vector<uint32_t> lines;
    while (tok_next() != TOK_EOF) lines.push_back(g_cur_line);
    EXPECT_EQ(lines, (std::vector<uint32_t>{1, 3, 4}));
}

TEST_F(StreamTest, TokensReadAheadKeepTheirLinesInTheOutput) {
    // Tokens read ahead after "." or "->" but not joined, and tokens after a
    // name, stay on their own lines; so does a token read ahead behind a
    // directive line.
    open("s.\nadd(1).\nget();\np->\nq;\nx\n;\nN\n::\nV<int\n> v\ny\n#pragma a\n\nz");
    fill_table(false);
    stream_all();
    EXPECT_EQ(output(), "s . \nadd ( 1 ) . \nget ( ) ; \np -> \nq ; \nx \n; \nN::V<int>  \n\n\nv \ny \n#pragma a\n\nz \n");
}

TEST_F(StreamTest, QueueAndLookAheadKeepInputOrder) {
    open("a\nb c\n#pragma x\nd e");
    EXPECT_EQ(tok_next(), TOK_IDENT);
    out_emit_token(g_tok_text, TOK_IDENT);
    EXPECT_EQ(tok_peek(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "b");  // the peeked token's text, the current line
    EXPECT_EQ(g_cur_line, 1u);
    EXPECT_EQ(tok_peek(), TOK_IDENT);  // read once
    EXPECT_EQ(toklist_get_count(g_tok_queue), 1u);
    EXPECT_EQ(tok_peek_further(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "c");
    EXPECT_EQ(tok_peek_further(), TOK_IDENT);  // across the directive line
    EXPECT_EQ(g_tok_text, "d");
    EXPECT_EQ(g_cur_line, 1u);
    std::vector<std::pair<std::string, uint32_t>> order;
    for (int i = 0; i < 4; ++i) {
        tok_next();
        order.push_back({g_tok_text, g_cur_line});
        out_emit_token(g_tok_text, TOK_IDENT);
    }
    EXPECT_EQ(order, (std::vector<std::pair<std::string, uint32_t>>{{"b", 2}, {"c", 2}, {"d", 4}, {"e", 4}}));
    EXPECT_EQ(tok_next(), TOK_EOF);
    EXPECT_EQ(tok_next(), TOK_EOF);
    EXPECT_EQ(tok_peek(), TOK_EOF);
    // The directive line stays between the tokens it stood between: it went
    // out with the token read after it, not before the queued tokens.
    EXPECT_EQ(output(), "a \nb c \n#pragma x\nd e \n");
}

// The analyser's verbs: a read that echoes what it reads, and a look ahead
// that leaves the current token's text in place.
TEST_F(StreamTest, ReadAndEchoAndPeekKeepingTheText) {
    open("a b c\n#pragma ZUB skip\nd", LANG_C);
    EXPECT_EQ(tok_next_echo(), TOK_IDENT);
    EXPECT_EQ(tok_peek_keeping_text(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "a");
    EXPECT_EQ(tok_peek_keeping_text(tok_peek_further), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "a");
    EXPECT_EQ(tok_peek_keeping_text(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "a");
    EXPECT_EQ(tok_next_echo(), TOK_IDENT);
    EXPECT_EQ(g_tok_text, "b");
    EXPECT_EQ(tok_next_echo(), TOK_IDENT);
    // A pragma line of the tool goes to the analyser's hook, which writes
    // its replacement line; unset, the line goes out as it is.
    static std::string handed;
    handed.clear();
    // The hooks that the analyser set at start-up come back at the end, for
    // the tests that run after this one in the same process.
    const StreamHooks saved = stream_hooks();
    stream_hooks().pragma_line = [](std::string_view text) {
        handed = text;
        out_emit_newline();
    };
    EXPECT_EQ(tok_next_echo(), TOK_PRAGMA_LINE);
    stream_hooks() = saved;
    stream_hooks().pragma_line = nullptr;
    EXPECT_EQ(handed, "#pragma ZUB skip\n");
    EXPECT_EQ(tok_next_echo(), TOK_IDENT);
    EXPECT_EQ(tok_next_echo(), TOK_EOF);
    EXPECT_EQ(tok_next_echo(), TOK_EOF);
    EXPECT_EQ(output(), "a b c \n\nd \n");

    // Without a hook the line goes out as the directive line it is.
    open("a\n#pragma ZUB skip\nb");
    stream_hooks().pragma_line = nullptr;
    while (tok_next_echo() != TOK_EOF) {}
    EXPECT_EQ(output(), "a \n#pragma ZUB skip\nb \n");
    stream_hooks() = saved;
}

// A line splice within a token goes out before it; one after a token's
// last character goes out after the token, never inside the next one (the
// last piece of a raw string). A splice in the suffix of a raw string's last
// piece stays where it stands: before the piece it would fall inside the
// raw string. The echo, read again, gives the same tokens.
TEST_F(StreamTest, SplicesStayBetweenTheirTokens) {
    struct Case {
        const char* input;
        const char* echo;
    } cases[] = {
        {"R\"(\n)\"\\\n", "R\"(\n)\" \\\n"},
        {"R\"(\n)\"_s\\\n;", "R\"(\n)\"_s \\\n; \n"},
        {"R\"x(\n)x\"\\\n_s;", "R\"x(\n)x\"\\\n_s ; \n"},
        {"R\"(a\nb)\"_\\\ns\\\n\\\nt x", "R\"(a\nb)\"_\\\ns\\\n\\\nt x \n"},
        {"R\"(\n)\"\\\n\\\n;", "R\"(\n)\" \\\n\\\n; \n"},
        {"x;\\\ny", "x ; \\\ny \n"},
        {"a\\\n b", "a \\\nb \n"},
        {"1.5\\\n+2", "1.5 \\\n+ 2 \n"},
        {"a <<\\\n= b", "a \\\n<<= b \n"},
        {"ab\\\ncd ef", "\\\nabcd ef \n"},
        {"\"s\"\\\n_km", "\\\n\"s\"_km \n"},
    };
    for (const Case& c : cases) {
        open(c.input);
        Toks first;
        for (const ReadToken& t : stream_all()) first.push_back({t.code, t.text});
        std::string echo = output();
        EXPECT_EQ(echo, c.echo) << c.input;
        open(echo);
        Toks again;
        for (const ReadToken& t : stream_all()) again.push_back({t.code, t.text});
        EXPECT_EQ(again, first) << c.input;
    }
    // A ">>" that closes a template argument list: the splice after it
    // follows its second ">", which stays on the line of the first.
    open("V<int>>\\\n2;\ny");
    fill_table(false);
    EXPECT_EQ(stream_all(), (std::vector<ReadToken>{{TOK_TYPE_NAME, "V<int>", 1}, {TOK_GREATER, ">", 1},
                                                    {TOK_INT, "2", 2}, {TOK_SEMICOLON, ";", 2}, {TOK_IDENT, "y", 3}}));
    EXPECT_EQ(output(), "V<int> > \\\n2 ; \ny \n");
}

TEST_F(StreamTest, DirectiveLinesLineMarkersAndOmpPragmas) {
    // A line marker tells the symbol record whether its file is instrumented
    // and announces itself to the line map: a record written under it
    // follows a "#line" record with the marker's line and the statement
    // count at the marker.
    config("EXCLUDE=/inc");
    symfile_open_fragment("/src/src.c");
    open("x;\n# 7 \"/inc/h.h\" 1 3\ny;\n#pragma omp parallel sections\nz;\n#pragma omp parallel for\n");
    stream_all();
    EXPECT_FALSE(src_is_input_instrumented());
    EXPECT_TRUE(g_omp_for_pending);
    EXPECT_EQ(output(), "x ; \n# 7 \"/inc/h.h\" 1 3\ny ; \n#pragma omp parallel sections\nz ; \n#pragma omp parallel for\n");
    symfile_write_record(0, REC_BREAK, 0, g_cur_line, g_stmt_count, "");
    std::vector<std::string> lines = forked::lines_of(symfile_state().fragment);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"51 6 1 0 0 #line 7 \"/inc/h.h\"", "12 11 3 0 0"}));

    open("#pragma omp parallel sections\n# 1 \"omp for.c\"\n");
    stream_all();
    EXPECT_FALSE(g_omp_for_pending);
    open("#pragma omp for\n");
    stream_all();
    EXPECT_TRUE(g_omp_for_pending);
    open("x;\n");  // a new file starts without it
    EXPECT_FALSE(g_omp_for_pending);
}

// A directive line that stands after a token on its line goes out on a line
// of its own, after a "#line" that gives its own line number: also when it
// is the file's last line and lacks its line end (never "#line 0").
TEST_F(StreamTest, DirectiveAfterATokenKeepsItsLineNumber) {
    auto echo = [&](const char* input) {
        open(input);
        stream_all();
        return output();
    };
    EXPECT_EQ(echo("x #pragma pack(1)\ny;"), "x \n#line 1\n#pragma pack(1)\ny ; \n");
    EXPECT_EQ(echo("x;\nx #pragma pack(1)\ny;"), "x ; \nx \n#line 2\n#pragma pack(1)\ny ; \n");
    EXPECT_EQ(echo("x #pragma pack(1)"), "x \n#line 1\n#pragma pack(1)");
    EXPECT_EQ(echo("x;\n\ny #pragma pack(1)"), "x ; \n\ny \n#line 3\n#pragma pack(1)");
}

TEST_F(StreamTest, CapacityAndSyntaxErrors) {
    std::string args;
    for (int i = 0; i < 3100; ++i) args += "long,";
    EXPECT_EXIT(
        {
            open("\n\nV<" + args + "int> v;");
            fill_table(false);
            stream_all();
        },
        testing::ExitedWithCode(1),
        "ZUB\\+\\+ error 33: Capacity restriction, something too big for ZUB\\+\\+ \\(file src.c:3\\)");
    EXPECT_EXIT(
        {
            open("a\n'b\n\n");
            stream_all();
            report_syntax_error("");
        },
        testing::ExitedWithCode(1), "error 26: Syntax error in file src.c at line 2 ");
}

TEST_F(StreamTest, EchoWritesTheWholeFile) {
    testutil::write_file(dir.file("in.i"), "# 1 \"a.c\"\nint main ( ) {\n#pragma ZUB skip\n}\n");
    lang_set(LANG_C);
    config("SKIP_FUNCTION_NAME=*");  // the body is passed through: the output is the echo
    out_begin_file(dir.file("out.c"));
    EXPECT_EQ(parse_preprocessed_file(dir.file("in.i"), "a.c"), MSG_NO_ERROR);
    EXPECT_EQ(output(), "# 1 \"a.c\"\nint main ( ) { \n\n} \n");  // the pragma line was handled
    EXPECT_EQ(parse_preprocessed_file(dir.file("missing.i"), "a.c"), MSG_CANNOT_OPEN);
}

}  // namespace
