// Ternary and multicondition probes. The condition of a conditional
// expression is found by walking back over the output list from its "?".
#include "ternary_probes.h"

#include <cstdlib>
#include <set>
#include <string>

#include "condition_classifier.h"
#include "counters.h"
#include "keywords.h"
#include "memory.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "preanal.h"
#include "preerror.h"
#include "preparse.h"
#include "prepath.h"
#include "symbol_file.h"
#include "token_stream.h"

namespace {

constexpr size_t k_condition_text_max = 15000;

std::set<std::pair<std::string, uint32_t>> g_warned_source_lines;  // lines of the source that got warning 36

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

// Warning 36 goes out once for a line in a run; for a line of another file
// than the source (a header that many sources of a build include) only
// while no earlier compile has recorded code of that file in the symbol
// file: that compile gave the warning already.
bool first_warning_for_line() {
    const std::string* source = src_get_current_name();
    if (!source || is_same_file_path(g_cur_file, *source))
        return g_warned_source_lines.emplace(g_cur_file, g_cur_line).second;
    static std::set<std::pair<std::string, uint32_t>> warned_header_lines;  // of the whole run
    if (!warned_header_lines.emplace(g_cur_file, g_cur_line).second) return false;
    return !symfile_stored_names_file(g_cur_file);
}

// Warning 36 once per ternary: under multicondition coverage a condition
// with "&&" or "||" is still one decision.
void note_logical_operator(uint32_t code) {
    if ((code != TOK_OROR && code != TOK_ANDAND) || !mc_on() || g_anal.body.ternary_warned) return;
    g_anal.body.ternary_warned = true;
    if (!first_warning_for_line()) return;
    set_error_args(g_cur_file, "");
    set_error_line(g_cur_line);
    report_error(MSG_TERNARY_DECISION_ONLY, REPORT_CONTINUE);
}

// `node` or the nearest fragment before it that is no inserted text or directive line.
TokenNode* previous_other(TokenNode* node) {
    while (node && is_ignored(node->token.code)) node = node->prev;
    return node;
}

// The condition's text: the fragments after `start` through `end` (none:
// the list's end), inserted text and directive lines left out.
std::string condition_text(TokenNode* start, TokenNode* end) {
    std::string text;
    TokenNode* last = end ? end : out_get_tail();
    for (TokenNode* node = start->next; node; node = node->next) {
        if (!is_ignored(node->token.code) && text.size() < k_condition_text_max)
            text.append(node->token.text().substr(0, k_condition_text_max - text.size()));
        if (node == last) break;
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string numbered(const char* format, long n) { return str_printf(format, n); }

// A "(" fragment of a call to a function named in SKIP_PARAMETER_LIST, or
// of a word whose operand is kept constant: the fragment of its ")" (none
// when the list ends first).
TokenNode* skipped_argument_list(TokenNode* name) {
    TokenNode* open = name->next;
    while (open && is_ignored(open->token.code)) open = open->next;
    if (!open || open->token.code != TOK_LPAREN) return name;
    std::string_view text = name->token.text();
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool listed = operand_kept_constant(name->token.code, text);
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

// A "{" or "[" fragment: the fragment of the "}" or "]" that closes it
// (none when the list ends first).
TokenNode* group_end(TokenNode* open) {
    uint32_t opener = open->token.code;
    uint32_t closer = opener == TOK_LBRACE ? TOK_RBRACE : TOK_RBRACKET;
    long depth = 0;
    for (TokenNode* node = open; node; node = node->next) {
        if (node->token.code == opener) ++depth;
        if (node->token.code == closer && --depth == 0) return node;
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

bool operand_kept_constant(uint32_t code, std::string_view text) {
    switch (code) {
    case KW_SIZEOF:
    case KW_ALIGNOF:
    case KW_ALIGNAS:
    case KW_DECLTYPE:
    case KW_STATIC_ASSERT:
    case KW_NOEXCEPT:
        return true;
    case TOK_IDENT:
        break;
    default:
        return false;
    }
    static constexpr std::string_view k_words[] = {
        "_Static_assert", "_Alignas", "_Alignof", "__alignof__", "__alignof", "typeof", "__typeof__", "__typeof",
        "typeof_unqual", "__typeof_unqual__", "__builtin_choose_expr", "__builtin_constant_p", "__builtin_offsetof",
        "__builtin_types_compatible_p"};
    // Each word begins with "_" or "t".
    if (text.empty() || (text[0] != '_' && text[0] != 't')) return false;
    for (std::string_view word : k_words)
        if (text == word) return true;
    return false;
}

// Fragments that a backward walk passes over: inserted text and directive lines.
namespace {

const TokenNode* significant_before(const TokenNode* n) {
    while (n && (n->token.code == 0 || n->token.code == TOK_LINE_DIRECTIVE || n->token.code == TOK_DIRECTIVE))
        n = n->prev;
    return n;
}

// A word that begins a declaration, not an expression.
bool is_declaration_start(uint32_t code) {
    if (keyword_is(code, KC_BUILTIN_TYPE | KC_TYPE_TAG | KC_CV_QUALIFIER | KC_STORAGE_CLASS)) return true;
    return code == TOK_TYPE_NAME || code == KW_TYPENAME || code == KW_CONSTEXPR;
}

}  // namespace

bool opens_array_declarator(const TokenNode* open) {
    const TokenNode* name = significant_before(open->prev);
    if (!name || (name->token.code != TOK_IDENT && name->token.code != TOK_TYPE_NAME)) return false;
    const TokenNode* node = name ? significant_before(name->prev) : nullptr;
    if (!node || node->token.code != TOK_COMMA) return false;
    int depth = 0;
    const TokenNode* first = node;
    for (node = node->prev; node; node = node->prev) {
        uint32_t code = node->token.code;
        if (code == TOK_RBRACE && depth == 0) {
            const TokenNode* before = before_initializer(const_cast<TokenNode*>(node));
            if (before) {
                first = node = before;
                continue;
            }
        }
        if (code == TOK_RPAREN || code == TOK_RBRACKET || code == TOK_ARGS_CLOSE) ++depth;
        if (code == TOK_LPAREN || code == TOK_LBRACKET || code == TOK_ARGS_OPEN) {
            if (--depth < 0) return false;
        }
        if (depth == 0 && (code == TOK_SEMICOLON || code == TOK_LBRACE || code == TOK_RBRACE)) break;
        if (code != 0 && code != TOK_LINE_DIRECTIVE && code != TOK_DIRECTIVE) first = node;
    }
    return is_declaration_start(first->token.code);
}

void ternary_reset() {
    g_warned_source_lines.clear();
}

void mark_condition_start() {
    if (probes_on()) g_anal.body.condition_start = out_get_tail();
}

void emit_ternary(TokenNode* end) {
    if (!probes_on() || g_anal.const_context || std::getenv("ZUB_COND_OPER_NO_INSTR")) return;
    bool single_literal = false;
    TokenNode* start = find_ternary_condition_start(&single_literal, end);
    if (start && start->token.code == TOK_NESTED_START) start = start->next;
    if (!start) return;
    int32_t n = ctr_new_decision();
    symfile_write_record(n, single_literal ? REC_TERNARY_CONST : REC_TERNARY, g_anal.block_level, g_cur_line, g_stmt_count,
                         condition_text(start, end));
    out_insert_after(start, numbered(" ZUB_COND_OPER_START(%ld) ", n), 0);
    std::string end_probe = numbered(" ZUB_COND_OPER_END(%ld) ", n);
    if (end)
        out_insert_after(end, end_probe, 0);
    else
        out_emit_probe(end_probe, 0);
}

TokenNode* find_ternary_condition_start(bool* single_literal, TokenNode* end) {
    g_anal.body.ternary_warned = false;
    bool single = true;
    uint32_t counted = 0;
    TokenNode* f = end ? end : out_get_tail();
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
    if (is_name(code) || code == TOK_ARGS_CLOSE || is_builtin_type_word(code))
        return before;
    if (code != TOK_RPAREN) return nullptr;
    // (type){ ... }, decltype(x){ ... }: no block after a control header.
    TokenNode* head = skip_back_to_open_bracket(TOK_LPAREN, TOK_RPAREN, before);
    if (!head || head->token.code == KW_CATCH || head->token.code == KW_CONSTEXPR) return nullptr;
    return before;
}

void scan_condition_ternaries() {
    TokenNode* f = probes_on() && g_anal.body.condition_start ? g_anal.body.condition_start->next : nullptr;
    while (f) {
        uint32_t code = f->token.code;
        if (code == TOK_IDENT || operand_kept_constant(code, "")) {
            f = skipped_argument_list(f);
        } else if (code == TOK_QUESTION && has_middle_operand(f)) {
            emit_ternary(f->prev);
        } else if (code == TOK_LBRACE) {
            f = group_end(f);
        } else if (code == TOK_LBRACKET && opens_array_declarator(f)) {
            f = group_end(f);
        }
        if (f) f = f->next;
    }
    g_anal.body.condition_start = nullptr;
}

void emit_m_start() {
    if (g_opts.mode.multicondition && !skip_depth_is_active()) out_emit_literal_probe("ZUB_M_START ", 0);
}

void emit_m_ind_start() {
    if (g_opts.mode.multicondition && !skip_depth_is_active()) out_emit_literal_probe("ZUB_M_IND((", TOK_LPAREN);
}

void emit_m_ind_end(uint32_t k) {
    if (g_opts.mode.multicondition && !skip_depth_is_active()) out_emit_probe(numbered("),%ld) ", k), TOK_RPAREN);
}

void emit_m_end(uint32_t kind, uint32_t base, std::string_view text) {
    if (!g_opts.mode.multicondition || skip_depth_is_active()) return;
    out_emit_probe(numbered(" ZUB_M_END(%ld)", base), 0);
    uint32_t record = kind == REC_MC_EXPR ? kind : rec_mc_end_kind(kind);
    symfile_write_record(0, static_cast<int32_t>(record), g_anal.block_level, g_cur_line, g_stmt_count, text);
}
