// Token lists, the dialect of a file and the keyword tables.
#include <gtest/gtest.h>

#include "keywords.h"
#include "parameters.h"
#include "tokens.h"

namespace {

std::vector<std::string> texts(TokenList* list) {
    std::vector<std::string> out;
    for (TokenNode* n = toklist_get_next(list, nullptr); n; n = toklist_get_next(list, n))
        out.push_back(std::string(toklist_get_token(list, n)->text()));
    return out;
}

using Texts = std::vector<std::string>;

TEST(TokenList, AppendInsertPopAndWalk) {
    TokenList* list = toklist_create();
    EXPECT_EQ(toklist_get_next(list, nullptr), nullptr);
    toklist_append(list, TOK_IDENT, 1, "b");
    EXPECT_EQ(list->first, list->last);
    toklist_insert_after(list, nullptr, TOK_IDENT, 1, "a");  // before the first
    EXPECT_EQ(toklist_get_tail(list)->token.text(), "b");
    toklist_insert_after(list, toklist_get_tail(list), TOK_IDENT, 2, "c");  // after the last: new last
    EXPECT_EQ(toklist_get_tail(list)->token.text(), "c");
    toklist_insert_after(list, toklist_get_node(list, 0), TOK_COMMA, 1, ",");
    EXPECT_EQ(texts(list), (Texts{"a", ",", "b", "c"}));
    EXPECT_EQ(toklist_get_count(list), 4u);
    EXPECT_EQ(toklist_get_node(list, 4), nullptr);
    EXPECT_EQ(toklist_get_prev(list, toklist_get_node(list, 1))->token.text(), "a");
    EXPECT_EQ(toklist_get_prev(list, nullptr), nullptr);

    // A node handed out stays valid while other nodes come and go.
    TokenNode* kept = toklist_get_node(list, 3);
    for (int i = 0; i < 3; ++i) toklist_pop_front(list);
    for (int i = 0; i < 1000; ++i) toklist_append(list, TOK_INT, 3, std::string(i % 40, 'x'));
    EXPECT_EQ(kept->token.text(), "c");
    EXPECT_EQ(toklist_get_count(list), 1001u);
    while (toklist_get_count(list) > 1) toklist_pop_front(list);
    toklist_pop_front(list);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(toklist_get_tail(list), nullptr);
    toklist_pop_front(list);  // nothing to pop
    toklist_destroy(list);
    EXPECT_EQ(list, nullptr);

    // An absent list gives nothing and takes nothing.
    EXPECT_EQ(toklist_append(nullptr, TOK_INT, 1, "1"), nullptr);
    EXPECT_EQ(toklist_get_count(nullptr), 0u);
    EXPECT_EQ(toklist_get_next(nullptr, nullptr), nullptr);
}

// A list that keeps lines (the reader's queue) gives every node the line it
// came with, through blocks of every size, nodes given back by pops and
// used again, the storage used again once the list empties, and inserts;
// the texts are kept the same way in both kinds of list.
TEST(TokenList, KeptLinesFollowTheirNodes) {
    for (bool keeps : {true, false}) {
        TokenList* list = toklist_create(keeps);
        auto check = [&](const char* where) {
            for (TokenNode* n = list->first; n; n = n->next) {
                std::string_view text = n->token.text();
                uint32_t want = keeps ? static_cast<uint32_t>(std::stoul(std::string(text.substr(1)))) : 0;
                EXPECT_EQ(toklist_line(list, n), want) << where << " " << text;
            }
        };
        uint32_t line = 0;
        auto add = [&](bool held) {
            ++line;
            // A text held in the node, or one in the text store ("l7 and more").
            std::string text = (held ? "h" : "l") + std::to_string(line) + (held ? "" : " and more");
            if (line % 3 == 0)
                toklist_append(list, TOK_IDENT, line, text);
            else
                toklist_append_char(list, TOK_IDENT, line, text, 0);
        };
        for (int i = 0; i < 200; ++i) add(i % 2 == 0);  // blocks of 16, 32, 64, 128
        check("appended");
        for (int i = 0; i < 50; ++i) toklist_pop_front(list);
        for (int i = 0; i < 30; ++i) add(true);  // popped nodes used again
        check("after pops");
        toklist_insert_after(list, list->first, TOK_IDENT, 9999, "i9999");
        toklist_insert_after(list, nullptr, TOK_IDENT, 9998, "i9998");
        check("inserted");
        while (list->first) toklist_pop_front(list);
        for (int i = 0; i < 40; ++i) add(i % 4 != 0);  // from the first block again
        check("emptied and filled");
        EXPECT_EQ(toklist_line(list, nullptr), 0u);
        toklist_destroy(list);
    }
    EXPECT_EQ(toklist_line(nullptr, nullptr), 0u);
}

// What toklist_write_texts writes, and in how many calls.
std::pair<std::string, int> written(const TokenList* list, const TokenNode* skip = nullptr) {
    std::string out;
    int calls = 0;
    toklist_write_texts(list, skip, [&](const char* data, size_t size) {
        out.append(data, size);
        ++calls;
        return true;
    });
    return {out, calls};
}

std::string joined(TokenList* list, const TokenNode* skip = nullptr) {
    std::string out;
    for (TokenNode* n = toklist_get_next(list, nullptr); n; n = toklist_get_next(list, n))
        if (n != skip) out += toklist_get_token(list, n)->text();
    return out;
}

TEST(TokenList, TextsAreWrittenInListOrder) {
    TokenList* list = toklist_create();
    EXPECT_EQ(written(list), (std::pair<std::string, int>{"", 0}));
    // Texts of every size, some larger than the storage's chunks, and empty ones.
    TokenNode* middle = nullptr;
    for (int i = 0; i < 3000; ++i) {
        toklist_append(list, TOK_IDENT, 1, std::string(i % 97 == 0 ? 5000 + i : i % 13, static_cast<char>('a' + i % 26)));
        if (i == 1500) middle = list->last;
    }
    auto [all, calls] = written(list);
    EXPECT_EQ(all, joined(list));
    EXPECT_LT(calls, 40) << "texts side by side go out together";
    EXPECT_EQ(written(list, middle).first, joined(list, middle));
    EXPECT_EQ(written(list, list->first).first, joined(list, list->first));
    EXPECT_EQ(written(list, list->last).first, joined(list, list->last));

    // Inserted texts go out where the list has them.
    toklist_insert_after(list, middle, TOK_COMMA, 1, "<inserted>");
    toklist_insert_after(list, nullptr, TOK_COMMA, 1, "<first>");
    toklist_append(list, TOK_COMMA, 1, "<last>");
    EXPECT_EQ(written(list).first, joined(list));
    EXPECT_EQ(written(list, middle).first, joined(list, middle));
    toklist_destroy(list);

    // A queue: popped texts are gone; once empty it fills its storage again.
    list = toklist_create();
    for (int i = 0; i < 100; ++i) toklist_append(list, TOK_INT, 1, std::to_string(i));
    for (int i = 0; i < 60; ++i) toklist_pop_front(list);
    EXPECT_EQ(written(list).first, joined(list));
    while (toklist_get_count(list)) toklist_pop_front(list);
    EXPECT_EQ(written(list).first, "");
    for (int i = 0; i < 300; ++i) toklist_append(list, TOK_INT, 1, std::string(i % 50, 'z') + ",");
    EXPECT_EQ(written(list).first, joined(list));
    toklist_destroy(list);

    // A list of a large file's size: its storage comes in blocks of the
    // largest kind, which are mapped whole.
    list = toklist_create();
    std::string want;
    for (int i = 0; i < 300000; ++i) {
        std::string text = std::to_string(i) + (i % 3 ? " " : "\n");
        toklist_append(list, TOK_INT, 0xFFFFFFFF, text);
        want += text;
    }
    EXPECT_EQ(written(list).first, want);
    EXPECT_EQ(toklist_get_token(list, toklist_get_node(list, 299999))->text(), "299999 ");
    toklist_destroy(list);
}

// A text before the marked node and no text of the skipped one, wherever
// the two stand: the writer looks for them only until it has passed both.
TEST(TokenList, TextsAreWrittenWithTheMarkAndWithoutTheSkippedNode) {
    TokenList* list = toklist_create();
    std::vector<TokenNode*> nodes;
    for (int i = 0; i < 300; ++i) {
        toklist_append(list, TOK_IDENT, 1, std::string(1 + i % 11, static_cast<char>('a' + i % 26)));
        nodes.push_back(list->last);
    }
    struct Case {
        int mark, skip;  // node numbers, -1 for none
    };
    const Case cases[] = {{5, 200}, {200, 5}, {7, 7}, {0, 299}, {299, 0}, {0, 0}, {299, 299}, {150, -1}, {-1, 150}, {-1, -1}};
    for (const Case& c : cases) {
        const TokenNode* mark = c.mark < 0 ? nullptr : nodes[c.mark];
        const TokenNode* skip = c.skip < 0 ? nullptr : nodes[c.skip];
        std::string want;
        for (TokenNode* n = toklist_get_next(list, nullptr); n; n = toklist_get_next(list, n)) {
            if (n == mark) want += "<mark>";
            if (n != skip) want += toklist_get_token(list, n)->text();
        }
        std::string out;
        toklist_write_texts(
            list, skip,
            [&](const char* data, size_t size) {
                out.append(data, size);
                return true;
            },
            mark, "<mark>");
        EXPECT_EQ(out, want) << "mark " << c.mark << ", skip " << c.skip;
    }
    toklist_destroy(list);
}

// Echoed tokens take the short way into the list: a text of up to 15
// characters in one move, whatever follows it in its string and wherever
// the chunk ends.
TEST(TokenList, TokensWithTheirBlank) {
    TokenList* list = toklist_create();
    std::string want;
    std::string text;
    text.reserve(100);
    for (int i = 0; i < 20000; ++i) {
        size_t n = static_cast<size_t>(i % 21);
        text.assign(40, '#');  // bytes after the text that must not reach the list
        text.assign(n, static_cast<char>('a' + i % 26));
        char tail = i % 7 == 0 ? '\0' : ' ';
        Token* token = toklist_append_char(list, TOK_IDENT, 5, text, tail);
        std::string expected = text + (tail ? std::string(1, tail) : std::string());
        ASSERT_EQ(token->text(), expected) << i;
        want += expected;
        if (i == 10000) toklist_append(list, TOK_COMMA, 1, std::string(3000, ','));
        if (i == 10000) want += std::string(3000, ',');
    }
    EXPECT_EQ(written(list).first, want);
    EXPECT_EQ(joined(list), want);
    EXPECT_EQ(toklist_get_count(list), 20001u);
    toklist_destroy(list);
}

// Lists made and freed while others live: each walks its own nodes both
// ways, and the node numbers of a freed list are used again.
TEST(TokenList, ListsMadeAndFreedKeepTheirNodesApart) {
    TokenList* kept = toklist_create();
    for (int i = 0; i < 100; ++i) toklist_append(kept, TOK_INT, 1, std::to_string(i));
    size_t segments = 0;
    for (int round = 0; round < 50; ++round) {
        TokenList* list = toklist_create();
        int count = round % 2 ? 70000 : 5000;  // past one segment of numbers, and within one
        for (int i = 0; i < count; ++i) toklist_append(list, TOK_IDENT, 2, std::string(i % 12, 'x'));
        EXPECT_EQ(toklist_get_count(list), static_cast<uint32_t>(count));
        int back = 0;
        for (TokenNode* n = list->last; n; n = n->prev) ++back;
        EXPECT_EQ(back, count);
        toklist_destroy(list);
        if (round == 1) segments = toknode::g_segments.size();
    }
    EXPECT_EQ(toknode::g_segments.size(), segments);
    std::string all;
    for (TokenNode* n = kept->first; n; n = n->next) all += n->token.text();
    EXPECT_EQ(all.size(), 190u);
    EXPECT_EQ(kept->last->prev->token.text(), "98");
    toklist_destroy(kept);
}

// Texts of up to 8 characters are held in the token; longer ones in the
// store. Both read back whole, whatever is inserted and popped around them.
TEST(TokenList, HeldAndStoredTexts) {
    TokenList* list = toklist_create();
    for (size_t n = 0; n <= 20; ++n) {
        toklist_append(list, TOK_IDENT, 1, std::string(n, static_cast<char>('a' + n)));
        toklist_insert_after(list, list->first, TOK_COMMA, 1, std::string(20 - n, ','));
    }
    for (TokenNode* n = list->first; n; n = n->next) {
        std::string_view text = n->token.text();
        EXPECT_EQ(text.find_first_not_of(text.empty() ? ' ' : text[0]), std::string_view::npos);
        EXPECT_EQ(n->token.size <= Token::HELD, n->token.data() == n->token.held);
    }
    EXPECT_EQ(written(list).first, joined(list));
    toklist_destroy(list);
}

// A text of 4 MB or more (a directive line of that size) keeps its size
// outside the node; it goes out in its place like any other.
TEST(TokenList, TextsOfFourMegabytesAndMore) {
    TokenList* list = toklist_create();
    std::string large((size_t(4) << 20) + 3, 'L');
    large.back() = '\n';
    std::string exact((size_t(4) << 20) - 1, 'E');
    toklist_append(list, TOK_IDENT, 1, "a ");
    Token* token = toklist_append(list, TOK_DIRECTIVE, 2, large);
    toklist_append(list, TOK_IDENT, 3, "b ");
    EXPECT_EQ(token->text().size(), large.size());
    EXPECT_EQ(token->text(), large);
    EXPECT_EQ(token->code, TOK_DIRECTIVE);
    EXPECT_EQ(toklist_line(list, list->first->next), 0u);  // the list keeps no lines
    EXPECT_EQ(toklist_insert_after(list, list->first, 0, 0xFFFFFFFF, exact)->text(), exact);
    std::string want = "a " + exact + large + "b ";
    EXPECT_EQ(written(list).first, want);
    EXPECT_EQ(joined(list), want);
    toklist_pop_front(list);
    EXPECT_EQ(written(list).first, exact + large + "b ");
    toklist_destroy(list);
}

TEST(Dialect, ReadPerLanguageAndKeptWhenUnknown) {
    cfg_create_store();
    ASSERT_EQ(cfg_parse_assignment("DIALECT_CXX=MICROSOFT"), MSG_NO_ERROR);
    ASSERT_EQ(cfg_parse_assignment("DIALECT_C=Borland"), MSG_NO_ERROR);
    lang_set(LANG_CXX);
    EXPECT_TRUE(dialect_is_microsoft());
    lang_set(LANG_C);  // not one of the words: the last dialect stays
    EXPECT_TRUE(dialect_is_microsoft());
    ASSERT_EQ(cfg_parse_assignment("DIALECT_C=UNIX"), MSG_NO_ERROR);
    lang_set(LANG_JAVA);  // every language but C++ follows DIALECT_C
    EXPECT_EQ(dialect_get(), DIALECT_UNIX);
    EXPECT_FALSE(dialect_is_ansi() || dialect_is_microsoft() || dialect_is_borland());
    ASSERT_EQ(cfg_parse_assignment("DIALECT_C=BORLAND"), MSG_NO_ERROR);
    EXPECT_EQ(dialect_get(), DIALECT_UNIX);  // read once per file
    lang_set(LANG_OBJC);
    EXPECT_TRUE(dialect_is_borland());
    ASSERT_EQ(cfg_parse_assignment("DIALECT_C=ANSI"), MSG_NO_ERROR);
    lang_set(LANG_C);
    EXPECT_TRUE(dialect_is_ansi());
    EXPECT_TRUE(lang_is_c() && !lang_is_not_c());
}

TEST(Keywords, ByLanguageAndDialect) {
    struct Case {
        Language language;
        const char* dialect;
        const char* word;
        TokenCode code;
    } cases[] = {
        {LANG_C, "ANSI", "class", TOK_NONE},
        {LANG_C, "ANSI", "template", TOK_NONE},
        {LANG_C, "ANSI", "bool", TOK_NONE},
        {LANG_C, "ANSI", "true", TOK_NONE},
        {LANG_C, "ANSI", "nullptr", TOK_NONE},
        {LANG_C, "MICROSOFT", "_single_inheritance", TOK_NONE},
        {LANG_C, "ANSI", "__try", KW_SEH_TRY},
        {LANG_C, "ANSI", "asm", KW_ASM},
        {LANG_C, "ANSI", "__declspec", KW_DECLSPEC},
        {LANG_C, "ANSI", "while", KW_WHILE},
        {LANG_C, "ANSI", "__volatile__", KW_VOLATILE},
        {LANG_C, "ANSI", "and", TOK_NONE},
        {LANG_CXX, "ANSI", "and", TOK_ANDAND},
        {LANG_CXX, "ANSI", "xor_eq", TOK_ASSIGN_OP},
        {LANG_CXX, "ANSI", "compl", TOK_TILDE},
        {LANG_CXX, "ANSI", "class", KW_CLASS},
        {LANG_CXX, "ANSI", "thread_local", KW_THREAD_LOCAL},
        {LANG_CXX, "ANSI", "noexcept", KW_NOEXCEPT},
        {LANG_CXX, "ANSI", "Class", TOK_NONE},
        {LANG_CXX, "ANSI", "__int64", TOK_NONE},
        {LANG_CXX, "ANSI", "__leave", TOK_NONE},
        {LANG_CXX, "ANSI", "__based", TOK_NONE},
        {LANG_CXX, "ANSI", "__inline", TOK_NONE},
        {LANG_CXX, "MICROSOFT", "__int64", KW_INTN},
        {LANG_CXX, "MICROSOFT", "__leave", KW_LEAVE},
        {LANG_CXX, "MICROSOFT", "__based", KW_BASED},
        {LANG_CXX, "MICROSOFT", "__inline", KW_MODIFIER},
        {LANG_CXX, "MICROSOFT", "_single_inheritance", KW_INHERITANCE},
        {LANG_CXX, "MICROSOFT", "__thread", TOK_NONE},
        {LANG_CXX, "BORLAND", "__thread", KW_MODIFIER},
        {LANG_CXX, "BORLAND", "__import", KW_MODIFIER},
        {LANG_CXX, "BORLAND", "__int64", TOK_NONE},
        {LANG_CXX, "UNIX", "__int64", TOK_NONE},
        {LANG_CSHARP, "ANSI", "foreach", KW_FOREACH},
        {LANG_CSHARP, "ANSI", "finally", TOK_NONE},
        {LANG_CXX, "ANSI", "foreach", TOK_NONE},
        {LANG_JAVA, "ANSI", "finally", KW_FINALLY},
        {LANG_JAVA, "ANSI", "synchronized", KW_SYNCHRONIZED},
        {LANG_C, "ANSI", "__finally", KW_FINALLY},
        {LANG_C, "ANSI", "@", TOK_AT_SIGN},
        {LANG_JAVA, "ANSI", "@", TOK_AT_SIGN},
        {LANG_CXX, "ANSI", "", TOK_NONE},
        {LANG_CXX, "ANSI", "__multiple_inheritance_and_more", TOK_NONE},
        // Words of every length, and words that differ from one only inside.
        {LANG_CXX, "ANSI", "do", KW_DO},
        {LANG_CXX, "ANSI", "dO", TOK_NONE},
        {LANG_CXX, "ANSI", "int", KW_INT},
        {LANG_CXX, "ANSI", "iXt", TOK_NONE},
        {LANG_CXX, "ANSI", "dynamic_cast", KW_DYNAMIC_CAST},
        {LANG_CXX, "ANSI", "dynamiX_cast", TOK_NONE},
        {LANG_CXX, "ANSI", "reinterpret_cast", KW_REINTERPRET_CAST},
        {LANG_CXX, "ANSI", "reinterpreX_cast", TOK_NONE},
        {LANG_CXX, "MICROSOFT", "__multiple_inheritance", KW_INHERITANCE},
        {LANG_CXX, "MICROSOFT", "__multiple_inheritXnce", TOK_NONE},
        {LANG_CXX, "MICROSOFT", "__multiplX_inheritance", TOK_NONE},
        {LANG_CXX, "ANSI", "static_assert", KW_STATIC_ASSERT},
        {LANG_CXX, "ANSI", "static_asserts", TOK_NONE},
        {LANG_CXX, "ANSI", "tatic_assert", TOK_NONE},
    };
    for (const Case& c : cases) {
        cfg_create_store();
        ASSERT_EQ(cfg_parse_assignment(std::string("DIALECT_C=") + c.dialect), MSG_NO_ERROR);
        ASSERT_EQ(cfg_parse_assignment(std::string("DIALECT_CXX=") + c.dialect), MSG_NO_ERROR);
        lang_set(c.language);
        EXPECT_EQ(tok_lookup_keyword(c.word), c.code) << c.word << " in " << c.language << "/" << c.dialect;
    }
    cfg_create_store();
}

}  // namespace
