// Token lists, and the language and dialect of the current file.
#include "pretoken.h"

#include <algorithm>

#include "preparam.h"

// Keeps token lists as doubly linked chains of nodes taken from a growing set of blocks, and
// caches the current file's language and configured dialect. Appending and inserting reuse a node
// from the free list when there is one, else the next unused slot of the newest block. Popping the
// front puts the node on the free list, and node blocks are freed only by toklist_destroy. Setting
// the language invalidates the cached dialect, so the next dialect query reads the configuration
// again.
static_assert(KW_VOLATILE == 296 && KW_WHILE == 297, "keyword codes 266-297 run without a gap");
static_assert(KW_DECLTYPE == 338 && KW_NOEXCEPT == 339, "keyword codes 304-339 run without a gap");

namespace {

constexpr size_t FIRST_BLOCK_NODES = 16;
constexpr size_t MAX_BLOCK_NODES = 16384;

TokenNode* new_node(TokenList* list, uint32_t code, uint32_t line, std::string_view text) {
    TokenNode* node = list->free_nodes;
    if (node) {
        list->free_nodes = node->next;
    } else {
        if (list->block_used == list->block_size) {
            // Block sizes double from 16 up to 16384: a full block of 16 is followed by one of 32,
            // and once a block holds 16384 nodes every later block holds 16384 too.
            size_t size = list->block_size ? std::min(list->block_size * 2, MAX_BLOCK_NODES) : FIRST_BLOCK_NODES;
            list->blocks.push_back(new TokenNode[size]);
            list->block_size = size;
            list->block_used = 0;
        }
        // A new block is added rather than the old one grown, so pointers to nodes and tokens
        // already handed out stay valid.
        node = &list->blocks.back()[list->block_used++];
    }
    node->token.code = code;
    node->token.line = line;
    node->token.text.assign(text.data(), text.size());
    node->prev = nullptr;
    node->next = nullptr;
    // count covers linked nodes only; nodes waiting on the free list are not counted.
    ++list->count;
    return node;
}

Language g_language = LANG_CXX;
Dialect g_dialect = DIALECT_ANSI;
bool g_dialect_valid = false;

}  // namespace

TokenList* toklist_create() { return new TokenList; }

void toklist_destroy(TokenList*& list) {
    if (!list) return;
    for (TokenNode* block : list->blocks) delete[] block;
    delete list;
    list = nullptr;
}

Token* toklist_append(TokenList* list, uint32_t code, uint32_t line, std::string_view text) {
    if (!list) return nullptr;
    TokenNode* node = new_node(list, code, line, text);
    node->prev = list->last;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    return &node->token;
}

Token* toklist_insert_after(TokenList* list, TokenNode* after, uint32_t code, uint32_t line, std::string_view text) {
    if (!list) return nullptr;
    TokenNode* node = new_node(list, code, line, text);
    // A null `after` inserts at the front, and the list's last pointer moves only when nothing
    // follows the new node.
    TokenNode* next = after ? after->next : list->first;
    node->prev = after;
    node->next = next;
    if (after)
        after->next = node;
    else
        list->first = node;
    if (next)
        next->prev = node;
    else
        list->last = node;
    return &node->token;
}

void toklist_pop_front(TokenList* list) {
    if (!list || !list->first) return;
    TokenNode* node = list->first;
    list->first = node->next;
    if (list->first)
        list->first->prev = nullptr;
    else
        list->last = nullptr;
    --list->count;
    // A long text gives its memory back; the node waits for the next token.
    std::string().swap(node->token.text);
    node->next = list->free_nodes;
    node->prev = nullptr;
    list->free_nodes = node;
}

Token* toklist_get_token(TokenList* list, TokenNode* node) { return list && node ? &node->token : nullptr; }

TokenNode* toklist_get_node(TokenList* list, uint32_t index) {
    if (!list || index >= list->count) return nullptr;
    // Walks from the front, so the cost grows with the index; an index at or past count has
    // already returned null.
    TokenNode* node = list->first;
    while (index--) node = node->next;
    return node;
}

TokenNode* toklist_get_next(TokenList* list, TokenNode* node) {
    if (!list) return nullptr;
    // A null node starts the walk at the first node.
    return node ? node->next : list->first;
}

TokenNode* toklist_get_prev(TokenList* list, TokenNode* node) { return list && node ? node->prev : nullptr; }

uint32_t toklist_get_count(TokenList* list) { return list ? list->count : 0; }

TokenNode* toklist_get_tail(TokenList* list) { return list ? list->last : nullptr; }

void lang_set(Language language) {
    g_language = language;
    // The dialect parameter depends on the language, so the cached value must be dropped.
    g_dialect_valid = false;
}

bool lang_is_c() { return g_language == LANG_C; }
bool lang_is_not_c() { return g_language != LANG_C; }
bool lang_is_objc() { return g_language == LANG_OBJC; }
bool lang_is_csharp() { return g_language == LANG_CSHARP; }
bool lang_is_java() { return g_language == LANG_JAVA; }

Dialect dialect_get() {
    if (g_dialect_valid) return g_dialect;
    // Only C++ reads the C++ dialect parameter; every other language reads the C one.
    const std::string& word = cfg_get_value(g_language == LANG_CXX ? PARAM_DIALECT_CXX : PARAM_DIALECT_C);
    static const char* const k_words[] = {"ANSI", "MICROSOFT", "BORLAND", "UNIX"};
    // A word matching none of the four leaves g_dialect at its previous value.
    for (uint32_t i = 0; i < 4; ++i)
        if (word == k_words[i]) g_dialect = static_cast<Dialect>(i);
    g_dialect_valid = true;
    return g_dialect;
}

bool dialect_is_ansi() { return dialect_get() == DIALECT_ANSI; }
bool dialect_is_microsoft() { return dialect_get() == DIALECT_MICROSOFT; }
bool dialect_is_borland() { return dialect_get() == DIALECT_BORLAND; }
