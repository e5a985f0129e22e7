// Token skipping and inline-assembler copy.
#include "token_skip.h"

#include <string>

#include "lexer.h"
#include "memory.h"
#include "output.h"
#include "parameters.h"
#include "qualified_names.h"
#include "token_stream.h"

namespace {

const char k_disabled_suffix[] = "_disabled_by_zub";

// The comment characters of inline assembler, read at the per-file start.
std::string g_asm_comment_chars;

// Every token of a copied run is read and echoed as it is; a pragma line of
// the tool goes where tok_next_echo() sends it.
void read_echo() { tok_next_echo(); }

TokenCode closer_of(TokenCode open) {
    switch (open) {
    case TOK_LPAREN:
        return TOK_RPAREN;
    case TOK_LBRACKET:
        return TOK_RBRACKET;
    case TOK_LBRACE:
        return TOK_RBRACE;
    default:
        return TOK_GREATER;
    }
}

// The current token, an identifier inside "[ [" ... "]", echoed: a
// fallthrough attribute is renamed.
void echo_attribute_name() {
    if (g_tok_text == "clang::fallthrough" || g_tok_text == "fallthrough") tok_append_text(k_disabled_suffix);
    out_emit_token(g_tok_text, out_glued(TOK_IDENT, g_tok_glued));
}

// The tokens that a copied run treats on their own: the assembler keyword,
// and inside "[ [" the attribute name.
bool is_copy_special(TokenCode c, TokenCode open, int depth) {
    return c == KW_ASM || (c == TOK_IDENT && open == TOK_LBRACKET && depth == 2);
}

// Such a token, the current one, echoed (an assembler keyword with its
// operands).
void echo_copy_special(TokenCode c) {
    if (c == KW_ASM) {
        tok_echo_current(c);
        tok_skip_asm_operands();
    } else {
        echo_attribute_name();
    }
}

// True when the next token, `c`, is one of them: it is then read and echoed.
bool copy_special(TokenCode c, TokenCode open, int depth) {
    if (!is_copy_special(c, open, depth)) return false;
    tok_next();
    echo_copy_special(c);
    return true;
}

// The closer after a group or list (nothing when the input ended).
void read_echo_closer() { read_echo(); }

// A template parameter list after "template <", copied whole.
void copy_template_parameters() {
    int depth = 1;
    for (;;) {
        TokenCode c = tok_peek();
        if (c == TOK_EOF) break;
        if (c == TOK_LESS) {
            ++depth;
        } else if (c == TOK_GREATER) {
            if (--depth == 0) break;
        } else if (c == TOK_SHR || c == TOK_USHR) {
            int levels = c == TOK_SHR ? 2 : 3;
            if (depth >= levels) {
                depth -= levels;
                if (depth == 0) break;
            }
        } else if (c == TOK_LPAREN || c == TOK_LBRACKET || c == TOK_LBRACE) {
            tok_skip_balanced_if_next(c, closer_of(c));
            continue;
        } else if (copy_special(c, TOK_LESS, depth)) {
            continue;
        }
        read_echo();
    }
    read_echo_closer();
}

// A grouped run "(" ... ")", "{" ... "}" or "[" ... "]" at the top level of tok_skip_until_ex.
void copy_group(TokenCode open) {
    TokenCode close = closer_of(open);
    read_echo();
    int depth = 1;
    for (;;) {
        TokenCode c = tok_peek_read();
        if (c != TOK_EOF && c != open && c != close && !is_copy_special(c, open, depth)) {
            tok_take_peeked_echo();
            continue;
        }
        tok_keep_peeked();
        if (c == TOK_EOF) break;
        if (c == open) {
            ++depth;
        } else if (c == close) {
            if (--depth == 0) break;
        } else if (copy_special(c, open, depth)) {
            continue;
        }
        read_echo();
    }
    read_echo_closer();
}

bool groups(TokenCode c, uint32_t flags, bool opener) {
    if (c == (opener ? TOK_LPAREN : TOK_RPAREN)) return flags & SKIP_GROUP_PARENS;
    if (c == (opener ? TOK_LBRACE : TOK_RBRACE)) return flags & SKIP_GROUP_BRACES;
    if (c == (opener ? TOK_LBRACKET : TOK_RBRACKET)) return flags & SKIP_GROUP_BRACKETS;
    return false;
}

}  // namespace

void tok_skip_balanced_if_next(TokenCode open, TokenCode close) {
    if (tok_peek() != open) return;
    read_echo();
    tok_skip_balanced(open, close);
    read_echo_closer();
}

namespace {

// The next token read at once (one that tok_peek_read left pending is
// taken). A line splice that the read echoes before it stays out of the
// captured text, as when the token is peeked and then taken.
TokenCode read_uncaptured() {
    size_t captured = out_capture_text().size();
    TokenCode c = tok_take_peeked();
    out_cut_capture(captured);
    return c;
}

// The run of tok_skip_balanced_to_pending with no token queued: each token
// is read at once, and the closer of the first depth is left the current
// token: true.
bool skip_balanced_reading(TokenCode open, TokenCode close) {
    int depth = 1;
    for (;;) {
        TokenCode c = read_uncaptured();
        if (c == TOK_EOF) return false;
        if (c == close && depth == 1) return true;
        if (is_copy_special(c, open, depth)) {
            echo_copy_special(c);
            continue;
        }
        if (c == open)
            ++depth;
        else if (c == close)
            --depth;
        tok_echo_current(c);
    }
}

// The run of tok_skip_balanced. With `closer_pending`, a closer read from
// the input (not from the queue) is left the current token, unechoed: true.
bool skip_balanced(TokenCode open, TokenCode close, bool closer_pending) {
    if (closer_pending && open != TOK_LESS && !tok_queued()) return skip_balanced_reading(open, close);
    int depth = 1;
    for (;;) {
        TokenCode c = tok_peek_read();
        if (c != TOK_EOF && c != open && c != close && !is_copy_special(c, open, depth) &&
            !(open == TOK_LESS && (c == TOK_SHR || c == TOK_USHR || c == TOK_LPAREN || c == TOK_LBRACKET ||
                                   c == TOK_LBRACE))) {
            tok_take_peeked_echo();
            continue;
        }
        if (closer_pending && c == close && depth == 1 && tok_peek_pending()) {
            tok_take_peeked();
            return true;
        }
        tok_keep_peeked();
        if (c == TOK_EOF) {
            tok_next();
            return false;
        }
        if (c == open) {
            ++depth;
        } else if (c == close) {
            if (--depth == 0) return false;
        } else if (open == TOK_LESS && (c == TOK_SHR || c == TOK_USHR)) {
            int levels = c == TOK_SHR ? 2 : 3;
            if (depth >= levels) {
                depth -= levels;
                if (depth == 0) return false;
            }
        } else if (open == TOK_LESS && (c == TOK_LPAREN || c == TOK_LBRACKET || c == TOK_LBRACE)) {
            tok_skip_balanced_if_next(c, closer_of(c));
            continue;
        } else if (copy_special(c, open, depth)) {
            continue;
        }
        read_echo();
    }
}

}  // namespace

void tok_skip_balanced(TokenCode open, TokenCode close) { skip_balanced(open, close, false); }

bool tok_skip_balanced_to_pending(TokenCode open, TokenCode close) { return skip_balanced(open, close, true); }

void tok_skip_until_ex(TokenCode stop, TokenCode alt, uint32_t flags) {
    for (;;) {
        TokenCode c = tok_peek_read();
        if (c != stop && (alt == 0 || c != alt) && c != TOK_EOF && !groups(c, flags, true) &&
            !groups(c, flags, false) && c != KW_TEMPLATE) {
            tok_take_peeked_echo();
            continue;
        }
        tok_keep_peeked();
        if (c == stop) return;
        if (alt != 0 && c == alt) return;
        if (c == TOK_EOF) return;
        if (groups(c, flags, true)) {
            copy_group(c);
        } else if (groups(c, flags, false)) {
            return;
        } else if (c == KW_TEMPLATE) {
            read_echo();
            if (tok_peek() == TOK_LESS) {
                read_echo();
                copy_template_parameters();
            }
        } else {
            read_echo();
        }
    }
}

void tok_skip_until(TokenCode stop) { tok_skip_until_ex(stop, static_cast<TokenCode>(0), 0); }

void tok_skip_until_either(TokenCode stop, TokenCode alt) { tok_skip_until_ex(stop, alt, 0); }

void tok_skip_until_nested(TokenCode stop, uint32_t flags) { tok_skip_until_ex(stop, static_cast<TokenCode>(0), flags); }

uint8_t tok_skip_attribute_args(TokenCode open, TokenCode close) {
    if (tok_peek() != open) return 0;
    read_echo();
    if (tok_peek() != open) {
        tok_skip_balanced(open, close);
        read_echo_closer();
        return 0;
    }
    read_echo();
    uint8_t naked = 0;
    for (;;) {
        TokenCode c = tok_peek();
        if (c == TOK_EOF) return naked;
        if (c == TOK_IDENT) {
            tok_next_echo();
            if (g_tok_text == "naked") naked = 1;
        } else if (c == open) {
            tok_skip_balanced(open, close);
        } else if (c == close) {
            read_echo();
            return naked;
        } else {
            read_echo();
        }
    }
}

void skip_reset_for_file() { g_asm_comment_chars = cfg_get_value(PARAM_ASSEMBLY_COMMENT_CHARS); }

namespace {

// Whether copied assembler text ends in a character other than a blank or
// a line end, the splices after it (their echoes, "\\\n") left aside.
bool ends_in_text(std::string_view text) {
    while (text.ends_with("\\\n")) text.remove_suffix(2);
    return !text.empty() && !is_space_char(text.back());
}

}  // namespace

void tok_copy_asm_block() {
    const std::string& comment_chars = g_asm_comment_chars;
    std::string buffer;
    bool in_string = false, in_char = false, in_comment = false;
    bool in_block_comment = false;  // inside "/*" ... "*/", which may span lines
    bool first_line = true, first_line_text = false;
    int braces = 0, parens = 0;
    int prev = 0;
    bool ended_at_input_end = false, ended_at_brace = false;
    bool backslash_last = false;  // the last character copied but blanks is a backslash
    size_t line_start = std::string::npos;  // where the line begins in buffer while no text stands on it
    bool line_zero_bytes = false;            // a zero byte stands before it on the line
    auto flush = [&] {
        if (!buffer.empty()) out_emit_text_code(buffer, KW_ASM);
        buffer.clear();
    };
    // A line splice that the reader passes stays in the copied text, in its
    // place (the reader would echo it at once, ahead of the text of its line).
    std::string passed;
    auto raw_char = [&] {
        std::string* outer = out_hold_echoes(&passed);
        int c = lex_get_raw_char();
        out_hold_echoes(outer);
        return c;
    };
    for (;;) {
        int c = raw_char();
        if (buffer.size() >= JOINED_TEXT_MAX) {
            flush();
            line_start = std::string::npos;
        }
        if (!passed.empty()) backslash_last = false;
        buffer += passed;
        passed.clear();
        if (c == 0 && lex_input_closed()) {
            ended_at_input_end = true;
            break;
        }
        // A directive line among the copied lines (a line marker of the
        // preprocessor) is read as one, as the reader reads it, so that its
        // numbering holds: its leading blanks go out with it, zero bytes
        // before it as text of their own, and so do the splices before it
        // (each ends a line of the input).
        if (c == '#' && line_start != std::string::npos && !in_string && !in_char && !in_block_comment) {
            if (!line_zero_bytes) {
                std::string splices;
                for (size_t k = line_start; k < buffer.size(); ++k)
                    if (buffer[k] == '\\' || buffer[k] == '\n' || buffer[k] == '\r') splices += buffer[k];
                buffer.resize(line_start);
                buffer += splices;
            }
            flush();
            lex_unget_raw_char();
            tok_pass_directive_line();
            continue;
        }
        if (c == 0) line_zero_bytes = true;
        else if (c != ' ' && c != '\t') line_start = std::string::npos;
        buffer.push_back(static_cast<char>(c));
        if (c != ' ' && c != '\t' && c != '\f' && c != '\v' && c != '\r') backslash_last = c == '\\';
        bool outside = !in_string && !in_char && !in_comment;
        // The compiler's comments hide the assembler text as its comment
        // characters do: "//" to the end of the line, "/*" to "*/" across
        // lines (the "*" of "/*/" opens it and closes nothing).
        if (in_block_comment) {
            if (c == '/' && prev == '*') {
                in_block_comment = false;
                c = ' ';
            } else if (c == '\n') {  // the comment's line ends, not the line of the copy
                lex_count_newline();
                flush();
                line_zero_bytes = false;
            }
        } else if (outside && prev == '/' && (c == '/' || c == '*')) {
            in_comment = c == '/';
            in_block_comment = c == '*';
            c = ' ';
        } else if (comment_chars.find(static_cast<char>(c)) != std::string::npos && !in_string && !in_char) {
            in_comment = true;
        } else if (c == '{' && outside) {
            if (parens == 0) ++braces;
        } else if (c == '}' && outside && parens == 0) {
            if (braces == 0) {
                buffer.pop_back();
                toklist_append(g_tok_queue, TOK_RBRACE, lex_line(), "}");
                ended_at_brace = true;
                break;
            }
            --braces;
        } else if (c == '(' && outside) {
            if (braces == 0) ++parens;
        } else if (c == ')' && outside && braces == 0 && parens > 0) {
            --parens;
        } else if (c == '\'' && !in_comment && prev != '\\') {
            if (in_char)
                in_char = false;
            else if (!in_string)
                in_char = true;
        } else if (c == '"' && !in_comment && prev != '\\') {
            if (in_string)
                in_string = false;
            else if (!in_char)
                in_string = true;
        } else if (c == '\n') {
            lex_count_newline();
            in_comment = false;
            first_line = false;
            flush();
            if (first_line_text) break;
            if (!in_string && !in_char) line_start = 0;
            line_zero_bytes = false;
        } else if (c != ' ' && !(c >= 7 && c <= 13)) {
            first_line_text = first_line && braces == 0 && parens == 0;
        }
        prev = c;
    }
    // A blank takes the place of a "}" that ends the copy right after text,
    // or after text and splices: a probe written before the "}" would join
    // that text ("b}" would read "bZUB_BLOCK_END }").
    if (ended_at_brace && ends_in_text(buffer)) buffer.push_back(' ');
    // A backslash that ends the input (blanks may follow it) would splice
    // the line end that the output adds after the copy: an empty comment
    // stands between them.
    flush();
    if (ended_at_input_end && backslash_last) out_emit_text("/**/");
    if (!ended_at_input_end) raw_char();
    // Splices right after the "}" that ends the copy follow that "}", which
    // goes out later, as the next token.
    if (ended_at_brace)
        for (char c : passed)
            if (c == '\n') out_splice_after_token();
    if (!ended_at_brace && !passed.empty()) out_emit_text(passed);
    // The copied text is the current token: its line is the line it ends on.
    g_cur_line = lex_line();
}

bool tok_raw_asm_follows() { return (dialect_is_microsoft() || dialect_is_borland()) && !tok_read_ahead(); }

void tok_skip_asm_operands() {
    if (lex_peek_nonblank_char() == '(') {
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
    } else if (tok_raw_asm_follows()) {
        tok_copy_asm_block();
        ++g_stmt_count;
    }
}
