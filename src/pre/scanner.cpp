// The token scanner: one token from its first character, over the character
// reader of the lexer. Identifiers with their literal prefixes, numbers,
// character and string literals, raw strings over several lines, operators
// and punctuators with their digraphs, and the statement count.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "counters.h"
#include "lexer.h"
#include "lexer_chars.h"
#include "preerror.h"
#include "token_stream.h"

namespace lexchar {
namespace {

inline bool has_class(int c, uint8_t k) { return c < 256 && (k_char_classes.of[c] & k); }

inline bool is_hex_digit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A backslash at the current character begins a universal character name.
bool ucn_follows() {
    int kind = peek_char(1);
    size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    if (!digits) return false;
    for (size_t k = 2; k < 2 + digits; ++k)
        if (!is_hex_digit(peek_char(k))) return false;
    return true;
}

// The token just scanned ends where a compiler's longest match goes on:
// the rest of the run of characters it stands in is glued.
inline void start_glue_run() { g_lex_glued = true; }

// The token's last character: collected, or in the line before the current
// one when the scan takes it straight from the line.
inline char last_token_char() {
    const Reader& r = g_rd;
    return r.collecting ? r.text[r.text_len - 1] : r.line[r.pos - 2];
}

inline bool is_exponent_letter(char c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; }

// A universal character name may begin at the current backslash, as a
// compiler sees it: "\u" or "\U".
inline bool ucn_may_follow() {
    int kind = peek_char(1);
    return kind == 'u' || kind == 'U';
}

// A number ends before a character with which a compiler's pp-number may
// go on: whether it does ("7a.", ".2.t", "0x1e+1", "0é", "1$").
[[gnu::noinline]] void number_goes_on() {
    int c = g_rd.cur;
    if ((c == '+' || c == '-') ? is_exponent_letter(last_token_char())
                               : c != '\\' || ucn_may_follow())
        start_glue_run();
}

// A number ends here. One whose last character is a digit separator ("0'"
// before "}") ends before it to a compiler, for which the quote opens a
// character literal that takes what follows.
inline void number_end() {
    int c = g_rd.cur;
    if (c < 256 && (k_char_classes.of[c] & CC_NUMBER_MAY_GO_ON)) [[unlikely]]
        number_goes_on();
    if (last_token_char() == '\'') [[unlikely]]
        start_glue_run();
}

// A literal's suffix ends here, where a compiler's identifier goes on ("$",
// a byte of a UTF-8 letter, a universal character name).
TokenCode literal_end(TokenCode code) {
    int c = g_rd.cur;
    if (c == '$' || (c >= 0x80 && c < 256) || (c == '\\' && ucn_may_follow())) start_glue_run();
    return code;
}

// The length of the UTF-8 sequence that begins at text[k], 0 when none
// does (a stray byte).
size_t utf8_length(std::string_view text, size_t k) {
    auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    unsigned lead = byte(k);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(k + i) & 0xC0) != 0x80) return 0;
    return length;
}

bool is_string_prefix(std::string_view s) {
    return s == "u8" || s == "u" || s == "U" || s == "L" || s == "S" || s == "R" || s == "u8R" || s == "uR" ||
           s == "UR" || s == "LR";
}

bool is_char_prefix(std::string_view s) {
    return s == "u8" || s == "u" || s == "U" || s == "L" || s == "R" || s == "u8R" || s == "uR" || s == "UR" ||
           s == "LR";
}

// Where a name's last word to a compiler begins: after the last character
// that no compiler takes into a word ("@", "#", a stray byte); npos when
// the name ends in such a character.
[[gnu::noinline]] size_t last_word_start(std::string_view text) {
    bool in_word = false;
    size_t start = std::string_view::npos;
    for (size_t k = 0; k < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        size_t length = 1;
        bool word = (k_char_classes.of[c] & CC_SUFFIX) || c == '$';
        if (c >= 0x80) {
            length = utf8_length(text, k);
            word = length > 0;
            length = std::max<size_t>(length, 1);
        } else if (c == '\\' && k + 1 < text.size() && (text[k + 1] == 'u' || text[k + 1] == 'U')) {
            word = true;
            length = 2;
        }
        if (word && !in_word) start = k;
        in_word = word;
        k += length;
    }
    return in_word ? start : std::string_view::npos;
}

// Whether a name ends in a pp-number to a compiler: its last word begins
// with a digit ("@1", "\xFF0", "#1e").
bool name_ends_in_number(std::string_view text) {
    size_t start = last_word_start(text);
    return start != std::string_view::npos && text[start] >= '0' && text[start] <= '9';
}

// Whether a name ends, before the quote `quote`, in a literal's prefix to
// a compiler that is not the whole name ("\xDFR" before '""': a stray byte,
// then the literal R"").
[[gnu::noinline]] bool name_ends_in_literal_prefix(std::string_view text, int quote) {
    size_t start = last_word_start(text);
    if (start == 0 || start == std::string_view::npos) return false;
    std::string_view word = text.substr(start);
    return quote == '"' ? is_string_prefix(word) : is_char_prefix(word);
}

// A name ends here: a compiler may read its last word as a pp-number that
// goes on with the next character (. ' and a sign after an exponent's
// letter: "@1.", "#1e+"), or as a literal's prefix before a quote.
inline void name_end(std::string_view text, int next) {
    if (next < 256 && (k_char_tables.after_name[next] & (AFTER_NAME_NUMBER | AFTER_NAME_QUOTE))) [[unlikely]] {
        char last = text.back();
        bool goes_on = (next == '+' || next == '-') ? is_exponent_letter(last) : last >= '0' && last <= '9';
        if ((goes_on && name_ends_in_number(text)) ||
            ((next == '"' || next == '\'') && name_ends_in_literal_prefix(text, next)))
            start_glue_run();
    }
}

inline void advance_while(uint8_t k) {
    while (has_class(g_rd.cur, k)) {
        take_run([k](int c) { return (k_char_classes.of[c] & k) != 0; });
        advance();
    }
}

// The statement count: every ";" and every "}" (or "%>") that directly
// follows "{" (or "<%") adds 1, unless probes are switched off.
inline void count_statement(bool semicolon) {
    if ((semicolon || g_rd.prev_code == TOK_LBRACE) && !skip_depth_is_active()) ++g_stmt_count;
}

// An identifier that begins with "zub_" is reported and read on.
inline void check_reserved_prefix(std::string_view word) {
    if (word.size() < 4 || std::memcmp(word.data(), "zub_", 4) != 0) [[likely]]
        return;
    // The line of the name: the count before the first splice that the
    // general scan holds past its end.
    uint32_t line = g_rd.line_no;
    for (const Reader::HeldSplice& splice : g_rd.splices)
        if (splice.at >= word.size()) {
            line = splice.line;
            break;
        }
    set_error_args(g_cur_file, "");
    set_error_line(line);
    report_error(MSG_ZUB_IDENTIFIER, REPORT_CONTINUE);
}

// Takes the current character as the last one of the token.
inline TokenCode end_after_current(TokenCode code) {
    advance();
    uncollect();
    return code;
}

inline TokenCode end_here(TokenCode code) {
    uncollect();
    return code;
}

// A punctuator of one character: { } ( ) , ; ] ~ (a "[" may begin "[[" and
// is read as an operator).
[[gnu::always_inline]] inline TokenCode scan_punctuator() {
    int c = g_rd.cur;
    if (c == ';' || c == '}') count_statement(c == ';');
    return end_after_current(static_cast<TokenCode>(k_char_tables.punctuator[c]));
}

TokenCode scan_suffix(TokenCode code) {
    advance_while(CC_SUFFIX);
    uncollect();
    return code;
}

// A literal still open at the end of input is a lexical error reported at
// the line where it opened, not past the newlines it swallowed.
TokenCode unclosed_literal(uint32_t start_line) {
    uncollect();
    g_rd.line_no = start_line;
    return TOK_LEX_ERROR;
}

// The current character, a "?" just collected into a literal, after another
// "?": it becomes "\?", which means the same in every literal but a raw
// string, so that the text read again (the final text under -trigraphs or
// -std=c99, where "??-" of a __FILE__ would turn into "~") forms no trigraph.
void escape_second_question_mark() {
    Reader& r = g_rd;
    if (!r.collecting || r.text_len < 2 || r.text[r.text_len - 2] != '?') return;
    r.text[r.text_len - 1] = '\\';
    collect('?');
}

TokenCode scan_char_literal(bool prefixed) {
    Reader& r = g_rd;
    uint32_t start_line = r.line_no;
    if (prefixed) collect('\'');
    r.splice_on = false;
    advance();
    for (;;) {
        int c = r.cur;
        if (c == '\'' || c == CH_EOI) break;
        if (c == '\\') {
            advance();
            c = r.cur;
            if (c == CH_EOI) break;
        }
        if (c == '?') escape_second_question_mark();
        if (c == '\n') lex_count_newline();
        advance();
    }
    r.splice_on = true;
    if (r.cur == CH_EOI) return unclosed_literal(start_line);
    advance();
    return literal_end(scan_suffix(TOK_CHAR));
}

// The body of a raw string, taken from the line as it stands (no splices),
// up to its end marker. A body that reaches the end of its line, or grows to
// the token limit within a long line, is returned as a piece; the next token
// request goes on with it.
TokenCode scan_raw_body() {
    Reader& r = g_rd;
    const std::string& marker = r.raw_end_marker;
    while (r.pos < r.len) {
        char ch = r.line[r.pos++];
        collect(ch);
        if (ch == '\n') lex_count_newline();
        if (r.pos - r.raw_body_start >= marker.size() &&
            std::memcmp(r.line + r.pos - marker.size(), marker.data(), marker.size()) == 0) {
            r.raw_continues = false;
            r.splice_on = true;
            advance();
            return literal_end(scan_suffix(TOK_STRING));
        }
        if (r.text_len >= TOKEN_TEXT_MAX - 1 && r.pos < r.len) break;
    }
    r.raw_continues = true;
    r.cur = CH_EOL;
    return TOK_RAW_STRING_PART;
}

TokenCode continue_raw_string() {
    Reader& r = g_rd;
    if (r.pos >= r.len) {
        if (!read_next_line(false)) {
            set_error_args(g_cur_file, "When searching raw string end ...)xxx\"");
            set_error_line(r.line_no);
            lex_close_input();
            report_error(MSG_CANNOT_READ, REPORT_FATAL);
            fatal_stop();
        }
        r.raw_body_start = 0;
    }
    return scan_raw_body();
}

// A raw string, with the reader on its opening quote.
TokenCode scan_raw_string() {
    Reader& r = g_rd;
    std::string& marker = r.raw_end_marker;
    marker.assign(1, ')');
    advance();
    while (r.cur != '(') {
        if (r.cur == CH_EOI || r.cur == '\n' || marker.size() > 16) {
            r.raw_continues = false;
            r.splice_on = true;
            if (r.cur == CH_EOI) uncollect();
            return TOK_LEX_ERROR;
        }
        marker.push_back(static_cast<char>(r.cur));
        advance();
    }
    marker.push_back('"');
    r.raw_body_start = r.pos;
    return scan_raw_body();
}

// The string prefix of the next literal stands right after a string: the
// literal ends here ("a"L"b" is two literals, "a"_km one).
bool next_literal_follows() {
    if (!has_class(g_rd.cur, CC_SUFFIX)) return false;
    char word[4];
    word[0] = static_cast<char>(g_rd.cur);
    size_t n = 1;
    for (;; ++n) {
        int c = peek_char(n);
        if (c == '"') return is_string_prefix(std::string_view(word, n));
        if (n == 3 || !has_class(c, CC_SUFFIX)) return false;
        word[n] = static_cast<char>(c);
    }
}

TokenCode scan_string_literal(bool prefixed, bool raw) {
    Reader& r = g_rd;
    uint32_t start_line = r.line_no;
    if (prefixed) collect('"');
    r.splice_on = false;
    if (raw) return scan_raw_string();
    advance();
    for (;;) {
        int c = r.cur;
        if (c == '"' || c == CH_EOI) break;
        if (c == '\\') {
            advance();
            c = r.cur;
            if (c == CH_EOI) break;
            if (c >= '0' && c <= '7') {
                for (int k = 0; k < 2 && peek_char(1) >= '0' && peek_char(1) <= '7'; ++k) advance();
            } else if (c == 'u' || c == 'U') {
                size_t digits = c == 'u' ? 4 : 8, k = 1;
                while (k <= digits && is_hex_digit(peek_char(k))) ++k;
                if (k > digits)
                    while (digits--) advance();
            } else if (c == 'x') {
                size_t first_digit = r.text_len;
                while (is_hex_digit(peek_char(1))) {
                    advance();
                    if (r.text_len - first_digit > 8) {
                        char* digits = r.text.data() + first_digit;
                        std::memmove(digits, digits + 1, 8);
                        --r.text_len;
                    }
                }
            }
            c = r.cur;
        }
        if (c == '?') escape_second_question_mark();
        if (c == '\n') lex_count_newline();
        // An overlong literal is split into adjacent literals, never inside a
        // UTF-8 sequence.
        if (r.text_len >= STRING_SPLIT_AT && (peek_char(1) & 0xC0) != 0x80) {
            collect('"');
            r.splice_on = true;
            r.cur = '"';
            return TOK_STRING;
        }
        advance();
    }
    r.splice_on = true;
    if (r.cur == CH_EOI) return unclosed_literal(start_line);
    advance();
    if (next_literal_follows()) return end_here(TOK_STRING);
    return literal_end(scan_suffix(TOK_STRING));
}

TokenCode scan_identifier() {
    Reader& r = g_rd;
    for (;;) {
        take_run([](int c) { return (k_char_classes.of[c] & CC_IDENT) != 0; });
        advance();
        int c = r.cur;
        if (has_class(c, CC_IDENT)) continue;
        if (c == '\\' && ucn_follows()) continue;
        break;
    }
    uncollect();
    std::string_view text = collected();
    check_reserved_prefix(text);
    name_end(text, r.cur);
    if (r.cur == '"' && is_string_prefix(text)) return scan_string_literal(true, text.back() == 'R');
    if (r.cur == '\'' && is_char_prefix(text)) return scan_char_literal(true);
    if (text[0] == '@' && lang_is_objc()) {
        static const struct {
            const char* word;
            TokenCode code;
        } k_at_words[] = {
            {"@implementation", KW_AT_IMPLEMENTATION}, {"@interface", KW_AT_INTERFACE}, {"@end", KW_AT_END},
            {"@class", KW_AT_CLASS}, {"@try", KW_TRY}, {"@catch", KW_CATCH}, {"@finally", KW_FINALLY},
            {"@throw", KW_THROW}, {"@autoreleasepool", KW_AT_AUTORELEASEPOOL},
            {"@synchronized", KW_AT_SYNCHRONIZED}, {"@", TOK_AT},
        };
        for (const auto& w : k_at_words)
            if (text == w.word) return w.code;
    }
    return TOK_IDENT;
}

// The floating tail of a number: the reader is on ".", "E", "e" or a digit
// after a leading ".".
TokenCode scan_floating_tail() {
    Reader& r = g_rd;
    if (has_class(r.cur, CC_DIGIT) || r.cur == '.') {
        advance();
        advance_while(CC_DEC_RUN);
        if (r.cur == '.') {
            while (r.cur == '.' || has_class(r.cur, CC_DEC_RUN)) advance();
            return end_here(TOK_DOTTED_NUMBER);
        }
    }
    if (r.cur == 'E' || r.cur == 'e') {
        advance();
        if (r.cur == '+' || r.cur == '-') advance();
        advance_while(CC_DEC_RUN);
    }
    return scan_suffix(TOK_FLOAT);
}

TokenCode scan_number() {
    Reader& r = g_rd;
    advance_while(CC_DEC_RUN);
    int c = r.cur;
    if (c == '.' || c == 'E' || c == 'e') return scan_floating_tail();
    if (c == 'x' || c == 'X') {
        advance();
        advance_while(CC_HEX_RUN);
        if (r.cur == '.' || r.cur == 'p' || r.cur == 'P') {
            if (r.cur == '.') {
                advance();
                advance_while(CC_HEX_RUN);
            }
            if (r.cur == 'p' || r.cur == 'P') {
                advance();
                if (r.cur == '+' || r.cur == '-') advance();
                advance_while(CC_DEC_RUN);
            }
            return scan_suffix(TOK_FLOAT);
        }
        return scan_suffix(TOK_INT);
    }
    if (c == 'b' || c == 'B') {
        advance();
        while (r.cur == '0' || r.cur == '1' || r.cur == '\'') advance();
    }
    return scan_suffix(TOK_INT);
}

TokenCode scan_operator() {
    Reader& r = g_rd;
    int first = r.cur;
    advance();
    int c = r.cur;
    switch (first) {
    case '=':
        if (c == '=') return end_after_current(TOK_OPERATOR);
        if (c == '>') {
            // A compiler reads "=" and a ">", ">>", ">=" or ">>=".
            end_after_current(TOK_FAT_ARROW);
            if (r.cur == '>' || r.cur == '=') start_glue_run();
            return TOK_FAT_ARROW;
        }
        return end_here(TOK_ASSIGN);
    case '/':
        // A "*" or "/" reached over a splice opens a comment.
        if (c == '*' || c == '/') return COMMENT_OVER_SPLICE;
        return c == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_OPERATOR);
    case '*':
        return c == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_STAR);
    case '%':
        if (c == '=') return end_after_current(TOK_ASSIGN_OP);
        if (c == '>') {
            count_statement(false);
            return end_after_current(TOK_RBRACE);
        }
        return end_here(TOK_OPERATOR);
    case '.':
        if (c == '.' && peek_char(1) == '.') {
            advance();
            return end_after_current(TOK_ELLIPSIS);
        }
        // A splice before a third "." ("..", a splice, "."): a compiler
        // reads "...", the lexer "." alone; the run stays glued.
        if (c == '.' && peek_char(1) == '\\') start_glue_run();
        if (c == '*') return end_after_current(TOK_OPERATOR);
        if (has_class(c, CC_DIGIT)) {
            TokenCode code = scan_floating_tail();
            number_end();
            return code;
        }
        return end_here(TOK_DOT);
    case '|':
        if (c == '|') return end_after_current(TOK_OROR);
        return c == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_OPERATOR);
    case '&':
        if (c == '&') return end_after_current(TOK_ANDAND);
        return c == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_AMP);
    case '<':
        if (c == '<') {
            advance();
            return r.cur == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_OPERATOR);
        }
        if (c == '=') {
            advance();
            return r.cur == '>' ? end_after_current(TOK_OPERATOR) : end_here(TOK_OPERATOR);  // <=> or <=
        }
        if (c == '?') return end_after_current(TOK_OPERATOR);
        if (c == '%') return end_after_current(TOK_LBRACE);
        if (c == ':') {
            int c2 = peek_char(1), c3 = peek_char(2);
            // A splice in the next two characters may change what a
            // compiler reads ("<" "::" or "<:" ":"): the run stays glued.
            if (c2 == '\\' || (c2 == ':' && c3 == '\\')) start_glue_run();
            if (c2 == ':' && c3 != ':' && c3 != '>') return end_here(TOK_LESS);
            return end_after_current(TOK_LBRACKET);
        }
        return end_here(TOK_LESS);
    case '>':
        if (c == '>') {
            // A splice may stand between any two of its characters: ">>=".
            advance();
            if (r.cur == '=') return end_after_current(TOK_ASSIGN_OP);
            if (lang_is_java() && r.cur == '>') {
                advance();
                return r.cur == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_USHR);
            }
            return end_here(TOK_SHR);
        }
        if (c == '=' || c == '?') return end_after_current(TOK_OPERATOR);
        return end_here(TOK_GREATER);
    case '!':
        return c == '=' ? end_after_current(TOK_OPERATOR) : end_here(TOK_NOT);
    case '+':
        if (c == '=') return end_after_current(TOK_ASSIGN_OP);
        return c == '+' ? end_after_current(TOK_OPERATOR) : end_here(TOK_OPERATOR);
    case '-':
        if (c == '=') return end_after_current(TOK_ASSIGN_OP);
        if (c == '>') {
            advance();
            if (r.cur == '*') return end_after_current(TOK_OPERATOR);
            return end_here(lang_is_java() ? TOK_LAMBDA_ARROW : TOK_ARROW);
        }
        return c == '-' ? end_after_current(TOK_OPERATOR) : end_here(TOK_OPERATOR);
    case '^':
        return c == '=' ? end_after_current(TOK_ASSIGN_OP) : end_here(TOK_CARET);
    case ':':
        if (c == ':' && peek_char(1) == ':') {
            // ":" of ":::", which a compiler reads "::" and ":".
            start_glue_run();
            return end_here(TOK_COLON);
        }
        if (c == ':') return end_after_current(TOK_SCOPE);
        return c == '>' ? end_after_current(TOK_RBRACKET) : end_here(TOK_COLON);
    case '?':
        return c == '?' ? end_after_current(TOK_OPERATOR) : end_here(TOK_QUESTION);
    case '[':
        return c == '[' ? end_after_current(TOK_ATTR_OPEN) : end_here(TOK_LBRACKET);
    default:
        return end_here(TOK_NONE);
    }
}

// Characters a number can hold: digits, letters, "_", the apostrophe, the
// dot and the sign of an exponent. A number ends at the first other one.
inline bool in_number_reach(unsigned char c) {
    return (k_char_classes.of[c] & CC_SUFFIX) || c == '\'' || c == '.' || c == '+' || c == '-';
}

// True when the line holds the `count` characters after the current one, or
// a newline before them, with no backslash among them.
inline bool window_in_line(const char* p, const char* end, int count) {
    for (int i = 0; i < count; ++i, ++p) {
        if (p == end || *p == '\\') return false;
        if (*p == '\n') return true;
    }
    return true;
}

// The text of a token that the scanner read with collecting off: the line
// from its first character up to the current one.
inline void take_line_text(std::string& text, const char* start) {
    text.clear();
    text.append(start, static_cast<size_t>(g_rd.line + g_rd.pos - 1 - start));
}

}  // namespace

TokenCode scan_identifier_in_line(std::string& text) {
    Reader& r = g_rd;
    int c = r.cur;
    if (c == '@' && lang_is_objc()) return NOT_IN_LINE;
    const char* start = r.line + r.pos - 1;
    const char* p = start + 1;
    const char* end = r.line + r.len;
    auto in_name = [](char ch) { return (k_char_classes.of[static_cast<unsigned char>(ch)] & CC_IDENT) != 0; };
    if (end[-1] == '\n') {
        while (in_name(*p)) ++p;  // the newline ends the name at the latest
    } else {
        while (p < end && in_name(*p)) ++p;
    }
    size_t n = static_cast<size_t>(p - start);
    if (n >= TOKEN_TEXT_MAX) return NOT_IN_LINE;
    int stop = p < end ? static_cast<unsigned char>(*p) : CH_EOI;
    if (uint8_t after = stop < 256 ? k_char_tables.after_name[stop] : 0) [[unlikely]] {
        // A backslash may splice the name or begin a universal character
        // name; a short word before a quote may be a literal's prefix.
        if ((after & AFTER_NAME_BACKSLASH) || ((after & AFTER_NAME_QUOTE) && n <= 3)) return NOT_IN_LINE;
        name_end(std::string_view(start, n), stop);
    }
    text.clear();
    text.append(start, n);
    check_reserved_prefix(text);
    // The character after the name becomes the current one.
    if (stop != CH_EOI) {
        r.cur = stop;
        r.pos = static_cast<size_t>(p - r.line) + 1;
    } else {
        r.pos = r.len;
        advance_slow();
    }
    return TOK_IDENT;
}

TokenCode scan_punctuator_in_line(std::string& text) {
    Reader& r = g_rd;
    int c = r.cur;
    // At the end of the input or before a backslash (a splice, which the
    // general scan places after the token) the general scan reads it.
    if (r.pos >= r.len || r.line[r.pos] == '\\') return NOT_IN_LINE;
    if (c == ';' || c == '}') count_statement(c == ';');
    r.cur = static_cast<unsigned char>(r.line[r.pos++]);
    text.clear();
    text.push_back(static_cast<char>(c));
    return static_cast<TokenCode>(k_char_tables.punctuator[c]);
}

TokenCode scan_other_in_line(std::string& text, bool digit) {
    Reader& r = g_rd;
    int c = r.cur;
    const char* start = r.line + r.pos - 1;
    const char* p = start + 1;
    const char* end = r.line + r.len;
    TokenCode code;
    if (digit || (c == '.' && p < end && (k_char_classes.of[static_cast<unsigned char>(*p)] & CC_DIGIT))) {
        // A number: its characters lie within the line, with no splice.
        while (p < end && in_number_reach(static_cast<unsigned char>(*p))) ++p;
        if (p == end || *p == '\\' || static_cast<size_t>(p - start) >= TOKEN_TEXT_MAX) return NOT_IN_LINE;
        if (digit) {
            // Digits alone up to a character that no number holds: a plain
            // decimal number, which ends where the line scan stopped.
            const char* q = start + 1;
            while (q < p && (k_char_classes.of[static_cast<unsigned char>(*q)] & CC_DIGIT)) ++q;
            if (q == p) {
                r.cur = static_cast<unsigned char>(*p);
                r.pos = static_cast<size_t>(p - r.line) + 1;
                code = TOK_INT;
            } else {
                code = scan_number();
            }
            number_end();
        } else {
            code = scan_operator();
        }
    } else {
        // A comment, or the "%:" of a directive line.
        if ((c == '/' || c == '%') && p < end && (*p == (c == '/' ? '*' : ':') || (c == '/' && *p == '/')))
            return NOT_IN_LINE;
        // The longest operator takes four characters after its first.
        if (!window_in_line(p, end, 4)) return NOT_IN_LINE;
        code = scan_operator();
    }
    take_line_text(text, start);
    return code;
}

TokenCode scan_token() {
    Reader& r = g_rd;
    if (r.raw_continues) return continue_raw_string();
    int c = r.cur;
    switch (c > 0xFF ? uint8_t(FIRST_OTHER) : k_char_tables.first[c]) {
    case FIRST_IDENT:
        return scan_identifier();
    case FIRST_PUNCT:
        return scan_punctuator();
    case FIRST_DIGIT: {
        TokenCode code = scan_number();
        number_end();
        return code;
    }
    case FIRST_QUOTE:
        return scan_string_literal(false, false);
    case FIRST_APOSTROPHE:
        return scan_char_literal(false);
    case FIRST_BACKSLASH:
        return ucn_follows() ? scan_identifier() : scan_operator();
    default:
        return scan_operator();
    }
}

}  // namespace lexchar
