// Function probes: the start and end of an instrumented body, the handlers
// of a function-try-block, and bodies copied without probes.
#include "function_probes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "counters.h"
#include "function_heads.h"
#include "lexer.h"
#include "memory.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "pragma_lines.h"
#include "preanal.h"
#include "preparse.h"
#include "reading.h"
#include "statement_probes.h"
#include "symbol_file.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

// A timing mode is on.
bool timing_on() { return g_opts.mode.timing_inclusive || g_opts.mode.timing_exclusive; }

// Appends `name` with a backslash before every double quote. A run of
// backslashes right before a double quote or at the end of the name (stray
// backslashes, which no compiler takes in a name) is doubled, so that the
// literal ends at its own closing quote; other backslashes, those of a
// universal character name, stay as they are.
void append_escaped(std::string& text, std::string_view name) {
    // A plain loop: find_first_of looks each character up in the set apart.
    auto special = [](std::string_view s) {
        size_t at = 0;
        while (at < s.size() && s[at] != '"' && s[at] != '\\') ++at;
        return at == s.size() ? std::string_view::npos : at;
    };
    for (size_t at; (at = special(name)) != std::string_view::npos;) {
        text.append(name.substr(0, at));
        name.remove_prefix(at);
        size_t run = std::min(name.find_first_not_of('\\'), name.size());
        text.append(name.substr(0, run));
        if (run == name.size() || name[run] == '"') text.append(name.substr(0, run));
        if (run < name.size() && name[run] == '"') {
            text.append("\\\"");
            ++run;
        }
        name.remove_prefix(run);
    }
    text.append(name);
}

// The display name escaped for the probes of the function being
// instrumented: set at its start (a body declares no function whose name
// would replace it), so that its probes do not escape it again. Most names
// need no escape and no cut: both views show the display name itself.
struct EscapedName {
    std::string_view whole;   // all of it escaped
    std::string_view to_nul;  // its part before the first NUL escaped
    std::string whole_text, to_nul_text;  // their texts when they differ from the name
};
EscapedName g_escaped;

// The characters that keep a display name from standing as it is in a
// probe: a double quote, a backslash, a NUL.
constexpr std::array<bool, 256> k_name_special = [] {
    std::array<bool, 256> special{};
    special['"'] = special['\\'] = special[0] = true;
    return special;
}();

// The display name of the function whose body starts, escaped.
void escape_display_name() {
    std::string_view name = g_anal.function_display_name;
    size_t at = 0;
    while (at < name.size() && !k_name_special[static_cast<unsigned char>(name[at])]) ++at;
    g_escaped.whole = g_escaped.to_nul = name;
    if (at == name.size()) [[likely]]
        return;
    g_escaped.whole_text.clear();
    append_escaped(g_escaped.whole_text, name);
    g_escaped.whole = g_escaped.to_nul = g_escaped.whole_text;
    size_t nul = name.find('\0');
    if (nul == std::string_view::npos) return;
    g_escaped.to_nul_text.clear();
    append_escaped(g_escaped.to_nul_text, name.substr(0, nul));
    g_escaped.to_nul = g_escaped.to_nul_text;
}

// `n` in decimal at `at`; the end of its digits.
char* put_number(char* at, int64_t n) {
    if (static_cast<uint64_t>(n) < 10) {
        *at = static_cast<char>('0' + n);
        return at + 1;
    }
    if (n > 0 && n <= INT32_MAX) return std::to_chars(at, at + 20, static_cast<uint32_t>(n)).ptr;
    return std::to_chars(at, at + 20, n).ptr;
}

// The text of a probe while it is formed, written in place: its storage
// serves every probe and only grows.
std::string g_probe_room;

// A probe that names the function, formed as function_named_probe says.
std::string_view form_named_probe(std::string_view head, std::string_view name,
                                  std::initializer_list<int64_t> numbers) {
    constexpr size_t NUMBER_ROOM = 2 + 20;  // ", " and the digits of an int64_t with its sign
    size_t need = head.size() + name.size() + 1 + numbers.size() * NUMBER_ROOM + 2;
    if (g_probe_room.size() < need) g_probe_room.resize(need + 64);
    char* const start = g_probe_room.data();
    char* at = start;
    std::memcpy(at, head.data(), head.size());
    at += head.size();
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    for (int64_t n : numbers) {
        *at++ = ',';
        *at++ = ' ';
        at = put_number(at, n);
    }
    *at++ = ')';
    *at++ = ' ';
    return {start, static_cast<size_t>(at - start)};
}

// The storage of a record's text formed from the nodes of a list.
std::string g_probe_text;

// A probe that names the function up to a NUL in its name, as a "%s"
// would end it: `head` (the macro and `("`), then name", n, ...) and a
// blank, the text of the format "macro(\"%s\", %d, ...) ".
std::string_view named_probe(std::string_view head, std::initializer_list<int64_t> numbers) {
    return function_named_probe(head, numbers, true);
}

// A record of the function at the current block level.
void write_record(int32_t counter, int32_t kind, uint32_t line, uint32_t statements, std::string_view text) {
    symfile_write_record(counter, kind, g_anal.block_level, line, statements, text);
}

// A value of SKIP_FUNCTION_NAME matches the display name.
bool skipped_by_name() {
    for (const std::string& pattern : param_values(PARAM_SKIP_FUNCTION_NAME))
        if (match_wildcard(g_anal.function_display_name, pattern)) return true;
    return false;
}

// The declaration specifiers of a C definition say inline and not static:
// the function has external linkage, and its body may name no object of
// the file's own (the probes' counters are), so it is copied. The words are
// read back from the declarator's parameter list to the end of the
// declaration before it.
bool is_c_external_inline(const SymbolEntry* entry) {
    if (!lang_is_c() && !lang_is_objc()) return false;
    bool is_inline = false;
    // The head just read; an entry made by a caller that reads no head names its own list.
    const TokenNode* start = g_anal.param_start ? g_anal.param_start : entry ? entry->param_first : nullptr;
    for (const TokenNode* node = start; node; node = node->prev) {
        uint32_t code = node->token.code;
        if (code == TOK_SEMICOLON || code == TOK_LBRACE || code == TOK_RBRACE) break;
        if (code == KW_STATIC) return false;
        std::string_view text = node->token.text();
        if (text.size() < 6 || (text[0] != 'i' && text[0] != '_')) continue;  // none of the words
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        if (text == "inline" || text == "__inline" || text == "__inline__") is_inline = true;
    }
    return is_inline;
}

// Whether the body is copied without probes.
bool body_passed_through(SymbolEntry* entry) {
    if (!src_is_input_instrumented()) return true;
    if (is_c_external_inline(entry)) return true;
    if (skip_depth_is_active() || g_anal.const_context) return true;
    if (g_opts.no_templates && (sym_is_function_template(entry) || sym_is_class_template(g_anal.cur_scope, false)))
        return true;
    return skipped_by_name();
}

// The parameter-list text of record REC_PARAMS: the echoed list with one blank
// between tokens, inserted texts and directive lines left out.
std::string_view parameter_text(const SymbolEntry* entry) {
    if (!entry || !entry->param_first) return {};
    std::string& room = g_probe_text;  // storage only: it grows, and `used` tells the text
    size_t used = 0;
    for (const TokenNode* node = entry->param_first; node; node = node->next) {
        uint32_t code = node->token.code;
        bool inserted = code == 0 || code == TOK_PRAGMA_LINE || code == TOK_LINE_DIRECTIVE || code == TOK_DIRECTIVE;
        if (node == entry->param_first || !inserted) {
            // A text held in the token goes in one move of its 8 bytes, for
            // which the room keeps space past the text.
            const Token& token = node->token;
            std::string_view piece = token.text();
            if (room.size() - used < piece.size() + Token::HELD) [[unlikely]]
                room.resize(std::max(2 * room.size(), used + piece.size() + Token::HELD + 256));
            if (token.size <= Token::HELD)
                std::memcpy(room.data() + used, token.held, Token::HELD);
            else
                std::memcpy(room.data() + used, piece.data(), piece.size());
            used += piece.size();
        }
        if (node == entry->param_last) break;
    }
    if (used != 0 && room[used - 1] == ' ') --used;
    return {room.data(), used};
}

// asm inside a copied body: an operand list through its ";", or a raw block
// of the MICROSOFT and BORLAND dialects.
void pass_asm() {
    // asm ( ... ) ; | asm { ... }
    rd_echo(KW_ASM);
    if (lex_peek_nonblank_char() == '(') {
        tok_skip_until(TOK_SEMICOLON);
        rd_accept(TOK_SEMICOLON);
    } else if (tok_raw_asm_follows()) {
        tok_copy_asm_block();
    }
}

// The tokens that a copied body hands on: a pragma line of the tool, inline
// assembler, a lexical error. True when `code` was one of them.
bool pass_special_token(TokenCode code) {
    switch (code) {
    case TOK_PRAGMA_LINE:
        pragma_handle_line(g_tok_text);
        return true;
    case KW_ASM:
        pass_asm();
        return true;
    case TOK_LEX_ERROR:
        report_syntax_error("");
    default:
        return false;
    }
}

// The body of a function that is not embedded: every token copied, braces counted.
void pass_plain_body() {
    // function-body: { ... } (copied)
    for (int depth = 1;;) {
        TokenCode code = rd_read();
        switch (code) {
        case TOK_LBRACE:
            ++depth;
            break;
        case TOK_RBRACE:
            if (--depth == 0) {
                rd_echo(code);
                return;
            }
            break;
        case TOK_EOF:
            return;
        default:
            if (pass_special_token(code)) continue;
        }
        rd_echo(code);
    }
}

// return ... ; or throw ... ; that starts a statement of an embedded
// function's copied body, framed by the main-function probes.
void pass_main_exit(TokenCode keyword) {
    // (return | throw) ... ;
    out_emit_literal_probe(" ZUB_MAIN_START ", 0);
    rd_echo(keyword);
    tok_skip_until_nested(TOK_SEMICOLON, SKIP_GROUP_BRACES | SKIP_GROUP_PARENS);
    rd_accept(TOK_SEMICOLON);
    out_emit_literal_probe(" ZUB_MAIN_END ", TOK_SEMICOLON);
}

// The body of an embedded function that is copied: its returns and throws
// at statement start and its end get the main-function probes. A statement
// starts after ";", "{", "}", else, do, the ")" of a control header, and a
// ":" that closes no "?" (labels); an attribute group leaves it at start.
void pass_embedded_body() {
    // function-body: { ... } (copied, with main-function probes)
    std::vector<int> open_questions{0};  // per brace level: "?" awaiting their ":"
    std::vector<int> header_parens;      // parenthesis depths at which control headers opened
    int parens = 0;
    bool header_next = false;  // if, while, for, switch or catch: its "(" opens a header
    bool at_start = true;
    for (;;) {
        TokenCode code = rd_read();
        bool start = false;
        bool header = header_next;
        header_next = false;
        switch (code) {
        case TOK_LBRACE:
            open_questions.push_back(0);
            start = true;
            break;
        case TOK_RBRACE:
            if (open_questions.size() == 1) {
                out_emit_literal_probe(" ZUB_MAIN_START ", 0);
                out_emit_literal_probe(" ZUB_MAIN_END ", 0);
                rd_echo(code);
                return;
            }
            open_questions.pop_back();
            start = true;
            break;
        case TOK_SEMICOLON:
        case KW_ELSE:
        case KW_DO:
            start = true;
            break;
        case KW_IF:
        case KW_WHILE:
        case KW_FOR:
        case KW_SWITCH:
        case KW_CATCH:
            header_next = true;
            break;
        case KW_CONSTEXPR:  // if constexpr (
            header_next = header;
            break;
        case TOK_LPAREN:
            if (header) header_parens.push_back(parens);
            ++parens;
            break;
        case TOK_RPAREN:
            --parens;
            start = !header_parens.empty() && header_parens.back() == parens;
            if (start) header_parens.pop_back();
            break;
        case TOK_QUESTION:
            ++open_questions.back();
            break;
        case TOK_COLON:
            if (open_questions.back() > 0)
                --open_questions.back();
            else
                start = true;
            break;
        case TOK_ATTR_OPEN:
            start = at_start;
            rd_echo(code);
            tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
            rd_accept(TOK_RBRACKET);
            rd_accept(TOK_RBRACKET);
            at_start = start;
            continue;
        case KW_RETURN:
        case KW_THROW:
            if (at_start) {
                pass_main_exit(code);
                continue;
            }
            break;
        case TOK_EOF:
            return;
        default:
            if (pass_special_token(code)) {
                at_start = at_start || code == KW_ASM;
                continue;
            }
        }
        at_start = start;
        rd_echo(code);
    }
}

// The handlers of a function-try-block whose body was copied: copied too.
void pass_try_handlers() {
    // handler-seq: (catch ( ... ) { ... })* (copied)
    for (;;) {
        TokenCode next = rd_peek();
        if (next == TOK_PRAGMA_LINE) {
            rd_read();
            pragma_handle_line(g_tok_text);
            continue;
        }
        if (!rd_accept(KW_CATCH)) return;
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
        if (!rd_accept(TOK_LBRACE)) return;
        pass_function_body();
    }
}

void emit_function_start(SymbolEntry* entry);
void emit_function_end();
void emit_function_try_handler();

// The handlers after an instrumented function-try-block, and the pragma
// lines between and after them.
void instrument_try_handlers() {
    // handler-seq: (catch ( ... ) { ... })*
    for (;;) {
        TokenCode next = rd_peek();
        if (next == KW_CATCH) {
            emit_function_try_handler();
        } else if (next == TOK_PRAGMA_LINE) {
            rd_read();
            pragma_handle_line(g_tok_text);
        } else {
            return;
        }
    }
}

// ZUB_FSTART after the body's "{", and the function's records REC_FUNCTION and REC_PARAMS.
void emit_function_start(SymbolEntry* entry) {
    g_stmt_count = 0;
    g_anal.block_level = 0;
    g_anal.has_multicondition = false;
    g_anal.in_function_body = true;
    g_anal.embedded_function = false;
    g_anal.body_pragma_count = 0;
    g_anal.abnormal_case_count = 0;
    for (const std::string& pattern : param_values(PARAM_EMBED_FUNCTION_NAME)) {
        if (!pattern.empty() && match_wildcard(g_anal.function_display_name, pattern)) {
            g_anal.embedded_function = true;
            break;
        }
    }
    int32_t f = ctr_new_function();
    escape_display_name();
    g_anal.body_start = out_get_tail();
    out_emit_probe(named_probe("ZUB_FSTART(\"", {f}), TOK_SEMICOLON);
    write_record(f, REC_FUNCTION, g_anal.function_start_line, 0, g_anal.function_display_name);
    write_record(0, REC_PARAMS, 0, 0, parameter_text(entry));
}

// The end probe after the body's "}" and the end record.
void emit_function_end() {
    uint32_t statements = g_anal.body_pragma_count || g_anal.abnormal_case_count ? 0 : g_stmt_count;
    if (!g_anal.no_value_return || !is_body_end_reachable()) {
        out_emit_literal_probe(" ZUB_FEND_NR ", 0);
        write_record(0, REC_FUNCTION_END_NR, g_cur_line, statements, g_anal.function_display_name);
    } else {
        bool counted = g_opts.mode.decision && !lang_is_java();
        int32_t j = counted ? ctr_new_jump() : 0;
        int32_t t = timing_on() ? ctr_get_current_function() : 0;
        if (!g_anal.embedded_function) {
            out_emit_probe(named_probe(" ZUB_FEND(\"", {j, t}), 0);
        } else if (lang_is_java()) {
            out_emit_literal_probe(" ZUB_MAIN_START ", 0);
            out_emit_literal_probe(" ZUB_MAIN_END ", 0);
            out_emit_literal_probe(" ZUB_FEND_NR ", 0);
        } else {
            out_emit_probe(named_probe(" ZUB_FEND_MAIN(\"", {j, t}), 0);
        }
        write_record(j, counted ? REC_FUNCTION_END : REC_FUNCTION_END_NR, g_cur_line, statements,
                     g_anal.function_display_name);
    }
    if (g_anal.has_multicondition) out_insert_after(g_anal.body_start, "ZUB_MULTI_TMP ", 0);
    stmt_guard_nested_row_variables(g_anal.has_multicondition);
    g_anal.in_function_body = false;
}

// catch (parameter) { ... } after a function-try-block: its start probe
// after the "{", its end probe after the "}" exactly when the start probe
// was placed. No probe of the handler carries a timing argument.
void emit_function_try_handler() {
    // handler: catch ( exception-declaration ) {
    InstrumentationMode& mode = g_opts.mode;
    uint8_t inclusive = mode.timing_inclusive, exclusive = mode.timing_exclusive;
    mode.timing_inclusive = mode.timing_exclusive = 0;
    struct Restore {
        InstrumentationMode& mode;
        uint8_t inclusive, exclusive;
        ~Restore() {
            mode.timing_inclusive = inclusive;
            mode.timing_exclusive = exclusive;
        }
    } restore{mode, inclusive, exclusive};

    rd_accept(KW_CATCH);
    if (!rd_accept(TOK_LPAREN)) return;
    out_begin_capture();
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    out_end_capture();
    std::string parameter(out_capture_text());
    rd_accept(TOK_RPAREN);
    uint32_t line = g_cur_line;
    if (!rd_accept(TOK_LBRACE)) return;
    g_anal.block_level = 0;
    g_anal.has_multicondition = false;
    g_anal.body_start = out_get_tail();

    bool probed = mode.decision && !skip_depth_is_active();
    if (probed) {
        int32_t j = ctr_new_jump();
        out_emit_probe(str_printf(" ZUB_CTRCATCH_START(%d) ", j), TOK_SEMICOLON);
        write_record(j, REC_CATCH, line, g_stmt_count, parameter);
    }
    g_anal.in_function_body = true;
    instrument_function_body();
    g_anal.in_function_body = false;
    if (probed) {
        write_record(0, REC_BLOCK_END, g_cur_line, g_stmt_count, "");
        if (g_anal.no_value_return && is_body_end_reachable()) {
            int32_t j = ctr_new_jump();
            const char* probe = g_anal.embedded_function ? " ZUB_CTRCATCH_END_MAIN(\"" : " ZUB_CTRCATCH_END(\"";
            out_emit_probe(named_probe(probe, {j}), 0);
        } else {
            out_emit_literal_probe(" ZUB_CTRCATCH_END_NR ", 0);
        }
    }
    if (g_anal.has_multicondition) out_insert_after(g_anal.body_start, "ZUB_MULTI_TMP ", 0);
    stmt_guard_nested_row_variables(g_anal.has_multicondition);
}

}  // namespace

// function-body: { statement* } handlers? (instrumented or copied)
void instrument_function(SymbolEntry* entry, uint32_t try_line) {
    if (body_passed_through(entry)) {
        pass_function_body();
        if (try_line != 0) pass_try_handlers();
        return;
    }
    out_set_has_probes();
    emit_function_start(entry);
    if (try_line != 0 && g_opts.mode.decision) write_record(0, REC_FUNCTION_TRY, try_line, g_stmt_count, "");
    instrument_function_body();
    emit_function_end();
    if (try_line != 0) instrument_try_handlers();
}

// function-body: { ... } copied (main-function probes when embedded)
void pass_function_body() {
    g_anal.in_function_body = true;
    g_anal.embedded_function = false;
    skip_depth_raise();
    for (const std::string& name : param_values(PARAM_EMBED_FUNCTION_NAME)) {
        if (name == g_anal.function_display_name) {
            g_anal.embedded_function = true;
            out_set_has_probes();
            break;
        }
    }
    if (g_anal.embedded_function)
        pass_embedded_body();
    else
        pass_plain_body();
    g_anal.in_function_body = false;
    skip_depth_lower();
}

std::string_view function_named_probe(std::string_view head, std::initializer_list<int64_t> numbers, bool to_nul) {
    return form_named_probe(head, to_nul ? g_escaped.to_nul : g_escaped.whole, numbers);
}

// `name` matches `pattern`, whose "*" stand for any run.
bool match_wildcard(std::string_view name, std::string_view pattern) {
    if (name.empty() || pattern.empty()) return false;
    if (pattern == name || pattern == "*") return true;
    // (Pieces are cut by hand: substr checks its bounds, out of line, at every function.)
    size_t star = pattern.find('*');
    if (star == std::string_view::npos || !name.starts_with(std::string_view(pattern.data(), star))) return false;
    std::string_view rest = name;
    rest.remove_prefix(star);
    pattern.remove_prefix(star + 1);
    for (size_t next; (next = pattern.find('*')) != std::string_view::npos;) {
        std::string_view piece(pattern.data(), next);
        pattern.remove_prefix(next + 1);
        if (piece.empty()) continue;
        size_t at = rest.find(piece);
        if (at == std::string_view::npos) return false;
        rest.remove_prefix(at + piece.size());
    }
    return rest.ends_with(pattern);
}
