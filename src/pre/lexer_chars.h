// The character level of the lexer, shared by the line reader (lexer.cpp)
// and the token scanner (scanner.cpp). Not for other modules.
//
// The input is read in large blocks; the reader always holds the whole
// current input line, however long, so that looking ahead within a line and
// taking a directive line as a token never depend on where a read ended. NUL
// bytes are ordinary characters: the end of the line is a position, not a
// sentinel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tokens.h"

namespace lexchar {

constexpr int CH_EOI = 256;  // end of input: distinct from every byte
constexpr int CH_EOL = 257;  // the end of the held line, before the next one is read (raw strings only)

// Where an overlong ordinary string literal is split into adjacent literals:
// the piece returned, with an escape of up to ten characters and its closing
// quote, stays within TOKEN_TEXT_MAX.
constexpr size_t STRING_SPLIT_AT = TOKEN_TEXT_MAX - 10;
// Room for the token text: the longest token, the character after it, and
// the closing quote of a split literal.
constexpr size_t COLLECT_SIZE = TOKEN_TEXT_MAX + 2;

struct Reader {
    FILE* input = nullptr;
    bool open = false;        // false after the end of input or a syntax error
    std::string path;         // the preprocessed file
    std::vector<char> block;  // bytes read from the file and not yet taken as lines
    size_t block_begin = 0;   // first byte of the block not yet taken
    size_t block_end = 0;     // bytes held in the block
    bool file_done = false;   // the file has no more bytes
    std::string rewritten;    // a line that a BORLAND prefix changed, or a held-back remainder
    std::string held_back;    // the text of a prefixed line, given after its line marker
    bool has_held_back = false;

    // The current line: [line, line + len), '\n' last unless it is the final line.
    const char* line = "";
    size_t len = 0;
    size_t pos = 0;  // index of the character after the current one

    int cur = ' ';             // the current character, CH_EOI or CH_EOL
    // The input line of the current character, as the line markers number
    // it. A token's line (g_cur_line) is taken from it when the token ends:
    // the token stream puts g_cur_line back after reading ahead, and this
    // count goes on from where the reader stands.
    uint32_t line_no = 1;
    bool has_pending = false;  // cur is the character after the last token, not yet taken raw
    // While collecting, every character advanced to is appended to the
    // token text being scanned, which the scanner builds here and hands to
    // the caller's buffer when the token ends.
    bool collecting = false;
    std::vector<char> text;  // COLLECT_SIZE characters, allocated once
    size_t text_len = 0;
    bool splice_on = true;
    bool in_comment = false;  // a splice inside a comment goes out as the line end it is
    uint32_t prev_code = TOK_NONE;
    bool dir_continuation = false;
    bool raw_continues = false;
    std::string raw_end_marker;  // ")" delimiter '"'
    size_t raw_body_start = 0;   // where the raw body begins in the current line
    bool prefix_mode = false;
    bool first_line = true;
    std::string last_marker_name;
    bool microsoft = false;  // the dialect, read once when the file is opened
    // While the general scanner reads a token, the splices it passes wait
    // here (each with the length collected when it was passed and the line
    // count before it) until the token's end shows which of them follow its
    // last character.
    struct HeldSplice {
        size_t at;
        uint32_t line;
    };
    bool holding_splices = false;
    std::vector<HeldSplice> splices;
};

extern Reader g_rd;

// Reads the next line into the reader (nothing is looked at but the line
// itself); false at the end of input. With `prefixes` a BORLAND line prefix
// may rewrite it.
bool read_next_line(bool prefixes);
void report_token_too_long();
void echo_splice();

// Tab, vertical tab, form feed, carriage return, space: the blanks of the
// compilers. A bell or backspace is none to them (a stray character, an
// error outside a literal): it is read as a token of its own, so that the
// echo keeps it, and a compiler reads the instrumented text as the input.
inline bool is_blank(int c) {
    constexpr uint64_t blanks = (uint64_t(1) << 9) | (uint64_t(1) << 11) | (uint64_t(1) << 12) | (uint64_t(1) << 13) |
                                (uint64_t(1) << 32);
    return static_cast<unsigned>(c) <= 32 && ((blanks >> c) & 1);
}

// Character classes, indexed by byte.
enum : uint8_t {
    CC_IDENT = 1,     // identifier character (start characters are these less the digits)
    CC_DIGIT = 2,     // 0-9
    CC_SUFFIX = 4,    // a-z A-Z _ 0-9
    CC_DEC_RUN = 8,   // 0-9 ' _
    CC_HEX_RUN = 16,  // 0-9 a-f A-F ' _
    // A compiler's pp-number may go on with it where the lexer's number
    // ends: letters, digits, _, $, ., ', every byte of 0x80-0xFF, a sign
    // (after an exponent's letter) and a backslash (of a universal
    // character name).
    CC_NUMBER_MAY_GO_ON = 32,
};

// What the character after a name asks of the scan: a look at the name
// (the scan straight from the line takes a name only before a character
// of none of these).
enum : uint8_t {
    AFTER_NAME_BACKSLASH = 1,  // a splice or a universal character name may go on with it
    AFTER_NAME_QUOTE = 2,      // a short name may be a literal's prefix
    AFTER_NAME_NUMBER = 4,     // . ' + -: a compiler's pp-number at the name's end goes on
};

// What a token is, by its first character: the one dispatch of the scanner,
// for the scan straight from the line and the general scan alike.
enum : uint8_t {
    FIRST_OTHER,      // an operator, or a character that begins no token
    FIRST_IDENT,      // an identifier
    FIRST_PUNCT,      // a punctuator of one character
    FIRST_DIGIT,      // a number
    FIRST_QUOTE,      // a string literal
    FIRST_APOSTROPHE, // a character literal
    FIRST_BACKSLASH,  // an identifier when a universal character name follows, else an operator
    FIRST_HASH,       // a directive line, which the lexer reads (never a token of the scanner)
};

struct CharTables {
    uint8_t of[256] = {};
    uint8_t first[256] = {};
    uint16_t punctuator[256] = {};  // the code of a punctuator of one character
    uint8_t after_name[256] = {};   // AFTER_NAME_*
};

constexpr CharTables make_char_tables() {
    CharTables t;
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        uint8_t k = 0;
        // Bytes 0x80-0xFF belong to identifiers: UTF-8 names stand as they are written.
        if (letter || digit || c == '_' || c == '$' || c == '@' || c == '#' || c >= 0x80) k |= CC_IDENT;
        if (digit) k |= CC_DIGIT;
        if (letter || digit || c == '_') k |= CC_SUFFIX;
        if (digit || c == '\'' || c == '_') k |= CC_DEC_RUN;
        if (hex || c == '\'' || c == '_') k |= CC_HEX_RUN;
        if (letter || digit || c == '_' || c == '$' || c == '.' || c == '\'' || c >= 0x80 || c == '+' || c == '-' ||
            c == '\\')
            k |= CC_NUMBER_MAY_GO_ON;
        t.of[c] = k;
        if ((k & CC_IDENT) && !digit && c != '#')
            t.first[c] = FIRST_IDENT;
        else if (digit)
            t.first[c] = FIRST_DIGIT;
        else
            t.first[c] = FIRST_OTHER;
    }
    const struct {
        char c;
        TokenCode code;
    } punctuators[] = {{'{', TOK_LBRACE}, {'}', TOK_RBRACE},    {'(', TOK_LPAREN},   {')', TOK_RPAREN},
                       {',', TOK_COMMA},  {';', TOK_SEMICOLON}, {']', TOK_RBRACKET}, {'~', TOK_TILDE}};
    for (const auto& p : punctuators) {
        t.first[static_cast<unsigned char>(p.c)] = FIRST_PUNCT;
        t.punctuator[static_cast<unsigned char>(p.c)] = static_cast<uint16_t>(p.code);
    }
    t.after_name[static_cast<unsigned char>('\\')] = AFTER_NAME_BACKSLASH;
    t.after_name[static_cast<unsigned char>('"')] = AFTER_NAME_QUOTE;
    t.after_name[static_cast<unsigned char>('\'')] = AFTER_NAME_QUOTE | AFTER_NAME_NUMBER;
    for (char c : {'.', '+', '-'}) t.after_name[static_cast<unsigned char>(c)] = AFTER_NAME_NUMBER;
    t.first[static_cast<unsigned char>('"')] = FIRST_QUOTE;
    t.first[static_cast<unsigned char>('\'')] = FIRST_APOSTROPHE;
    t.first[static_cast<unsigned char>('\\')] = FIRST_BACKSLASH;
    t.first[static_cast<unsigned char>('#')] = FIRST_HASH;
    return t;
}

inline constexpr CharTables k_char_tables = make_char_tables();
inline constexpr const CharTables& k_char_classes = k_char_tables;

// The character step when the next character is a backslash (a possible
// splice) or lies beyond the current line.
void advance_slow();

// Appends a character to the token text; message 26 when the text is full.
inline void collect(char c) {
    Reader& r = g_rd;
    if (r.text_len >= TOKEN_TEXT_MAX) report_token_too_long();
    r.text[r.text_len++] = c;
}

// One step of the character reader: line splices are removed (and echoed),
// the next line is read at the end of one, and the new current character is
// collected while collecting.
[[gnu::always_inline]] inline void advance() {
    Reader& r = g_rd;
    if (r.pos < r.len && r.line[r.pos] != '\\') {
        r.cur = static_cast<unsigned char>(r.line[r.pos++]);
        if (r.collecting) collect(static_cast<char>(r.cur));
        return;
    }
    advance_slow();
}

// Takes the characters after the current one that pass `in_run` straight
// from the line, collecting them, up to the first that does not; the next
// advance() reads that one. No backslash may pass: a splice stands in no run.
template <class Pred>
inline void take_run(Pred in_run) {
    Reader& r = g_rd;
    size_t e = r.pos;
    while (e < r.len && in_run(static_cast<unsigned char>(r.line[e]))) ++e;
    if (e == r.pos) return;
    if (r.collecting) {
        if (r.text_len + (e - r.pos) > TOKEN_TEXT_MAX) report_token_too_long();
        std::memcpy(r.text.data() + r.text_len, r.line + r.pos, e - r.pos);
        r.text_len += e - r.pos;
    }
    r.pos = e;
}

// The raw character `ahead` places after the current one in the current line
// (0 past its end): the scanner's look at the next characters of an operator.
inline int peek_char(size_t ahead) {
    size_t i = g_rd.pos + ahead - 1;
    return i < g_rd.len ? static_cast<unsigned char>(g_rd.line[i]) : 0;
}

// Drops the last collected character: the one after the token.
inline void uncollect() {
    if (g_rd.collecting && g_rd.text_len) --g_rd.text_len;
}

// The token text collected so far.
inline std::string_view collected() { return {g_rd.text.data(), g_rd.text_len}; }

TokenCode scan_token();

// The scan of a token straight from the line, with no collecting, for a
// token that lies within the line and holds no backslash: an identifier, a
// number, a punctuator or an operator. NOT_IN_LINE, with nothing changed,
// for any other token, which scan_token() then reads.
constexpr TokenCode NOT_IN_LINE = static_cast<TokenCode>(0xFFFFFFFFu);
TokenCode scan_identifier_in_line(std::string& text);
TokenCode scan_punctuator_in_line(std::string& text);
TokenCode scan_other_in_line(std::string& text, bool digit);

// What scan_token() returns for a "/" that a splice parts from the "*" or
// "/" after it: a comment opens there (the reader is on its second
// character), which the lexer skips as it skips any other.
constexpr TokenCode COMMENT_OVER_SPLICE = static_cast<TokenCode>(0xFFFFFFFEu);

inline TokenCode scan_token_in_line(std::string& text) {
    Reader& r = g_rd;
    int c = r.cur;
    // The current character must be the one before the position: not the
    // end of input, not a raw string's continuation.
    if (c > 0xFF || r.raw_continues || r.pos == 0 || static_cast<unsigned char>(r.line[r.pos - 1]) != c)
        return NOT_IN_LINE;
    r.collecting = false;
    switch (k_char_tables.first[c]) {
    case FIRST_IDENT:
        return scan_identifier_in_line(text);
    case FIRST_PUNCT:
        return scan_punctuator_in_line(text);
    case FIRST_DIGIT:
        return scan_other_in_line(text, true);
    case FIRST_OTHER:
        return scan_other_in_line(text, false);
    default:
        return NOT_IN_LINE;
    }
}

}  // namespace lexchar
