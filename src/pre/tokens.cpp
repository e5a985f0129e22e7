// Token lists, and the language and dialect of the current file.
#include "tokens.h"

#include <algorithm>
#include <cstring>

#include "platform_mem.h"
#include "preerror.h"
#include "parameters.h"

static_assert(KW_VOLATILE == 296 && KW_WHILE == 297, "keyword codes 266-297 run without a gap");
static_assert(KW_DECLTYPE == 338 && KW_NOEXCEPT == 339, "keyword codes 304-339 run without a gap");

std::vector<TokenNode*> toknode::g_segments(1, nullptr);
std::vector<uint32_t*> toknode::g_segment_lines(1, nullptr);

namespace {

constexpr size_t FIRST_BLOCK_NODES = 16;
// A limit on the size of blocks and chunks keeps what the last one holds in
// reserve small. In huge pages the largest block of nodes fills three of
// them; without, every page of a block is provided (and cleared) when it is
// made, and the largest block takes 1.5 MB, so that little of the last one
// is provided for nothing.
size_t max_block_nodes() { return platform_huge_pages() ? size_t(1) << 18 : size_t(1) << 16; }
constexpr size_t FIRST_CHUNK_SIZE = 256;
constexpr size_t MAX_CHUNK_SIZE = size_t(1) << 21;

// Blocks double in size up to the limit.
size_t block_nodes(size_t index) { return std::min(FIRST_BLOCK_NODES << std::min<size_t>(index, 20), max_block_nodes()); }

// The segments of node numbers that a block of `nodes` nodes at `block`
// takes: the first run of free segments long enough, else new ones at the
// end. Returns the number of its first node.
uint32_t number_block(TokenNode* block, size_t nodes) {
    std::vector<TokenNode*>& segments = toknode::g_segments;
    size_t needed = std::max<size_t>(1, nodes >> toknode::SEGMENT_BITS);
    size_t start = 1, run = 0;
    for (size_t i = 1; i < segments.size() && run < needed; ++i) {
        run = segments[i] ? 0 : run + 1;
        if (run == 1) start = i;
    }
    if (run < needed) {
        start = segments.size() - run;
        if (start + needed > (size_t(1) << (32 - toknode::SEGMENT_BITS))) {
            report_error(MSG_OUT_OF_MEMORY, REPORT_FATAL);  // more than 2^32 nodes
            fatal_stop();
        }
        segments.resize(start + needed, nullptr);
    }
    for (size_t k = 0; k < needed; ++k) segments[start + k] = block + k * toknode::SEGMENT_NODES;
    return static_cast<uint32_t>(start << toknode::SEGMENT_BITS);
}

// Gives a block's segments back.
void unnumber_block(uint32_t number, size_t nodes) {
    size_t first = number >> toknode::SEGMENT_BITS;
    size_t count = std::max<size_t>(1, nodes >> toknode::SEGMENT_BITS);
    for (size_t k = 0; k < count; ++k) toknode::g_segments[first + k] = nullptr;
    for (size_t k = 0; k < count && first + k < toknode::g_segment_lines.size(); ++k)
        toknode::g_segment_lines[first + k] = nullptr;
}

// The lines of a new block of a list that keeps lines, placed for line_at.
void number_lines(TokenList::Block& block, size_t nodes) {
    block.lines = new uint32_t[nodes]();
    std::vector<uint32_t*>& lines = toknode::g_segment_lines;
    size_t first = block.number >> toknode::SEGMENT_BITS;
    size_t count = std::max<size_t>(1, nodes >> toknode::SEGMENT_BITS);
    if (lines.size() < first + count) lines.resize(first + count, nullptr);
    for (size_t k = 0; k < count; ++k) lines[first + k] = block.lines + k * toknode::SEGMENT_NODES;
}

// The next block of nodes: one kept from before the list was last emptied, or a new one.
[[gnu::noinline]] void next_block(TokenList* list) {
    size_t index = list->node_next ? list->block_index + 1 : 0;
    if (index == list->blocks.size()) {
        size_t nodes = block_nodes(index);
        auto* block = static_cast<TokenNode*>(platform_alloc_block(platform_block_size(nodes * sizeof(TokenNode))));
        list->blocks.push_back({block, number_block(block, nodes)});
        if (list->keeps_lines) number_lines(list->blocks.back(), nodes);
    }
    list->block_index = index;
    list->node_next = list->blocks[index].nodes;
    list->node_end = list->node_next + block_nodes(index);
    list->next_number = list->blocks[index].number;
}

// A node for a new token and its number: a popped one, else the next of the current block.
inline TokenNode* take_node(TokenList* list, uint32_t& number) {
    if (uint32_t free = list->free_nodes) {
        TokenNode* node = toknode::at(free);
        list->free_nodes = node->next.number;
        number = free;
        return node;
    }
    if (list->node_next == list->node_end) next_block(list);
    number = list->next_number++;
    return list->node_next++;
}

// Room for `size` characters in the next chunk that holds them: a kept one
// or a new one, twice the last (up to a limit) or as large as the text.
[[gnu::noinline]] char* take_text_slow(TokenList* list, size_t size) {
    size_t index = list->text_next ? list->chunk_index + 1 : 0;
    while (index < list->chunks.size() && list->chunks[index].size < size) ++index;
    if (index == list->chunks.size()) {
        size_t grown = list->chunks.empty() ? FIRST_CHUNK_SIZE : std::min(list->chunks.back().size * 2, MAX_CHUNK_SIZE);
        size_t chunk_size = platform_block_size(std::max(grown, size));
        list->chunks.push_back({static_cast<char*>(platform_alloc_block(chunk_size)), chunk_size});
    }
    list->chunk_index = index;
    list->text_next = list->chunks[index].data + size;
    list->text_end = list->chunks[index].data + list->chunks[index].size;
    return list->chunks[index].data;
}

// Room for `size` characters of text that stay where they are.
inline char* take_text(TokenList* list, size_t size) {
    if (static_cast<size_t>(list->text_end - list->text_next) >= size) {
        char* at = list->text_next;
        list->text_next += size;
        return at;
    }
    return take_text_slow(list, size);
}

// Most texts are a few characters long: they are copied in one or two
// overlapping moves of a fixed size, never reading or writing outside them.
inline void copy_text(char* to, std::string_view text) {
    const char* from = text.data();
    size_t n = text.size();
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// A token's code is below 512: the code field has no room for more.
void check_code(uint32_t code) {
    if (code >= (1u << Token::CODE_BITS)) [[unlikely]] {
        print_internal_error("tokens", __LINE__);
        report_error(MSG_UNKNOWN_ERROR, REPORT_FATAL);
        fatal_stop();
    }
}

// Room for a text of 4 MB or more, in a block of its own after its size.
[[gnu::noinline]] char* take_large_text(TokenList* list, size_t size) {
    size_t bytes = size + 8;
    char* block = static_cast<char*>(platform_alloc_block(bytes));
    list->large_texts.push_back({block, bytes});
    uint64_t n = size;
    std::memcpy(block, &n, 8);
    return block + 8;
}

// A new node, not yet linked, holding `text` followed by `tail`.
inline TokenNode* new_node(TokenList* list, uint32_t code, uint32_t line, std::string_view text,
                           std::string_view tail, uint32_t& number) {
    check_code(code);
    TokenNode* node = take_node(list, number);
    size_t size = text.size() + tail.size();
    if (size <= Token::HELD) {
        copy_text(node->token.held, text);
        copy_text(node->token.held + text.size(), tail);
    } else {
        char* at = size < Token::SIZE_ELSEWHERE ? take_text(list, size) : take_large_text(list, size);
        copy_text(at, text);
        copy_text(at + text.size(), tail);
        std::memcpy(node->token.held, &at, sizeof at);
    }
    if (list->keeps_lines) toknode::line_at(number) = line;
    node->token.code = code;
    node->token.glued = 0;
    node->token.size = static_cast<uint32_t>(std::min<size_t>(size, Token::SIZE_ELSEWHERE));
    ++list->count;
    return node;
}

inline Token* link_last(TokenList* list, TokenNode* node, uint32_t number) {
    uint32_t last = list->last.number;
    node->prev.number = last;
    node->next.number = 0;
    if (last)
        toknode::at(last)->next.number = number;
    else
        list->first.number = number;
    list->last.number = number;
    return &node->token;
}

// The number of a node of the list, found through its neighbours.
uint32_t number_of(const TokenList* list, const TokenNode* node) {
    if (TokenNode* next = node->next) return next->prev.number;
    return list->last.number;  // only the last node has no next
}

Language g_language = LANG_CXX;
Dialect g_dialect = DIALECT_ANSI;
bool g_dialect_valid = false;

}  // namespace

TokenList* toklist_create(bool keeps_lines) {
    TokenList* list = new TokenList;
    list->keeps_lines = keeps_lines;
    return list;
}

uint32_t toklist_line(const TokenList* list, const TokenNode* node) {
    if (!list || !node || !list->keeps_lines) return 0;
    return toknode::line_at(number_of(list, node));
}

void toklist_destroy(TokenList*& list) {
    if (!list) return;
    for (size_t i = 0; i < list->blocks.size(); ++i) {
        unnumber_block(list->blocks[i].number, block_nodes(i));
        platform_free_block(list->blocks[i].nodes, platform_block_size(block_nodes(i) * sizeof(TokenNode)));
        delete[] list->blocks[i].lines;
    }
    for (TokenList::Chunk& chunk : list->chunks) platform_free_block(chunk.data, chunk.size);
    for (TokenList::Chunk& text : list->large_texts) platform_free_block(text.data, text.size);
    delete list;
    list = nullptr;
}

Token* toklist_append(TokenList* list, uint32_t code, uint32_t line, std::string_view text) {
    if (!list) return nullptr;
    if (text.size() > Token::HELD) {
        if (Token* token = toklist_try_append_long(list, code, line, text, 0)) return token;
    }
    uint32_t number;
    TokenNode* node = new_node(list, code, line, text, {}, number);
    return link_last(list, node, number);
}

Token* toklist_append_joined(TokenList* list, uint32_t code, uint32_t line, std::string_view text,
                             std::string_view tail) {
    if (!list) return nullptr;
    uint32_t number;
    TokenNode* node = new_node(list, code, line, text, tail, number);
    return link_last(list, node, number);
}

Token* toklist_append_char_slow(TokenList* list, uint32_t code, uint32_t line, std::string_view text, char tail) {
    if (!tail) return toklist_append_joined(list, code, line, text, {});
    return toklist_append_joined(list, code, line, text, std::string_view(&tail, 1));
}

Token* toklist_insert_after(TokenList* list, TokenNode* after, uint32_t code, uint32_t line, std::string_view text) {
    if (!list) return nullptr;
    uint32_t after_number = after ? number_of(list, after) : 0;
    uint32_t number;
    TokenNode* node = new_node(list, code, line, text, {}, number);
    uint32_t next = after ? after->next.number : list->first.number;
    node->prev.number = after_number;
    node->next.number = next;
    if (after)
        after->next.number = number;
    else
        list->first.number = number;
    if (next)
        toknode::at(next)->prev.number = number;
    else
        list->last.number = number;
    return &node->token;
}

void toklist_pop_front(TokenList* list) {
    if (!list || !list->first.number) return;
    uint32_t number = list->first.number;
    TokenNode* node = list->first;
    list->first.number = node->next.number;
    if (list->first.number)
        list->first->prev.number = 0;
    else
        list->last.number = 0;
    --list->count;
    if (list->count == 0) {
        // Empty again: nodes and texts are taken from the start of the
        // storage, its first block and chunk ready (a queue of peeked tokens
        // empties after nearly every peek).
        list->free_nodes = 0;
        list->block_index = list->chunk_index = 0;
        list->node_next = list->blocks[0].nodes;
        list->node_end = list->node_next + block_nodes(0);
        list->next_number = list->blocks[0].number;
        list->text_next = list->text_end = nullptr;
        if (!list->chunks.empty()) {
            list->text_next = list->chunks[0].data;
            list->text_end = list->text_next + list->chunks[0].size;
        }
        return;
    }
    node->token.size = 0;
    node->next.number = list->free_nodes;
    node->prev.number = 0;
    list->free_nodes = number;
}

Token* toklist_get_token(TokenList* list, TokenNode* node) { return list && node ? &node->token : nullptr; }

TokenNode* toklist_get_node(TokenList* list, uint32_t index) {
    if (!list || index >= list->count) return nullptr;
    TokenNode* node = list->first;
    while (index--) node = node->next;
    return node;
}

TokenNode* toklist_get_next(TokenList* list, TokenNode* node) {
    if (!list) return nullptr;
    return node ? node->next : list->first;
}

TokenNode* toklist_get_prev(TokenList* list, TokenNode* node) { return list && node ? node->prev : nullptr; }

uint32_t toklist_get_count(TokenList* list) { return list ? list->count : 0; }

TokenNode* toklist_get_tail(TokenList* list) { return list ? list->last : nullptr; }

void lang_set(Language language) {
    g_language = language;
    g_dialect_valid = false;
}

bool lang_is_c() { return g_language == LANG_C; }
bool lang_is_not_c() { return g_language != LANG_C; }
bool lang_is_objc() { return g_language == LANG_OBJC; }
bool lang_is_csharp() { return g_language == LANG_CSHARP; }
bool lang_is_java() { return g_language == LANG_JAVA; }

Dialect dialect_get() {
    if (g_dialect_valid) return g_dialect;
    const std::string& word = cfg_get_value(g_language == LANG_CXX ? PARAM_DIALECT_CXX : PARAM_DIALECT_C);
    static const char* const k_words[] = {"ANSI", "MICROSOFT", "BORLAND", "UNIX"};
    for (uint32_t i = 0; i < 4; ++i)
        if (word == k_words[i]) g_dialect = static_cast<Dialect>(i);
    g_dialect_valid = true;
    return g_dialect;
}

bool dialect_is_ansi() { return dialect_get() == DIALECT_ANSI; }
bool dialect_is_microsoft() { return dialect_get() == DIALECT_MICROSOFT; }
bool dialect_is_borland() { return dialect_get() == DIALECT_BORLAND; }
