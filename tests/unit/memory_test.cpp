// Strings, string buffers and the pointer-list cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "memory.h"

namespace {

// An empty list's first call returns null and leaves the cursor null, yet a later list_next still
// finds the first item appended afterwards; likewise, once a walk has returned null, the next
// append is the next item list_next yields.
TEST(PtrList, CursorSeesItemsAppendedDuringAndAfterAWalk) {
    int a = 1, b = 2, c = 3;
    PtrList* list = list_new(nullptr);
    EXPECT_EQ(list_first(list), nullptr);
    EXPECT_EQ(list->cursor, nullptr);
    list_append(list, &a);
    EXPECT_EQ(list_next(list), &a);  // appended after an empty first
    EXPECT_EQ(list_next(list), nullptr);
    list_append(list, &b);
    EXPECT_EQ(list_next(list), &b);  // appended after the walk ended
    EXPECT_EQ(list_first(list), &a);
    list_append(list, &c);           // cursor inside the list stays
    EXPECT_EQ(list_next(list), &b);
    EXPECT_EQ(list_next(list), &c);
    EXPECT_EQ(list_next(list), nullptr);
    list_free(list);
}

// After list_first returns a, removing b, the cursor's item, must leave list_next on c; removing
// the tail c must move the tail back to a so that d is appended after it. Removing an absent item
// gives null, and every call on a null list returns 0 or null.
TEST(PtrList, RemoveKeepsCursorAndTailValid) {
    int a = 1, b = 2, c = 3, d = 4;
    PtrList* list = list_new(nullptr);
    for (int* p : {&a, &b, &c}) list_append(list, p);
    EXPECT_EQ(list_first(list), &a);   // cursor on b
    EXPECT_EQ(list_remove(list, &b), &b);
    EXPECT_EQ(list_next(list), &c);    // the item after the removed one
    EXPECT_EQ(list_remove(list, &c), &c);  // the tail
    list_append(list, &d);
    EXPECT_EQ(list_first(list), &a);
    EXPECT_EQ(list_next(list), &d);
    EXPECT_EQ(list_remove(list, &b), nullptr);
    EXPECT_EQ(list_append(nullptr, &a), 0);
    EXPECT_EQ(list_first(nullptr), nullptr);
    EXPECT_EQ(list_next(nullptr), nullptr);
    list_free(list);
    list_free(nullptr);
}

TEST(PtrList, MatchFunctionComparesTexts) {
    char x[] = "x", y[] = "y";
    // With list_match_string, find and remove compare texts, so the literal "y" finds the array y
    // although the pointers differ.
    PtrList* list = list_new(list_match_string);
    list_append(list, x);
    list_append(list, y);
    EXPECT_EQ(list_find(list, "y"), y);
    EXPECT_EQ(list_find(list, "z"), nullptr);
    EXPECT_EQ(list_remove(list, "x"), x);
    EXPECT_EQ(list_first(list), y);
    list_free(list);
}

TEST(Strings, Trim) {
    // Only spaces, tabs and newlines are trimmed, so a trailing "\r" survives; the char* and
    // std::string overloads must agree on each case.
    struct Case { const char* in; const char* out; } cases[] = {
        {"  a b \t\n", "a b"}, {" \t\n ", ""}, {"x\r", "x\r"}, {"", ""}, {"\na\tb\n", "a\tb"},
    };
    for (const Case& c : cases) {
        char* s = str_dup(c.in);
        str_trim(s);
        EXPECT_STREQ(s, c.out);
        mem_free(s);
        std::string t = c.in;
        str_trim(t);
        EXPECT_EQ(t, c.out);
    }
}

TEST(Strings, ReplaceAll) {
    // Matches are replaced left to right without overlap: in "aaa" the first "aa" becomes "b" and
    // the single "a" left over stays, giving "ba". An empty needle leaves the text unchanged.
    struct Case { const char* h; const char* needle; const char* repl; const char* out; } cases[] = {
        {"cc %FILE% -o %FILE%.o", "%FILE%", "a.c", "cc a.c -o a.c.o"},
        {"cc %FILE% -o %FILE%.o", "%FILE%", "", "cc  -o .o"},
        {"no needle here", "%FILE%", "x", "no needle here"},
        {"aaa", "aa", "b", "ba"},
        {"text", "", "x", "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str_replace_all(std::string(c.h), c.needle, c.repl), c.out);
        char* s = str_replace_all(str_dup(c.h), c.needle, c.repl);
        EXPECT_STREQ(s, c.out);
        mem_free(s);
    }
}

TEST(Strings, QuoteIfNeeded) {
    // Whitespace and the characters > | & < cause quoting. A trailing backslash is doubled so it
    // cannot escape the closing quote, two backslashes stay two, and quotes already present are
    // wrapped again without escaping.
    struct Case { const char* in; const char* out; } cases[] = {
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"x>y", "\"x>y\""},
        {"dir name\\", "\"dir name\\\\\""},
        {"dir name\\\\", "\"dir name\\\\\""},
        {"\"a b\"", "\"\"a b\"\""},
        {"a|b&c<d", "\"a|b&c<d\""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        quote_if_needed(s);
        EXPECT_EQ(s, c.out);
        char* p = str_dup(c.in);
        quote_if_needed(&p);
        EXPECT_STREQ(p, c.out);
        mem_free(p);
    }
}

TEST(Strings, AppendBoundedNeverPassesItsBuffer) {
    // A size of 8 holds seven characters and the terminator, so "abc" plus "defghijk" stops at
    // "abcdefg". In a buffer with no terminator, the last byte becomes one, dropping 'z'.
    char buf[8] = "abc";
    str_append_bounded(buf, "defghijk", sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    str_append_bounded(buf, "z", sizeof buf);  // already full
    EXPECT_STREQ(buf, "abcdefg");
    char full[4] = {'w', 'x', 'y', 'z'};       // no terminator inside the buffer
    str_append_bounded(full, "q", sizeof full);
    EXPECT_STREQ(full, "wxy");
}

TEST(Strings, AppendAndLower) {
    char* p = nullptr;
    str_append(&p, "ab");
    str_append(&p, "CD");
    EXPECT_STREQ(str_to_lower(p), "abcd");
    mem_free(p);
    // A zero size is a valid block, never "Out of memory".
    void* zero = mem_alloc(0);
    // mem_realloc to size zero must also return a block.
    EXPECT_NE(zero, nullptr);
    zero = mem_realloc(zero, 0);
    EXPECT_NE(zero, nullptr);
    mem_free(zero);
}

// The buffer holds what was set and appended, through growing texts and
// shorter ones after longer ones.
TEST(StringBuffer, HoldsWhatWasSetAndAppended) {
    StringBuffer b;
    strbuf_set(b, "123456789");
    EXPECT_EQ(b.text, "123456789");
    strbuf_append(b, "abcdefghijklmno");
    EXPECT_EQ(b.text, "123456789abcdefghijklmno");
    strbuf_set(b, "short");
    EXPECT_EQ(b.text, "short");
    std::string want = "short";
    // Piece lengths run 0 to 36 and include empty pieces; the 200 pieces add 3435 characters to
    // "short", 3440 in all.
    for (int i = 0; i < 200; ++i) {
        std::string piece(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
        strbuf_append(b, piece.c_str());
        want += piece;
    }
    EXPECT_EQ(b.text, want);

    StringBuffer e;
    // A fresh buffer accepts an append without a set first, and setting "" empties it.
    strbuf_append(e, "ab");
    EXPECT_EQ(e.text, "ab");
    strbuf_set(e, "");
    EXPECT_EQ(e.text, "");
}

}  // namespace
