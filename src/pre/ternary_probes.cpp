// Ternary and multicondition probes. The condition of a conditional
// expression is found by walking back over the output list from its "?".
#include "ternary_probes.h"

#include <cstdlib>
#include <string>

#include "condition_classifier.h"
#include "counters.h"
#include "memory.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "preanal.h"
#include "preerror.h"
#include "preparse.h"
#include "symbol_file.h"
#include "token_stream.h"

namespace {

constexpr size_t k_condition_text_max = 15000;

TokenNode* g_scan_start = nullptr;   // the fragment at which the last condition began
TokenNode* g_ternary_end = nullptr;  // the fragment before the "?" being instrumented (none: the last)
bool g_ternary_warned = false;       // warning 36 was given for the current ternary

bool mc_on() { return g_opts.mode.multicondition != 0; }
bool probes_on() { return g_opts.mode.decision && !skip_depth_is_active(); }

// Fragments that later scans pass over: inserted text and directive lines.
bool is_ignored(uint32_t code) {
    return code == 0 || code == TOK_LINE_DIRECTIVE || code == TOK_DIRECTIVE || code == TOK_PRAGMA_LINE;
}

// A word that ends the statement part before an expression (co_return x ? a : b).
bool is_coroutine_statement(const Token& t) {
    std::string_view text = t.text();
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return t.code == TOK_IDENT && (text == "co_return" || text == "co_yield");
}

// Fragments before which a ternary's condition cannot reach.
bool is_stop(const Token& t) {
    switch (t.code) {
    case TOK_LBRACE:
    case TOK_RBRACE:
    case TOK_LPAREN:
    case TOK_LBRACKET:
    case TOK_ATTR_OPEN:
    case TOK_COMMA:
    case TOK_ASSIGN:
    case TOK_COLON:
    case TOK_SEMICOLON:
    case TOK_QUESTION:
    case TOK_ASSIGN_OP:
    case TOK_FAT_ARROW:
    case TOK_NESTED_START:
    case TOK_LAMBDA_ARROW:
    case KW_DO:
    case KW_ELSE:
    case KW_RETURN:
    case KW_ASM:
    case KW_THROW:
        return true;
    default:
        return is_coroutine_statement(t);
    }
}

// The opener of a closing bracket; 0 for any other code.
uint32_t opener_of(uint32_t code) {
    switch (code) {
    case TOK_RPAREN:
        return TOK_LPAREN;
    case TOK_RBRACKET:
        return TOK_LBRACKET;
    case TOK_ARGS_CLOSE:
        return TOK_ARGS_OPEN;
    case TOK_NESTED_END:
        return TOK_NESTED_START;
    default:
        return 0;
    }
}

// Warning 36 once per ternary: under multicondition coverage a condition
// with "&&" or "||" is still one decision.
void note_logical_operator(uint32_t code) {
    if ((code != TOK_OROR && code != TOK_ANDAND) || !mc_on() || g_ternary_warned) return;
    g_ternary_warned = true;
    set_error_args(g_cur_file, "");
    set_error_line(g_cur_line);
    report_error(MSG_TERNARY_DECISION_ONLY, REPORT_CONTINUE);
}

// `node` or the nearest fragment before it that is no inserted text or directive line.
TokenNode* previous_other(TokenNode* node) {
    while (node && is_ignored(node->token.code)) node = node->prev;
    return node;
}

// The condition's text: the fragments after `start` through the ternary end
// (or the list's end), inserted text and directive lines left out.
std::string condition_text(TokenNode* start) {
    std::string text;
    TokenNode* last = g_ternary_end ? g_ternary_end : out_get_tail();
    for (TokenNode* node = start->next; node; node = node->next) {
        if (!is_ignored(node->token.code) && text.size() < k_condition_text_max)
            text.append(node->token.text().substr(0, k_condition_text_max - text.size()));
        if (node == last) break;
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string numbered(const char* format, long n) { return str_printf(format, n); }

// A "(" fragment of a call to a function named in SKIP_PARAMETER_LIST: the
// fragment of its ")" (none when the list ends first).
TokenNode* skipped_argument_list(TokenNode* name) {
    TokenNode* open = name->next;
    while (open && is_ignored(open->token.code)) open = open->next;
    if (!open || open->token.code != TOK_LPAREN) return name;
    std::string_view text = name->token.text();
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool listed = false;
    for (const std::string& value : param_values(PARAM_SKIP_PARAMETER_LIST))
        if (value == text) listed = true;
    if (!listed) return name;
    long depth = 0;
    for (TokenNode* node = open; node; node = node->next) {
        if (node->token.code == TOK_LPAREN) ++depth;
        if (node->token.code == TOK_RPAREN && --depth == 0) return node;
    }
    return nullptr;
}

// A "{" fragment: the fragment of its "}" (none when the list ends first).
TokenNode* brace_group_end(TokenNode* open) {
    long depth = 0;
    for (TokenNode* node = open; node; node = node->next) {
        if (node->token.code == TOK_LBRACE) ++depth;
        if (node->token.code == TOK_RBRACE && --depth == 0) return node;
    }
    return nullptr;
}

// A "?" that has a middle operand (not GNU's `a ?: b`, whose ":" may stand on a later line).
bool has_middle_operand(TokenNode* question) {
    TokenNode* next = question->next;
    while (next && is_ignored(next->token.code)) next = next->next;
    return next && next->token.code != TOK_COLON;
}

}  // namespace

void ternary_reset() {
    g_scan_start = nullptr;
    g_ternary_end = nullptr;
    g_ternary_warned = false;
}

void mark_condition_start() {
    if (probes_on()) g_scan_start = out_get_tail();
}

void emit_ternary() {
    if (!probes_on() || g_const_context || std::getenv("ZUB_COND_OPER_NO_INSTR")) return;
    bool single_literal = false;
    TokenNode* start = find_ternary_condition_start(&single_literal);
    if (start && start->token.code == TOK_NESTED_START) start = start->next;
    if (!start) return;
    int32_t n = ctr_new_decision();
    symfile_write_record(n, single_literal ? REC_TERNARY_CONST : REC_TERNARY, g_block_level, g_cur_line, g_stmt_count,
                         condition_text(start));
    out_insert_after(start, numbered(" ZUB_COND_OPER_START(%ld) ", n), 0);
    std::string end = numbered(" ZUB_COND_OPER_END(%ld) ", n);
    if (g_ternary_end)
        out_insert_after(g_ternary_end, end, 0);
    else
        out_emit_probe(end, 0);
}

TokenNode* find_ternary_condition_start(bool* single_literal) {
    g_ternary_warned = false;
    bool single = true;
    uint32_t counted = 0;
    TokenNode* f = g_ternary_end ? g_ternary_end : out_get_tail();
    while (f) {
        const Token& t = f->token;
        if (t.code == TOK_RBRACE) {
            TokenNode* before = before_initializer(f);
            if (!before) break;
            f = before;
            single = false;
            continue;
        }
        if (is_stop(t)) break;
        if (uint32_t open = opener_of(t.code)) {
            TokenNode* before = skip_back_to_open_bracket(open, t.code, f);
            if (!before) break;
            f = before;
            single = false;
            continue;
        }
        if (!is_ignored(t.code)) {
            ++counted;
            if (!is_literal_code(t.code)) single = false;
            note_logical_operator(t.code);
        }
        f = f->prev;
    }
    *single_literal = single && counted <= 1;
    return f;
}

TokenNode* skip_back_to_open_bracket(uint32_t open, uint32_t close, TokenNode* node) {
    long nesting = 0;
    TokenNode* partner = nullptr;
    for (TokenNode* g = node->prev; g && !partner; g = g->prev) {
        uint32_t code = g->token.code;
        long opens = code == open ? 1 : (open == TOK_LBRACKET && code == TOK_ATTR_OPEN) ? 2 : 0;
        if (code == close) {
            ++nesting;
        } else if (opens) {
            if (nesting < opens) partner = g;
            nesting -= opens;
        } else {
            note_logical_operator(code);
        }
    }
    TokenNode* before = partner ? previous_other(partner->prev) : nullptr;
    if (!before) return nullptr;
    uint32_t code = before->token.code;
    if (code == KW_FOR || code == KW_IF || code == KW_SWITCH || code == KW_WHILE) return nullptr;
    return before;
}

TokenNode* before_initializer(TokenNode* close) {
    TokenNode* before = skip_back_to_open_bracket(TOK_LBRACE, TOK_RBRACE, close);
    if (!before) return nullptr;
    uint32_t code = before->token.code;
    if (code == TOK_IDENT || code == TOK_TYPE_NAME || code == TOK_ARGS_CLOSE || is_builtin_type_word(code))
        return before;
    if (code != TOK_RPAREN) return nullptr;
    // (type){ ... }, decltype(x){ ... }: no block after a control header.
    TokenNode* head = skip_back_to_open_bracket(TOK_LPAREN, TOK_RPAREN, before);
    if (!head || head->token.code == KW_CATCH || head->token.code == KW_CONSTEXPR) return nullptr;
    return before;
}

void scan_condition_ternaries() {
    TokenNode* f = probes_on() && g_scan_start ? g_scan_start->next : nullptr;
    while (f) {
        uint32_t code = f->token.code;
        if (code == TOK_IDENT) {
            f = skipped_argument_list(f);
        } else if (code == TOK_QUESTION && has_middle_operand(f)) {
            g_ternary_end = f->prev;
            emit_ternary();
            g_ternary_end = nullptr;
        } else if (code == TOK_LBRACE) {
            f = brace_group_end(f);
        }
        if (f) f = f->next;
    }
    g_scan_start = nullptr;
    g_ternary_end = nullptr;
}

void emit_m_start() {
    if (g_opts.mode.multicondition && !skip_depth_is_active()) out_emit_probe("ZUB_M_START ", 0);
}

void emit_m_ind_start() {
    if (g_opts.mode.multicondition && !skip_depth_is_active()) out_emit_probe("ZUB_M_IND((", TOK_LPAREN);
}

void emit_m_ind_end(uint32_t k) {
    if (g_opts.mode.multicondition && !skip_depth_is_active()) out_emit_probe(numbered("),%ld) ", k), TOK_RPAREN);
}

void emit_m_end(uint32_t kind, uint32_t base, std::string_view text) {
    if (!g_opts.mode.multicondition || skip_depth_is_active()) return;
    out_emit_probe(numbered(" ZUB_M_END(%ld)", base), 0);
    uint32_t record = kind == REC_MC_EXPR ? kind : kind + 50;
    symfile_write_record(0, static_cast<int32_t>(record), g_block_level, g_cur_line, g_stmt_count, std::string(text));
}
