// The token model: token codes, tokens and token lists, and the language and
// dialect of the current file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

enum Language : uint32_t {
    LANG_CXX = 0,
    LANG_C = 1,
    LANG_OBJC = 3,
    LANG_CSHARP = 4,
    LANG_JAVA = 5,
};

enum Dialect : uint32_t {
    DIALECT_ANSI = 0,
    DIALECT_MICROSOFT = 1,
    DIALECT_BORLAND = 2,
    DIALECT_UNIX = 3,  // accepted, but no rule tests for it
};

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

// A token: its code (or an output fragment code), its line (0xFFFFFFFF for
// output fragments) and its text. The text lives in the list's text store
// and stays where it is until its list frees it. The code and the text's
// size share one word, so that a list node takes 32 bytes: a file's output
// list holds one for every token and newline. Codes are below 1024; a text
// of 4 MB or more keeps its size in the 8 bytes before it.
struct Token {
    static constexpr uint32_t CODE_BITS = 10;
    static constexpr uint32_t SIZE_BITS = 32 - CODE_BITS;
    static constexpr uint32_t SIZE_ELSEWHERE = (uint32_t(1) << SIZE_BITS) - 1;

    const char* data = nullptr;
    uint32_t line = 0;
    uint32_t code : CODE_BITS = 0;
    uint32_t size : SIZE_BITS = 0;

    std::string_view text() const {
        if (size != SIZE_ELSEWHERE) [[likely]]
            return {data, size};
        uint64_t n;
        std::memcpy(&n, data - 8, 8);
        return {data, static_cast<size_t>(n)};
    }
};

static_assert(TOK_ATTR_OPEN < (1u << Token::CODE_BITS), "every token code fits the code field");

struct TokenNode {
    Token token;
    TokenNode* prev = nullptr;
    TokenNode* next = nullptr;
};

static_assert(sizeof(TokenNode) == 32, "a list node takes 32 bytes");

// A doubly linked list that owns its nodes and their texts. It serves as the
// reader's queue of peeked tokens and as the output fragment list, which
// holds a node for every token and newline of a file. Nodes come from blocks
// and texts from large chunks that the list keeps, so a token costs no
// allocation of its own and the whole list is freed at once. A node handed
// out stays valid until it is popped or the list is destroyed; when the
// last node is popped the storage is used again from its start.
struct TokenList {
    TokenNode* first = nullptr;
    TokenNode* last = nullptr;
    uint32_t count = 0;

    struct Chunk {
        char* data;
        size_t size;
        size_t used;  // texts fill [data, data + used); set when the next chunk is taken
    };
    std::vector<TokenNode*> blocks;  // node blocks; the sizes follow from their order
    size_t block_index = 0;          // the block that node_next points into
    TokenNode* node_next = nullptr;  // the free rest of that block
    TokenNode* node_end = nullptr;
    TokenNode* free_nodes = nullptr;  // nodes given back by pops
    std::vector<Chunk> chunks;        // text chunks, used in order
    std::vector<Chunk> large_texts;   // texts of 4 MB or more, each after its size
    size_t chunk_index = 0;           // the chunk that text_next points into
    char* text_next = nullptr;        // the free rest of that chunk
    char* text_end = nullptr;
    // Every node was appended at the end since the storage was last empty,
    // so the texts follow one another in the chunks in list order.
    bool in_order = true;
};

TokenList* toklist_create();
void toklist_destroy(TokenList*& list);
Token* toklist_append(TokenList* list, uint32_t code, uint32_t line, std::string_view text);
// Appends a token whose text is `text` followed by `tail`.
Token* toklist_append_joined(TokenList* list, uint32_t code, uint32_t line, std::string_view text,
                             std::string_view tail);
// Appends a token whose text is `text` followed by `tail`, one character
// (none when it is NUL). The echo of every token and newline takes this way.
inline Token* toklist_append_char(TokenList* list, uint32_t code, uint32_t line, const std::string& text, char tail);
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
// order, joining texts that lie side by side into one call. False as soon as
// a call returns false.
template <class Write>
bool toklist_write_texts(const TokenList* list, const TokenNode* skip, Write write);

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

// Links a node just taken from the current block as the list's last.
inline Token* toklist_link_new_last(TokenList* list, TokenNode* node) {
    node->next = nullptr;
    TokenNode* last = list->last;
    node->prev = last;
    if (last)
        last->next = node;
    else
        list->first = node;
    list->last = node;
    ++list->count;
    return &node->token;
}

// The append of toklist_append_char when it needs nothing but room at the
// end of the current block and chunk; none (and nothing done) otherwise. A
// short text goes in one 16-byte move when the string's storage holds 16
// bytes (its capacity and the closing NUL) and the chunk has room for 16;
// the bytes after the text are overwritten by the next one. A longer text
// is copied as it is, with room for the tail byte after it.
inline Token* toklist_try_append_char(TokenList* list, uint32_t code, uint32_t line, const std::string& text,
                                      char tail) {
    size_t n = text.size();
    if (!list || list->free_nodes || list->node_next == list->node_end || code >= (1u << Token::CODE_BITS))
        return nullptr;
    size_t room = static_cast<size_t>(list->text_end - list->text_next);
    char* at = list->text_next;
    if (n < 16 && text.capacity() >= 15 && room >= 16)
        std::memcpy(at, text.data(), 16);
    else if (n >= 16 && room > n)
        std::memcpy(at, text.data(), n);
    else
        return nullptr;
    TokenNode* node = list->node_next++;
    size_t size = n + (tail ? 1 : 0);
    list->text_next = at + size;
    at[n] = tail;
    node->token.data = at;
    node->token.line = line;
    node->token.code = code;
    node->token.size = static_cast<uint32_t>(size);
    return toklist_link_new_last(list, node);
}

// The same for a text of one character.
inline Token* toklist_try_append_byte(TokenList* list, uint32_t code, uint32_t line, char c) {
    if (!list || list->free_nodes || list->node_next == list->node_end || list->text_end == list->text_next ||
        code >= (1u << Token::CODE_BITS))
        return nullptr;
    TokenNode* node = list->node_next++;
    char* at = list->text_next++;
    *at = c;
    node->token.data = at;
    node->token.line = line;
    node->token.code = code;
    node->token.size = 1;
    return toklist_link_new_last(list, node);
}

inline Token* toklist_append_char(TokenList* list, uint32_t code, uint32_t line, const std::string& text, char tail) {
    if (Token* token = toklist_try_append_char(list, code, line, text, tail)) return token;
    return toklist_append_char_slow(list, code, line, text, tail);
}

template <class Write>
bool toklist_write_texts(const TokenList* list, const TokenNode* skip, Write write) {
    if (!list) return true;
    const char* run = nullptr;
    size_t run_size = 0;
    auto add = [&](std::string_view text) {
        if (text.empty()) return true;
        if (run_size && run + run_size == text.data()) {
            run_size += text.size();
            return true;
        }
        if (run_size && !write(run, run_size)) return false;
        run = text.data();
        run_size = text.size();
        return true;
    };
    if (list->in_order && list->text_next) {
        // The chunks hold the texts in list order: no node need be visited
        // but the one to skip.
        std::string_view skipped = skip ? skip->token.text() : std::string_view();
        for (size_t i = 0; i < list->chunks.size() && i <= list->chunk_index; ++i) {
            const TokenList::Chunk& chunk = list->chunks[i];
            size_t used = i == list->chunk_index ? static_cast<size_t>(list->text_next - chunk.data) : chunk.used;
            std::string_view all(chunk.data, used);
            if (!skipped.empty() && skipped.data() >= chunk.data && skipped.data() < chunk.data + used) {
                size_t at = static_cast<size_t>(skipped.data() - chunk.data);
                if (!add(all.substr(0, at))) return false;
                all.remove_prefix(at + skipped.size());
            }
            if (!add(all)) return false;
        }
    } else if (!list->in_order) {
        for (const TokenNode* node = list->first; node; node = node->next)
            if (node != skip && !add(node->token.text())) return false;
    }
    return !run_size || write(run, run_size);
}
