// Memory, strings and pointer lists.
#include "memory.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "preerror.h"

namespace {

// Message 23 is written from a fixed text: formatting could itself need memory.
[[noreturn]] void out_of_memory() {
    // The flag makes a second failure, such as one raised while fatal_stop runs, skip the message.
    // The process then ends at once with _Exit(1), which runs no exit handlers.
    static bool stopping = false;
    if (!stopping) {
        stopping = true;
        write_message_to_stderr("ZUB++ error 23: Out of memory\n");
        fatal_stop();
    }
    std::_Exit(1);
}

// This is narrower than is_space_char: carriage return, vertical tab and form feed are kept by
// str_trim.
bool is_trim_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool needs_quotes(std::string_view s) { return s.find_first_of(" \t<>&|") != std::string_view::npos; }

// The quoted form: a double quote, the text, a second backslash when the text
// ends in exactly one, and the closing double quote.
std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 3);
    q += '"';
    q += s;
    size_t n = q.size();
    if (q[n - 1] == '\\' && q[n - 2] != '\\') q += '\\';
    q += '"';
    return q;
}

}  // namespace

void* mem_alloc(size_t size) {
    // A request of 0 asks for one byte, so a null result can only mean that memory ran out.
    void* block = std::malloc(size ? size : 1);
    if (!block) out_of_memory();
    return block;
}

void* mem_realloc(void* block, size_t size) {
    // A size of 0 could free the block and return null, which would look like a failure. One byte
    // keeps the block valid.
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown) out_of_memory();
    return grown;
}

void mem_free(void* block) { std::free(block); }

char* str_dup(const char* s) {
    char* copy = str_dup_nocheck(s);
    if (!copy) out_of_memory();
    return copy;
}

char* str_dup_nocheck(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

void str_append(char** p, const char* s) {
    if (!*p) {
        *p = str_dup(s);
        return;
    }
    // On failure realloc leaves *p as it was, but out_of_memory ends the process anyway.
    char* grown = str_append_realloc(*p, s);
    if (!grown) out_of_memory();
    *p = grown;
}

char* str_append_realloc(char* p, const char* s) {
    size_t old_len = std::strlen(p);
    size_t add = std::strlen(s);
    // For example, "ab" plus "cde" gives a block of 2 + 3 + 1 = 6 bytes, and the copy of add + 1
    // bytes brings the terminator along.
    char* grown = static_cast<char*>(std::realloc(p, old_len + add + 1));
    if (!grown) return nullptr;
    std::memcpy(grown + old_len, s, add + 1);
    return grown;
}

char* str_append_bounded(char* dst, const char* src, size_t size) {
    if (size == 0) return dst;
    size_t len = strnlen(dst, size);
    if (len >= size) {
        // The destination holds no terminator inside its buffer: end it there.
        dst[size - 1] = '\0';
        return dst;
    }
    // size counts the whole buffer, terminator included. For example, "abc" in 6 bytes with src
    // "defg" leaves room 2, giving "abcde".
    size_t room = size - len - 1;
    size_t add = strnlen(src, room);
    std::memcpy(dst + len, src, add);
    dst[len + add] = '\0';
    return dst;
}

char* str_to_lower(char* s) {
    // The cast to unsigned char keeps tolower away from negative values, which it does not accept.
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

void str_to_lower(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void str_trim(char* s) {
    size_t len = std::strlen(s);
    size_t start = 0;
    while (start < len && is_trim_blank(s[start])) ++start;
    size_t end = len;
    while (end > start && is_trim_blank(s[end - 1])) --end;
    // memmove is used because the source and the destination overlap. For example, " x \n" becomes
    // "x".
    std::memmove(s, s + start, end - start);
    s[end - start] = '\0';
}

void str_trim(std::string& s) {
    size_t start = 0;
    while (start < s.size() && is_trim_blank(s[start])) ++start;
    size_t end = s.size();
    while (end > start && is_trim_blank(s[end - 1])) --end;
    s = s.substr(start, end - start);
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && is_space_char(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space_char(s.back())) s.remove_suffix(1);
    return s;
}

std::string str_replace_all(std::string h, std::string_view needle, std::string_view replacement) {
    // An empty needle would match at every position and never move the search forward.
    if (needle.empty()) return h;
    std::string out;
    size_t from = 0;
    // Matches are taken left to right and do not overlap, so "aaa" with needle "aa" and
    // replacement "b" gives "ba".
    for (size_t at; (at = h.find(needle, from)) != std::string::npos; from = at + needle.size()) {
        out.append(h, from, at - from);
        out += replacement;
    }
    // With a non-empty needle, from only stays 0 when nothing matched, and then the input is
    // returned without a copy.
    if (from == 0) return h;
    out.append(h, from, std::string::npos);
    return out;
}

char* str_replace_all(char* h, const char* needle, const char* replacement) {
    if (!*needle) return h;
    std::string result = str_replace_all(std::string(h), needle, replacement);
    // h is consumed either way: on success the old pointer is no longer valid, and on failure h is
    // freed and null is returned.
    char* out = static_cast<char*>(std::realloc(h, result.size() + 1));
    if (!out) {
        std::free(h);
        return nullptr;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

std::string str_vprintf(const char* format, va_list args) {
    // One pass for most texts: formatted into room for 255 characters, and
    // formatted again only when it is longer.
    va_list again;
    va_copy(again, args);
    std::string text(255, '\0');
    // The buffer is size + 1 long because data()[size()] holds the terminator. A text of 300
    // characters returns n = 300, so the string is resized and formatted again from the copy,
    // since the first pass used up args.
    int n = std::vsnprintf(text.data(), text.size() + 1, format, args);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 255) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string str_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = str_vprintf(format, args);
    va_end(args);
    return text;
}

void quote_if_needed(std::string& s) {
    if (needs_quotes(s)) s = quoted(s);
}

void quote_if_needed(char** s) {
    if (!needs_quotes(*s)) return;
    std::string q = quoted(*s);
    // The old heap string is freed and replaced by a new copy of the quoted text.
    mem_free(*s);
    *s = str_dup(q.c_str());
}

// Growth: when the text does not fit, the capacity becomes the size needed
// plus the shortfall (2 x needed - capacity).
static void strbuf_reserve_for(StringBuffer& buf, size_t needed) {
    if (buf.capacity >= needed) return;
    // For example, capacity 0 with 6 needed becomes 12, and capacity 12 with 20 needed becomes 28.
    size_t grown = 2 * needed - buf.capacity;
    buf.text.reserve(grown);
    buf.capacity = grown;
}

void strbuf_set(StringBuffer& buf, std::string_view s) {
    strbuf_reserve_for(buf, s.size() + 1);
    buf.text.assign(s);
}

void strbuf_append(StringBuffer& buf, std::string_view s) {
    // A capacity of 0 means there is no text, so whatever the string holds is discarded and
    // counted as length 0.
    size_t current = buf.capacity ? buf.text.size() : 0;
    if (!buf.capacity) buf.text.clear();
    strbuf_reserve_for(buf, current + s.size() + 1);
    buf.text.append(s);
}

PtrList* list_new(ListMatch match) {
    PtrList* list = new PtrList;
    list->match = match;
    list->cursor = list->head = list->tail = nullptr;
    return list;
}

int list_append(PtrList* list, void* item) {
    if (!list) return 0;
    PtrListNode* node = new PtrListNode{nullptr, item};
    if (!list->head) {
        list->head = list->tail = list->cursor = node;
        return 1;
    }
    list->tail->next = node;
    list->tail = node;
    // A cursor that has walked past the end is null, so the next list_next returns the item just
    // appended.
    if (!list->cursor) list->cursor = node;
    return 1;
}

void* list_first(PtrList* list) {
    if (!list || !list->head) return nullptr;
    // The cursor is left on the second node, so list_first followed by repeated list_next visits
    // each item once.
    list->cursor = list->head->next;
    return list->head->item;
}

void* list_next(PtrList* list) {
    if (!list || !list->cursor) return nullptr;
    void* item = list->cursor->item;
    list->cursor = list->cursor->next;
    return item;
}

static bool list_matches(const PtrList* list, const void* item, const void* key) {
    return list->match ? list->match(item, key) != 0 : item == key;
}

void* list_find(PtrList* list, const void* key) {
    if (!list) return nullptr;
    for (PtrListNode* n = list->head; n; n = n->next)
        if (list_matches(list, n->item, key)) return n->item;
    return nullptr;
}

void* list_remove(PtrList* list, const void* key) {
    if (!list) return nullptr;
    PtrListNode* prev = nullptr;
    for (PtrListNode* n = list->head; n; prev = n, n = n->next) {
        if (!list_matches(list, n->item, key)) continue;
        if (prev) prev->next = n->next;
        else list->head = n->next;
        if (list->tail == n) list->tail = prev;
        // The tail and the cursor are moved off the removed node so that appending and walking
        // still work. The item itself is returned to its owner, not freed.
        if (list->cursor == n) list->cursor = n->next;
        void* item = n->item;
        delete n;
        return item;
    }
    return nullptr;
}

void list_free(PtrList* list) {
    if (!list) return;
    // Only the nodes are deleted; the items remain the caller's.
    for (PtrListNode* n = list->head; n;) {
        PtrListNode* next = n->next;
        delete n;
        n = next;
    }
    delete list;
}

int list_match_string(const void* item, const void* key) {
    return std::strcmp(static_cast<const char*>(item), static_cast<const char*>(key)) == 0;
}

void install_out_of_memory_handler() {
    // A failing operator new reaches out_of_memory, which never returns, so bad_alloc is never
    // thrown.
    std::set_new_handler([] { out_of_memory(); });
}
