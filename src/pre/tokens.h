// The token model: token codes, tokens and token lists, and the language and
// dialect of the current file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "language.h"

// The two limits of texts in the instrumenter. A message names them where
// they are reached; nothing is cut silently but a captured record text.
//
// The longest token the lexer hands out (message 26 "token too long"
// beyond it), and the longest text captured for a symbol record.
inline constexpr size_t TOKEN_TEXT_MAX = 14999;
// The longest text once tokens are joined or formed: a joined name or
// template argument list (message 33 beyond it), a qualified name (its outer
// qualifiers are left out), a piece of copied inline assembler.
inline constexpr size_t JOINED_TEXT_MAX = 15000;

// One numbering of every token kind. Other modules test ranges of these
// numbers, so the values are fixed.
enum TokenCode : uint32_t {
    TOK_EOF = 0,
    TOK_LEX_ERROR = 257,
    TOK_NONE = 258,
    TOK_TYPE_NAME = 259,
    TOK_IDENT = 260,
    TOK_STRING = 261,
    TOK_RAW_STRING_PART = 262,
    TOK_INT = 263,
    TOK_CHAR = 264,
    TOK_FLOAT = 265,
    KW_AUTO = 266,
    KW_BREAK,
    KW_CASE,
    KW_CHAR,
    KW_CONST,
    KW_CONTINUE,
    KW_DEFAULT,
    KW_DO,
    KW_DOUBLE,
    KW_ELSE,
    KW_ENUM,
    KW_EXTERN,
    KW_FLOAT,
    KW_FOR,
    KW_GOTO,
    KW_IF,
    KW_INT,
    KW_LONG,
    KW_REGISTER,
    KW_RETURN,
    KW_SHORT,
    KW_SIGNED,
    KW_SIZEOF,
    KW_STATIC,
    KW_STRUCT,
    KW_SWITCH,
    KW_TYPEDEF,
    KW_UNION,
    KW_UNSIGNED,
    KW_VOID,
    KW_VOLATILE,
    KW_WHILE = 297,
    KW_SEGMENT = 298,
    KW_MODIFIER = 299,
    KW_BASED = 300,
    KW_DECLSPEC = 301,
    KW_INHERITANCE = 302,
    KW_ASM = 303,
    KW_CLASS = 304,
    KW_DELETE,
    KW_FRIEND,
    KW_INLINE,
    KW_NEW,
    KW_OPERATOR,
    KW_PRIVATE,
    KW_PROTECTED,
    KW_PUBLIC,
    KW_THIS,
    KW_VIRTUAL,
    KW_TEMPLATE,
    KW_TRY,
    KW_THROW,
    KW_CATCH,
    KW_BOOL,
    KW_CONST_CAST,
    KW_DYNAMIC_CAST,
    KW_EXPLICIT,
    KW_FALSE,
    KW_MUTABLE,
    KW_NAMESPACE,
    KW_REINTERPRET_CAST,
    KW_STATIC_CAST,
    KW_TRUE,
    KW_TYPEID,
    KW_TYPENAME,
    KW_USING,
    KW_WCHAR_T,
    KW_ALIGNAS,
    KW_ALIGNOF,
    KW_CHAR16_T,
    KW_CHAR32_T,
    KW_CONSTEXPR,
    KW_DECLTYPE,
    KW_NOEXCEPT = 339,
    KW_NULLPTR = 343,
    KW_STATIC_ASSERT = 344,
    KW_THREAD_LOCAL = 345,
    KW_SEH_TRY = 346,
    KW_SEH_EXCEPT = 347,
    KW_FINALLY = 348,
    TOK_SCOPE = 349,
    TOK_LBRACE = 350,
    TOK_RBRACE = 351,
    TOK_LPAREN = 352,
    TOK_RPAREN = 353,
    TOK_LBRACKET = 354,
    TOK_RBRACKET = 355,
    TOK_LESS = 356,
    TOK_GREATER = 357,
    TOK_COMMA = 358,
    TOK_ASSIGN = 359,
    TOK_COLON = 360,
    TOK_STAR = 361,
    TOK_ELLIPSIS = 362,
    TOK_SEMICOLON = 363,
    TOK_QUESTION = 364,
    TOK_AMP = 365,
    TOK_TILDE = 366,
    TOK_OROR = 367,
    TOK_ANDAND = 368,
    TOK_NOT = 369,
    TOK_SHR = 370,
    TOK_ARROW = 371,
    TOK_DOT = 372,
    TOK_CARET = 373,
    TOK_GLOBAL_NAME = 374,
    TOK_OPERATOR = 375,
    TOK_ASSIGN_OP = 376,
    TOK_PRAGMA_LINE = 377,
    TOK_LINE_DIRECTIVE = 378,
    TOK_DIRECTIVE = 379,
    KW_LEAVE = 380,
    KW_INTN = 381,
    KW_PRAGMA = 382,
    KW_IF_EXISTS = 383,
    KW_ATTRIBUTE = 384,
    KW_EXTENSION = 385,
    KW_RESTRICT = 386,
    TOK_USHR = 387,
    KW_FOREACH = 388,
    TOK_FAT_ARROW = 389,
    TOK_NESTED_START = 390,
    TOK_NESTED_END = 391,
    TOK_ARGS_OPEN = 392,
    TOK_ARGS_CLOSE = 393,
    KW_AT_INTERFACE = 394,
    KW_AT_CLASS = 395,
    KW_AT_IMPLEMENTATION = 396,
    KW_AT_END = 397,
    TOK_AT = 398,
    KW_AT_AUTORELEASEPOOL = 399,
    KW_AT_SYNCHRONIZED = 400,
    TOK_LAMBDA_ARROW = 401,
    KW_SYNCHRONIZED = 402,
    TOK_DOTTED_NUMBER = 403,
    TOK_AT_SIGN = 404,
    TOK_ATTR_OPEN = 405,
};

// A name: an identifier or a type name.
inline bool is_name(uint32_t code) { return code == TOK_TYPE_NAME || code == TOK_IDENT; }

// A token: its code (or an output fragment code) and its text. A text of up
// to 8 characters (most tokens with the blank of their echo) is held in the
// token itself; a longer one lives in the list's text store and stays where
// it is until its list frees it. The code and the text's size share one
// word, so that a list node takes 20 bytes: a file's output list holds one
// for every token and newline. Codes are below 512; a text of 4 MB or more
// keeps its size in the 8 bytes before it. A token of the reader's queue
// keeps whether it is glued to the next (lex_token_glued); an echo in the
// output list, whether it went out without its blank. The line of a token
// is kept by a list that keeps lines (the reader's queue), beside its nodes
// (toklist_line); the output list's fragments have none.
struct Token {
    static constexpr uint32_t CODE_BITS = 9;
    static constexpr uint32_t SIZE_BITS = 32 - CODE_BITS - 1;
    static constexpr uint32_t SIZE_ELSEWHERE = (uint32_t(1) << SIZE_BITS) - 1;
    static constexpr uint32_t HELD = 8;  // the longest text held in the token

    char held[HELD] = {};  // the text when it is held, else the address of its first character
    uint32_t code : CODE_BITS = 0;
    uint32_t glued : 1 = 0;
    uint32_t size : SIZE_BITS = 0;

    const char* data() const {
        if (size <= HELD) return held;
        const char* at;
        std::memcpy(&at, held, sizeof at);
        return at;
    }
    std::string_view text() const {
        if (size <= HELD) [[likely]]
            return {held, size};
        const char* at = data();
        if (size != SIZE_ELSEWHERE) [[likely]]
            return {at, size};
        uint64_t n;
        std::memcpy(&n, at - 8, 8);
        return {at, static_cast<size_t>(n)};
    }
};

static_assert(TOK_ATTR_OPEN < (1u << Token::CODE_BITS), "every token code fits the code field");

struct TokenNode;

// Where the nodes of every token list are: segments of 4096 node numbers,
// each the address of its first node (segment 0 stands for no node, number
// 0). A block of nodes takes one segment, or as many as its size needs.
namespace toknode {
inline constexpr uint32_t SEGMENT_BITS = 12;
inline constexpr uint32_t SEGMENT_NODES = uint32_t(1) << SEGMENT_BITS;
extern std::vector<TokenNode*> g_segments;
inline TokenNode* at(uint32_t number);
// For the segments of a list that keeps lines, the lines of their nodes
// (null for the others): the line of node `number` is at its place in the
// segment.
extern std::vector<uint32_t*> g_segment_lines;
inline uint32_t& line_at(uint32_t number) {
    return g_segment_lines.data()[number >> SEGMENT_BITS][number & (SEGMENT_NODES - 1)];
}
}  // namespace toknode

// A link between nodes: the number of the node it leads to, 0 for none.
// It reads as the node's address.
struct TokenLink {
    uint32_t number = 0;

    constexpr TokenLink() = default;
    constexpr TokenLink(std::nullptr_t) {}  // none, as a choice between a link and no node reads

    operator TokenNode*() const { return toknode::at(number); }
    TokenNode* operator->() const { return toknode::at(number); }
    // Whether it leads to a node, without finding the node.
    explicit operator bool() const { return number != 0; }
};

struct TokenNode {
    Token token;
    TokenLink prev;
    TokenLink next;
};

static_assert(sizeof(TokenNode) == 20, "a list node takes 20 bytes");

inline TokenNode* toknode::at(uint32_t number) {
    return g_segments.data()[number >> SEGMENT_BITS] + (number & (SEGMENT_NODES - 1));
}

// A doubly linked list that owns its nodes and their texts. It serves as the
// reader's queue of peeked tokens and as the output fragment list, which
// holds a node for every token and newline of a file. Nodes come from blocks
// and texts from large chunks that the list keeps, so a token costs no
// allocation of its own and the whole list is freed at once. A node handed
// out stays valid until it is popped or the list is destroyed; when the
// last node is popped the storage is used again from its start.
struct TokenList {
    TokenLink first;
    TokenLink last;
    uint32_t count = 0;

    struct Block {
        TokenNode* nodes;
        uint32_t number;            // the number of its first node
        uint32_t* lines = nullptr;  // the line of each node, in a list that keeps lines (toknode::line_at)
    };
    struct Chunk {
        char* data;
        size_t size;
    };
    std::vector<Block> blocks;        // node blocks; the sizes follow from their order
    size_t block_index = 0;           // the block that node_next points into
    TokenNode* node_next = nullptr;   // the free rest of that block
    TokenNode* node_end = nullptr;
    uint32_t next_number = 0;         // the number of node_next
    uint32_t free_nodes = 0;          // nodes given back by pops (their numbers, linked by next)
    std::vector<Chunk> chunks;        // text chunks, used in order
    std::vector<Chunk> large_texts;   // texts of 4 MB or more, each after its size
    size_t chunk_index = 0;           // the chunk that text_next points into
    char* text_next = nullptr;        // the free rest of that chunk
    char* text_end = nullptr;
    bool keeps_lines = false;         // each node's line is kept (toklist_line)
};

// A list that keeps each token's line (the reader's queue) or not (the
// output list: its appends ignore the line).
TokenList* toklist_create(bool keeps_lines = false);
void toklist_destroy(TokenList*& list);
Token* toklist_append(TokenList* list, uint32_t code, uint32_t line, std::string_view text);
// Appends a token whose text is `text` followed by `tail`.
Token* toklist_append_joined(TokenList* list, uint32_t code, uint32_t line, std::string_view text,
                             std::string_view tail);
// Appends a token whose text is `text` followed by `tail`, one character
// (none when it is NUL). The echo of every token and newline takes this way.
inline Token* toklist_append_char(TokenList* list, uint32_t code, uint32_t line, const std::string& text, char tail);
// The line given when `node` was added, in a list that keeps lines; 0 in any other.
uint32_t toklist_line(const TokenList* list, const TokenNode* node);
// After node; with no node, before the first node.
Token* toklist_insert_after(TokenList* list, TokenNode* node, uint32_t code, uint32_t line, std::string_view text);
void toklist_pop_front(TokenList* list);
Token* toklist_get_token(TokenList* list, TokenNode* node);
TokenNode* toklist_get_node(TokenList* list, uint32_t index);
// With no node: the first node.
TokenNode* toklist_get_next(TokenList* list, TokenNode* node);
TokenNode* toklist_get_prev(TokenList* list, TokenNode* node);
uint32_t toklist_get_count(TokenList* list);
TokenNode* toklist_get_tail(TokenList* list);
// Calls `write(data, size)` for the texts of every node but `skip`, in list
// order, with `before_mark` written before the text of `mark`; short texts
// are gathered into one call. False as soon as a call returns false.
template <class Write>
bool toklist_write_texts(const TokenList* list, const TokenNode* skip, Write write, const TokenNode* mark = nullptr,
                         std::string_view before_mark = {});

// The language of the file being instrumented. Setting it makes the dialect
// be read again at the next question.
void lang_set(Language language);
bool lang_is_c();
bool lang_is_not_c();
bool lang_is_objc();
bool lang_is_csharp();
bool lang_is_java();

// The dialect of the current file: DIALECT_CXX for C++, DIALECT_C for every
// other language. A value that is none of the four words keeps the dialect of
// the last file whose value was one of them (ANSI at first).
Dialect dialect_get();
bool dialect_is_ansi();
bool dialect_is_microsoft();
bool dialect_is_borland();

// --- Inline and template definitions -------------------------------------

Token* toklist_append_char_slow(TokenList* list, uint32_t code, uint32_t line, std::string_view text, char tail);

// Takes the next node of the current block (there is one) and links it in
// as the list's last, with its line kept when the list keeps lines.
[[gnu::always_inline]] inline Token* toklist_link_new_last(TokenList* list, uint32_t line) {
    TokenNode* node = list->node_next++;
    uint32_t number = list->next_number++;
    uint32_t last = list->last.number;
    node->next.number = 0;
    node->prev.number = last;
    if (last)
        toknode::at(last)->next.number = number;
    else
        list->first.number = number;
    list->last.number = number;
    ++list->count;
    if (list->keeps_lines) [[unlikely]]
        toknode::line_at(number) = line;
    return &node->token;
}

// Whether the append of a token needs nothing but the next node of the
// current block.
inline bool toklist_has_room(const TokenList* list, uint32_t code) {
    return list && !list->free_nodes && list->node_next != list->node_end && code < (1u << Token::CODE_BITS);
}

// The append of a text that the token does not hold, followed by `tail`
// (none when it is NUL), when it needs nothing but room at the end of the
// current block and chunk: the text is copied to the chunk as it is, with
// room for the tail byte after it. None (and nothing done) otherwise.
[[gnu::always_inline]] inline Token* toklist_try_append_long(TokenList* list, uint32_t code, uint32_t line, std::string_view text,
                                      char tail) {
    size_t n = text.size();
    if (!toklist_has_room(list, code) || static_cast<size_t>(list->text_end - list->text_next) <= n) return nullptr;
    char* at = list->text_next;
    std::memcpy(at, text.data(), n);
    at[n] = tail;
    list->text_next = at + n + (tail ? 1 : 0);
    Token* token = toklist_link_new_last(list, line);
    std::memcpy(token->held, &at, sizeof at);
    token->code = code;
    token->glued = 0;
    token->size = static_cast<uint32_t>(list->text_next - at);
    return token;
}

// The append of a text of static storage longer than a token holds, when
// there is room for a node at the end of the current block: the token
// refers to the text, which is not copied (no text of a list is written
// after its append). None (and nothing done) otherwise.
[[gnu::always_inline]] inline Token* toklist_try_append_static(TokenList* list, uint32_t code, uint32_t line,
                                                               std::string_view text) {
    if (!toklist_has_room(list, code)) return nullptr;
    Token* token = toklist_link_new_last(list, line);
    const char* at = text.data();
    std::memcpy(token->held, &at, sizeof at);
    token->code = code;
    token->glued = 0;
    token->size = static_cast<uint32_t>(text.size());
    return token;
}

// The append of toklist_append_char when it needs nothing but room at the
// end of the current block and chunk; none (and nothing done) otherwise. A
// text held in the token goes in one 8-byte move (a string's storage holds
// 16 bytes at least: the 15 characters of its own buffer and the closing
// NUL, or more on the heap); the bytes after it are never read.
[[gnu::always_inline]] inline Token* toklist_try_append_char(TokenList* list, uint32_t code, uint32_t line, const std::string& text,
                                      char tail) {
    size_t n = text.size();
    size_t size = n + (tail ? 1 : 0);
    if (size > Token::HELD) return toklist_try_append_long(list, code, line, text, tail);
    if (!toklist_has_room(list, code)) return nullptr;
    Token* token = toklist_link_new_last(list, line);
    std::memcpy(token->held, text.data(), Token::HELD);
    if (tail) token->held[n] = tail;
    token->code = code;
    token->glued = 0;
    token->size = static_cast<uint32_t>(size);
    return token;
}

// The same for a text of one character.
inline Token* toklist_try_append_byte(TokenList* list, uint32_t code, uint32_t line, char c) {
    if (!toklist_has_room(list, code)) return nullptr;
    Token* token = toklist_link_new_last(list, line);
    token->held[0] = c;
    token->code = code;
    token->glued = 0;
    token->size = 1;
    return token;
}

[[gnu::always_inline]] inline Token* toklist_append_char(TokenList* list, uint32_t code, uint32_t line,
                                                       const std::string& text, char tail) {
    if (Token* token = toklist_try_append_char(list, code, line, text, tail)) return token;
    return toklist_append_char_slow(list, code, line, text, tail);
}

// A function of its own, so that its loop keeps what it uses in registers.
template <class Write>
[[gnu::noinline]] bool toklist_write_texts(const TokenList* list, const TokenNode* skip, Write write,
                                           const TokenNode* mark, std::string_view before_mark) {
    if (!list) return true;
    // Texts are gathered in one string, held ones in a move of 8 bytes each
    // (the string has room for them past its gathering size).
    constexpr size_t GATHERED = size_t(64) << 10;
    std::string gathered(GATHERED + Token::HELD, '\0');
    char* const out = gathered.data();
    size_t used = 0;
    auto flush = [&] {
        bool ok = used == 0 || write(out, used);
        used = 0;
        return ok;
    };
    auto add = [&](std::string_view text) {
        if (used + text.size() > GATHERED && !flush()) return false;
        if (text.size() > GATHERED / 4) return write(text.data(), text.size());
        std::memcpy(out + used, text.data(), text.size());
        used += text.size();
        return true;
    };
    auto put = [&](const TokenNode* node) {
        if (node->token.size > Token::HELD) return add(node->token.text());
        std::memcpy(out + used, node->token.held, Token::HELD);
        used += node->token.size;
        return used < GATHERED || flush();
    };
    TokenNode* const* segments = toknode::g_segments.data();
    auto node_at = [segments](uint32_t number) -> const TokenNode* {
        return segments[number >> toknode::SEGMENT_BITS] + (number & (toknode::SEGMENT_NODES - 1));
    };
    uint32_t number = list->first.number;
    // Each node is looked at for `mark` and `skip` until both are passed
    // (the head's marker, near the start); the rest go without the look.
    int ahead = (mark != nullptr) + (skip != nullptr && skip != mark);
    while (number && ahead > 0) {
        const TokenNode* node = node_at(number);
        number = node->next.number;
        if (node == mark) {
            --ahead;
            if (!add(before_mark)) return false;
        }
        if (node == skip) {
            if (node != mark) --ahead;
            continue;
        }
        if (!put(node)) return false;
    }
    while (number) {
        const TokenNode* node = node_at(number);
        number = node->next.number;
        if (!put(node)) return false;
    }
    return flush();
}
