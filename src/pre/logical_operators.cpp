// User-defined "&&" and "||": the scan of a translation unit for their
// declarations, and the test of an operand's tokens for a built-in type.
#include "logical_operators.h"

#include <unistd.h>

#include "condition_classifier.h"
#include "keywords.h"
#include "options.h"
#include "platform_fs.h"
#include "tokens.h"

namespace {

bool g_declared = false;  // the translation unit read last declares operator&& or operator||

// A character of a word.
bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Past blanks, line splices, comments (kept with -C) and whole lines of a
// line marker or directive between two tokens.
size_t skip_space(std::string_view text, size_t i) {
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '\n') {
            ++i;
            size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
            if (j < text.size() && text[j] == '#') i = text.find('\n', j) == std::string_view::npos ? text.size() : text.find('\n', j);
        } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            i += 2;
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (text.substr(i, 2) == "//") {
            size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end;
        } else {
            break;
        }
    }
    return i;
}

// The word at i (empty when none begins there).
std::string_view word_at(std::string_view text, size_t i) {
    size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    return text.substr(i, end - i);
}

// The keyword at `at` stands as a word of its own.
bool is_whole_word(std::string_view text, size_t at, size_t size) {
    return (at == 0 || !is_word_char(text[at - 1])) && (at + size >= text.size() || !is_word_char(text[at + size]));
}

// `operator` at `at` names "&&", "||", and or or.
bool names_logical_operator(std::string_view text, size_t at) {
    size_t i = skip_space(text, at + 8);
    std::string_view op = text.substr(i, 2);
    if (op == "&&" || op == "||") return true;
    std::string_view word = word_at(text, i);
    return word == "and" || word == "or";
}

// `import` at `at` begins an import declaration: a module name, a header
// name or a partition follows.
bool begins_import(std::string_view text, size_t at) {
    size_t i = skip_space(text, at + 6);
    if (i == at + 6 || i >= text.size()) return false;
    char c = text[i];
    return c == '<' || c == '"' || c == ':' || is_word_char(c);
}

// Finds each whole word `word` and asks `test` about it.
template <class Test>
bool any_word(std::string_view text, std::string_view word, Test test) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
        if (is_whole_word(text, at, word.size()) && test(text, at)) return true;
    return false;
}

// --- The operand test ----------------------------------------------------

// The text without blanks around it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// The text is one of the words.
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (text == w) return true;
    return false;
}

// A number without a user-defined suffix (1_km, 10s and 1i are of class type).
bool is_plain_number(std::string_view text) {
    std::string_view digits = "0123456789.'";
    std::string_view suffix = "uUlLfFzZ";
    size_t i = 0;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        digits = "0123456789abcdefABCDEF.'";
        suffix = "uUlLzZ";
        i = 2;
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        i = 2;
    }
    bool hex = digits.size() > 12;
    while (i < text.size()) {
        char c = text[i];
        if (digits.find(c) != std::string_view::npos) {
            ++i;
        } else if ((hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E')) && i > 0) {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            digits = "0123456789'";
        } else {
            break;
        }
    }
    for (; i < text.size(); ++i)
        if (suffix.find(text[i]) == std::string_view::npos) return false;
    return true;
}

// A literal of built-in type: a string or character literal ending in its
// quote, a plain number, true, false, nullptr.
bool is_builtin_literal(const CondPiece& p) {
    std::string_view text = trimmed(p.text);
    switch (p.code) {
    case TOK_STRING:
        return !text.empty() && (text.back() == '"');
    case TOK_CHAR:
        return !text.empty() && text.back() == '\'';
    case TOK_INT:
    case TOK_FLOAT:
        return is_plain_number(text);
    case KW_TRUE:
    case KW_FALSE:
    case KW_NULLPTR:
        return true;
    default:
        return false;
    }
}

// An arithmetic type keyword: a built-in type but void, const or volatile.
bool is_arithmetic_code(uint32_t code) {
    return code != KW_VOID && keyword_is(code, KC_BUILTIN_TYPE | KC_CV_QUALIFIER);
}

// A word of an arithmetic type in a cast: a keyword of the class above, or
// one of the arithmetic types that the compilers know without a keyword here.
bool is_arithmetic_word(std::string_view word) {
    return is_arithmetic_code(tok_lookup_keyword(word)) || is_one_of(word, {"__int128", "_Bool", "char8_t"});
}

// The blank-separated words of a merged cast text "( unsigned int ) ".
bool is_arithmetic_cast_text(std::string_view text) {
    bool any = false;
    while (!(text = trimmed(text)).empty()) {
        size_t end = text.find(' ');
        std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        if (word == "(" || word == ")") continue;
        if (!is_arithmetic_word(word)) return false;
        any = true;
    }
    return any;
}

using Pieces = std::vector<CondPiece>;

// The i-th piece has the code.
bool is_code(const Pieces& p, size_t i, uint32_t code) { return i < p.size() && p[i].code == code; }

// The i-th piece is an arithmetic operator.
bool is_arithmetic_piece(const Pieces& p, size_t i) {
    return i < p.size() && is_arithmetic_code(p[i].code);
}

// Past a balanced group that opens at i with `open` (none: the group is cut).
size_t skip_group(const Pieces& p, size_t i, uint32_t open, uint32_t close) {
    long depth = 0;
    for (; i < p.size(); ++i) {
        if (p[i].code == open) ++depth;
        if (p[i].code == close && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

// "(" arithmetic words ")" at i: past the cast, else npos.
size_t skip_arithmetic_cast(const Pieces& p, size_t i) {
    if (!is_code(p, i, TOK_LPAREN) || !is_arithmetic_piece(p, i + 1)) return std::string_view::npos;
    for (++i; is_arithmetic_piece(p, i); ++i) {
    }
    return is_code(p, i, TOK_RPAREN) ? i + 1 : std::string_view::npos;
}

// A prefix operator that keeps an operand's type class-free or brings none in.
bool is_prefix_on_any(const CondPiece& c) {
    std::string_view t = trimmed(c.text);
    return c.code == TOK_NOT || c.code == TOK_TILDE || c.code == TOK_STAR || c.code == TOK_AMP ||
           (c.code == TOK_OPERATOR && is_one_of(t, {"-", "+", "++", "--"}));
}

// Past the operand of a cast, of any type: prefix operators, a name, literal
// or group, and its postfix parts. npos when it cannot be told.
size_t skip_any_unary(const Pieces& p, size_t i) {
    for (;;) {
        if (i >= p.size()) return std::string_view::npos;
        if (is_prefix_on_any(p[i])) {
            ++i;
        } else if (size_t after = skip_arithmetic_cast(p, i); after != std::string_view::npos) {
            i = after;
        } else {
            break;
        }
    }
    uint32_t code = p[i].code;
    if (code == TOK_LPAREN)
        i = skip_group(p, i, TOK_LPAREN, TOK_RPAREN);
    else if (code == TOK_IDENT || code == TOK_TYPE_NAME || code == KW_THIS || is_builtin_literal(p[i]) ||
             code == TOK_STRING || code == TOK_INT || code == TOK_FLOAT || code == TOK_CHAR)
        ++i;
    else
        return std::string_view::npos;
    while (i != std::string_view::npos && i < p.size()) {
        code = p[i].code;
        std::string_view t = trimmed(p[i].text);
        if (code == TOK_LPAREN) {
            i = skip_group(p, i, TOK_LPAREN, TOK_RPAREN);
        } else if (code == TOK_LBRACKET) {
            i = skip_group(p, i, TOK_LBRACKET, TOK_RBRACKET);
        } else if ((code == TOK_DOT || code == TOK_ARROW) && (is_code(p, i + 1, TOK_IDENT) || is_code(p, i + 1, TOK_TYPE_NAME))) {
            i += 2;
        } else if (code == TOK_OPERATOR && is_one_of(t, {"++", "--"})) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// One operand of built-in type at i: past it, else npos.
size_t skip_builtin_operand(const Pieces& p, size_t i) {
    if (i >= p.size()) return std::string_view::npos;
    const CondPiece& c = p[i];
    std::string_view t = trimmed(c.text);
    if (is_builtin_literal(c)) return i + 1;
    if (c.code == 0) return is_arithmetic_cast_text(c.text) ? skip_any_unary(p, i + 1) : std::string_view::npos;
    if (c.code == KW_SIZEOF || c.code == KW_ALIGNOF || c.code == KW_NOEXCEPT || t == "__alignof__" || t == "_Alignof") {
        ++i;
        if (is_code(p, i, TOK_ELLIPSIS)) ++i;
        return is_code(p, i, TOK_LPAREN) ? skip_group(p, i, TOK_LPAREN, TOK_RPAREN) : std::string_view::npos;
    }
    if (size_t after = skip_arithmetic_cast(p, i); after != std::string_view::npos) return skip_any_unary(p, after);
    if (is_arithmetic_piece(p, i) && (is_code(p, i + 1, TOK_LPAREN) || is_code(p, i + 1, TOK_LBRACE)))
        return p[i + 1].code == TOK_LPAREN ? skip_group(p, i + 1, TOK_LPAREN, TOK_RPAREN)
                                           : skip_group(p, i + 1, TOK_LBRACE, TOK_RBRACE);
    if ((c.code == KW_STATIC_CAST || c.code == KW_CONST_CAST || c.code == KW_REINTERPRET_CAST) &&
        is_code(p, i + 1, TOK_LESS) && is_arithmetic_piece(p, i + 2)) {
        for (i += 2; is_arithmetic_piece(p, i); ++i) {
        }
        if (!is_code(p, i, TOK_GREATER) || !is_code(p, i + 1, TOK_LPAREN)) return std::string_view::npos;
        return skip_group(p, i + 1, TOK_LPAREN, TOK_RPAREN);
    }
    return std::string_view::npos;
}

// A binary operator of the built-in arithmetic, comparison and bit operators.
bool is_binary_operator(const CondPiece& c) {
    switch (c.code) {
    case TOK_LESS:
    case TOK_GREATER:
    case TOK_SHR:
    case TOK_STAR:
    case TOK_AMP:
    case TOK_CARET:
        return true;
    case TOK_OPERATOR:
        return is_one_of(trimmed(c.text), {"+", "-", "/", "%", "<<", "<=", ">=", "==", "!=", "|"});
    default:
        return false;
    }
}

// A prefix operator over a built-in operand.
bool is_builtin_prefix(const CondPiece& c) {
    return c.code == TOK_NOT || c.code == TOK_TILDE ||
           (c.code == TOK_OPERATOR && is_one_of(trimmed(c.text), {"-", "+"}));
}

}  // namespace

// The text names operator&& or operator|| (or imports a module).
bool text_declares_logical_operator(std::string_view text) {
    return any_word(text, "operator", names_logical_operator) || any_word(text, "import", begins_import);
}

// The flag of a user's && or || set for the file.
void logical_operators_note_file(const std::string& preprocessed_path) {
    g_declared = false;
    if (!g_opts.mode.multicondition || lang_is_c()) return;
    int fd = fs_open_read(preprocessed_path);
    if (fd < 0) return;  // the reader reports the file it cannot open
    FileMap map;
    if (fs_map_read(fd, map)) {
        g_declared = text_declares_logical_operator(std::string_view(map.data, map.size));
        fs_unmap(map);
    } else {
        g_declared = true;  // unread: as if it declared one
    }
    fs_close(fd);
}

// The file declares a logical operator.
bool logical_operators_declared() { return g_declared; }

// A condition's operand is of a built-in type.
bool operand_is_builtin(const std::vector<CondPiece>& pieces) {
    size_t i = 0;
    long open = 0;  // parentheses of grouping, open
    for (;;) {
        while (i < pieces.size() && (is_builtin_prefix(pieces[i]) || pieces[i].code == TOK_LPAREN)) {
            if (pieces[i].code == TOK_LPAREN) {
                if (skip_arithmetic_cast(pieces, i) != std::string_view::npos) break;
                ++open;
            }
            ++i;
        }
        i = skip_builtin_operand(pieces, i);
        if (i == std::string_view::npos) return false;
        while (i < pieces.size() && pieces[i].code == TOK_RPAREN && open > 0) {
            --open;
            ++i;
        }
        if (i == pieces.size()) return open == 0;
        if (!is_binary_operator(pieces[i])) return false;
        ++i;
    }
}
