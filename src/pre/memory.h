// Memory, strings and pointer lists. Allocation never hands a caller a null
// pointer: running out of memory is message 23 and the fatal stop.
#pragma once

#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Heap blocks. A size of 0 gives a valid one-byte block.
void* mem_alloc(size_t size);
void* mem_realloc(void* block, size_t size);
void mem_free(void* block);

// Heap strings, freed by the caller with mem_free.
char* str_dup(const char* s);
char* str_dup_nocheck(const char* s);                     // null when memory runs out
void str_append(char** p, const char* s);                 // *p becomes *p followed by s
char* str_append_realloc(char* p, const char* s);         // null when memory runs out, p untouched
char* str_append_bounded(char* dst, const char* src, size_t size);  // never writes past size bytes
char* str_to_lower(char* s);
void str_trim(char* s);
char* str_replace_all(char* h, const char* needle, const char* replacement);  // consumes h

// The same text operations on standard strings, for the rest of the tool.
void str_trim(std::string& s);
std::string str_replace_all(std::string h, std::string_view needle, std::string_view replacement);
void str_to_lower(std::string& s);
// Appends the decimal form of an integer.
template <typename T>
void str_append_number(std::string& out, T value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out.append(buf, end);
}
// A blank, tab, newline, vertical tab, form feed or carriage return.
inline bool is_space_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// The text without the is_space_char characters at either end.
std::string_view trim_spaces(std::string_view s);
// printf into a new string of whatever length the text needs.
std::string str_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string str_vprintf(const char* format, va_list args);
// Wraps a word that holds a blank, a tab or one of < > & | in double quotes.
void quote_if_needed(std::string& s);
void quote_if_needed(char** s);

// A growable text with the capacity it was given by the growth rule:
// the capacity is 0 exactly when there is no text.
struct StringBuffer {
    std::string text;
    size_t capacity = 0;
};
void strbuf_set(StringBuffer& buf, std::string_view s);
void strbuf_append(StringBuffer& buf, std::string_view s);

// A singly linked list of caller-owned, non-null pointers with one cursor.
// An item matches a key when match(item, key) is non-zero, or, without a
// match function, when the pointers are equal.
using ListMatch = int (*)(const void* item, const void* key);

struct PtrListNode {
    PtrListNode* next;
    void* item;
};

struct PtrList {
    ListMatch match;
    PtrListNode* cursor;
    PtrListNode* head;
    PtrListNode* tail;
};

PtrList* list_new(ListMatch match);
int list_append(PtrList* list, void* item);
void* list_first(PtrList* list);
void* list_next(PtrList* list);
void* list_find(PtrList* list, const void* key);
void* list_remove(PtrList* list, const void* key);
void list_free(PtrList* list);

// Match function for lists of C strings: equal texts.
int list_match_string(const void* item, const void* key);

// Makes every allocation failure, standard containers included, message 23.
void install_out_of_memory_handler();
