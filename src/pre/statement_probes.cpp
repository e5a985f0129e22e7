// Statement probes: the emitters of the statement handlers. A start probe
// and its end probe come in pairs; an end probe is written exactly when its
// start probe was, so the end emitters test only decision coverage and what
// their start left behind, never the suppression depth of the moment.
#include "statement_probes.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "counters.h"
#include "function_heads.h"
#include "function_probes.h"
#include "options.h"
#include "output.h"
#include "preanal.h"
#include "preerror.h"
#include "symbol_file.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

bool decision_on() { return g_opts.mode.decision != 0; }
bool timing_on() { return g_opts.mode.timing_inclusive || g_opts.mode.timing_exclusive; }
// Probes and records are written: decision coverage, no suppression.
bool probes_on() { return decision_on() && !skip_depth_is_active(); }

// Warning 31: a loop whose condition declares a variable is counted, but
// its decision is not measured.
void note_declaration_condition() {
    set_error_args(g_cur_file, "");
    set_error_line(g_cur_line);
    report_error(MSG_DECL_IN_CONDITION, REPORT_CONTINUE);
}

uint32_t timing_index() { return timing_on() ? static_cast<uint32_t>(ctr_get_current_function()) : 0; }

// The text of a probe while it is formed; its storage serves every probe.
std::string g_probe_text;

// `n` and a short `tail` (at most 8 characters) in one piece.
void append_number(std::string& text, int64_t n, std::string_view tail = {}) {
    char piece[32];
    char* end = std::to_chars(piece, piece + 24, n).ptr;
    std::memcpy(end, tail.data(), tail.size());
    text.append(piece, static_cast<size_t>(end - piece) + tail.size());
}

// "<head><n><tail>" without a format (valid until the next probe text).
std::string_view numbered(std::string_view head, int64_t n, std::string_view tail) {
    std::string& text = g_probe_text;
    text.clear();  // and append: assign goes through the string's general replace
    text.append(head);
    append_number(text, n, tail);
    return text;
}

// "<head><n>, <m>) " (valid until the next probe text).
std::string_view numbered_pair(std::string_view head, int64_t n, int64_t m) {
    std::string& text = g_probe_text;
    text.clear();  // and append: assign goes through the string's general replace
    text.append(head);
    append_number(text, n, ", ");
    append_number(text, m, ") ");
    return text;
}

void append_probe(std::string_view text, uint32_t code) { out_emit_probe(text, code); }
void insert_probe(TokenNode* after, std::string_view text) { out_insert_after(after, text, 0); }

void write_record(int32_t kind, int32_t counter, std::string_view text, uint32_t level = g_anal.block_level,
                  uint32_t line = g_cur_line) {
    symfile_write_record(counter, kind, level, line, g_stmt_count, text);
}

bool is_return_kind(uint32_t kind) { return kind == REC_RETURN || kind == REC_THROW; }

// A return or throw that leaves the function: not one in a nested body,
// which leaves only the nested function (it stops no timer of the function
// around it and is no exit of an embedded function).
bool leaves_function(uint32_t kind) { return is_return_kind(kind) && !g_anal.body.nested_body; }

// An output fragment that later scans pass over.
bool is_ignored(const TokenNode* node) {
    uint32_t code = node->token.code;
    return code == 0 || code == TOK_LINE_DIRECTIVE || code == TOK_DIRECTIVE || code == TOK_PRAGMA_LINE;
}

const TokenNode* previous_significant(const TokenNode* node) {
    while (node && is_ignored(node)) node = node->prev;
    return node;
}

// `node` closes a group (")" or "]"): the fragment that opens it, or none.
const TokenNode* group_opener(const TokenNode* node) {
    uint32_t close = node->token.code;
    uint32_t open = close == TOK_RPAREN ? TOK_LPAREN : TOK_LBRACKET;
    int depth = 0;
    for (; node; node = node->prev) {
        uint32_t code = node->token.code;
        if (code == close) ++depth;
        if (code == open || (open == TOK_LBRACKET && code == TOK_ATTR_OPEN)) {
            depth -= code == TOK_ATTR_OPEN ? 2 : 1;
            if (depth <= 0) return node;
        }
    }
    return nullptr;
}

// When the statements just before the tail are attribute statements
// (`[[fallthrough]];`, `__attribute__((fallthrough));`), the fragment
// before the first of them; else the tail. A probe that must stand before
// a label goes there, so that nothing comes between such an attribute and
// the label it belongs to.
TokenNode* before_attribute_statements() {
    TokenNode* at = out_get_tail();
    for (;;) {
        const TokenNode* semi = previous_significant(at);
        if (!semi || semi->token.code != TOK_SEMICOLON) return at;
        const TokenNode* first = previous_significant(semi->prev);
        const TokenNode* start = nullptr;
        // One attribute or more: [[...]] groups, or __attribute__((...)).
        while (first) {
            const TokenNode* open = nullptr;
            if (first->token.code == TOK_RBRACKET) {
                open = group_opener(first);
                if (open && open->token.code == TOK_LBRACKET) {  // "[ [" written apart
                    const TokenNode* outer = previous_significant(open->prev);
                    open = outer && outer->token.code == TOK_LBRACKET ? outer : nullptr;
                }
            } else if (first->token.code == TOK_RPAREN) {
                open = group_opener(first);
                if (open) open = previous_significant(open->prev);
                if (open && open->token.code != KW_ATTRIBUTE) open = nullptr;
            }
            if (!open) break;
            start = open;
            first = previous_significant(open->prev);
        }
        if (!start || !start->prev) return at;
        at = start->prev;
    }
}

}  // namespace

// --- decisions -------------------------------------------------------------

int32_t emit_cond_start() {
    if (!probes_on()) return -1;
    int32_t n = ctr_new_decision();
    append_probe(numbered("ZUB_COND_START(", n, ") "), TOK_LPAREN);
    return n;
}

void emit_cond_end(uint32_t kind, int32_t counter, std::string_view text) {
    if (counter < 0) return;
    append_probe(numbered("ZUB_COND_END(", counter, ") "), TOK_RPAREN);
    write_record(static_cast<int32_t>(kind), counter, text);
}

int32_t emit_decl_cond_start(uint32_t) {
    if (!probes_on()) return -1;
    int32_t n = ctr_new_decision();
    append_probe(numbered(" ZUB_DECL_COND_START(", n, ") "), 0);
    return n;
}

void emit_decl_cond_end(uint32_t kind, int32_t counter, std::string_view text) {
    if (counter < 0) return;
    append_probe(numbered(" ZUB_DECL_COND_END(", counter, ") "), TOK_SEMICOLON);
    write_record(static_cast<int32_t>(kind), counter, text);
}

// "ZUB_BLOCK_START " and the start probe, after the fragment that stands
// before the if (the if and its header may have been echoed since).
int32_t emit_decl_cond_start_at(TokenNode* before_if, uint32_t) {
    if (!probes_on()) return -1;
    int32_t n = ctr_new_decision();
    std::string_view probe = numbered(" ZUB_DECL_COND_START(", n, ") ");
    if (before_if == out_get_tail()) {
        out_emit_literal_probe("ZUB_BLOCK_START ", 0);
        append_probe(probe, 0);
    } else {
        insert_probe(before_if, probe);
        insert_probe(before_if, "ZUB_BLOCK_START ");
    }
    return n;
}

void emit_block_start() {
    if (probes_on()) out_emit_literal_probe("ZUB_BLOCK_START ", 0);
}

// Owed by a block start whose if entry was pushed without suppression.
void emit_block_end() {
    if (decision_on()) out_emit_literal_probe("ZUB_BLOCK_END ", TOK_SEMICOLON);
}

// --- constant conditions of loops ---------------------------------------------

namespace {
void place_probe(TokenNode* after, std::string_view text, uint32_t code) {
    if (after == out_get_tail())
        append_probe(text, code);
    else
        insert_probe(after, text);
}
}  // namespace

int32_t emit_const_cond_start() { return probes_on() ? ctr_new_decision() : -1; }

void emit_const_cond_count(int32_t counter, bool truth, TokenNode* after) {
    if (counter < 0) return;
    std::string text(numbered(" ZUB_DECL_COND_START(", counter, ") "));
    if (truth) text += numbered(" ZUB_DECL_COND_END(", counter, ") ");
    place_probe(after ? after : out_get_tail(), text, TOK_SEMICOLON);
}

void emit_const_cond_record(uint32_t kind, int32_t counter, std::string_view text) {
    if (counter >= 0) write_record(static_cast<int32_t>(kind), counter, text);
}


void insert_block_start(TokenNode* after, int32_t counter) {
    if (counter >= 0) place_probe(after, "ZUB_BLOCK_START ", 0);
}

void insert_block_end(TokenNode* after, int32_t counter) {
    if (counter >= 0) place_probe(after, " ZUB_BLOCK_END ", TOK_SEMICOLON);
}

// --- case labels -------------------------------------------------------------

// Where the compiler's fall-through annotation is known (the GNU form, which
// gcc and clang take in every C and C++ standard, -pedantic included).
static bool fallthrough_annotation_known() {
    return !lang_is_csharp() && !lang_is_java() && !dialect_is_microsoft() && !dialect_is_borland();
}

// Between two labels that only the probes part, those probes fall through
// into the label: the annotation after them says so to the compiler, which
// would else warn of a fall-through that the source does not have. After a
// user label it follows an empty statement: the compiler would read it as
// the label's own attribute.
void emit_case_prev(bool grouped) {
    if (!probes_on()) return;
    int32_t j = ctr_new_jump();
    std::string_view text = numbered(" ZUB_CASE_PREV(", j, ") ");
    TokenNode* at = before_attribute_statements();
    if (at == out_get_tail())
        append_probe(text, 0);
    else
        insert_probe(at, text);
    if (!grouped || !fallthrough_annotation_known()) return;
    if (g_anal.body.previous_code == TOK_IDENT) append_probe(" ; ", 0);
    out_emit_literal_probe(" __attribute__((fallthrough)); ", 0);
}

void emit_case_curr(uint32_t kind, bool reuse, std::string_view text) {
    if (!probes_on()) return;
    int32_t j = reuse ? ctr_get_current_jump() : ctr_new_jump();
    append_probe(numbered(reuse ? " ZUB_CASE_CURR2(" : " ZUB_CASE_CURR1(", j, ") "), TOK_SEMICOLON);
    write_record(static_cast<int32_t>(kind), j, text);
}

void note_label_end(uint32_t entry_index, TokenNode* node) {
    if (g_anal.body.label_ends.size() <= entry_index) g_anal.body.label_ends.resize(entry_index + 1);
    g_anal.body.label_ends[entry_index] = node;
}

void note_do_start(uint32_t entry_index, TokenNode* keyword) {
    if (g_anal.body.open_dos.size() <= entry_index) g_anal.body.open_dos.resize(entry_index + 1);
    g_anal.body.open_dos[entry_index] = OpenDo{keyword, {}, true};
}

void note_do_continue(uint32_t entry_index, TokenNode* probe) {
    if (entry_index >= g_anal.body.open_dos.size()) return;
    OpenDo& open = g_anal.body.open_dos[entry_index];
    if (probe)
        open.continues.push_back(probe);
    else
        open.countable = false;
}

bool do_count_places(uint32_t entry_index, TokenNode*& keyword, std::vector<TokenNode*>& continues) {
    if (entry_index >= g_anal.body.open_dos.size() || !g_anal.body.open_dos[entry_index].keyword) return false;
    OpenDo& open = g_anal.body.open_dos[entry_index];
    keyword = open.keyword;
    continues = open.continues;
    return open.countable;
}

// The "{" of the block that the next "}" closes.
static TokenNode* open_block_brace() {
    int depth = 0;
    for (TokenNode* node = out_get_tail(); node; node = node->prev) {
        uint32_t code = node->token.code;
        if (code == TOK_RBRACE || code == TOK_NESTED_END) ++depth;
        if ((code == TOK_LBRACE || code == TOK_NESTED_START) && depth-- == 0) return node;
    }
    return nullptr;
}

// The statements after the last label (or the whole switch body when no
// label stands directly in it) become a block of their own before the
// default label is added, so that the jump to it crosses no declaration.
void emit_missing_default(bool reachable) {
    if (!probes_on()) return;
    ControlStack* stack = g_anal.body.stack;
    uint32_t count = control_stack_count(stack);
    TokenNode* from = nullptr;
    if (count && control_stack_kind(stack, 0) == KW_CASE && count - 1 < g_anal.body.label_ends.size())
        from = g_anal.body.label_ends[count - 1];
    else
        from = open_block_brace();
    if (from) {
        insert_probe(from, "ZUB_BLOCK_START ");
        out_emit_literal_probe("ZUB_BLOCK_END ", TOK_SEMICOLON);
    }
    int32_t j = ctr_new_jump();
    append_probe(numbered(reachable ? " ZUB_MISSING_DEFAULT(" : " ZUB_MISSING_DEFAULT_NR(", j, ") "), 0);
    write_record(REC_NO_DEFAULT, j, "", g_anal.block_level ? g_anal.block_level - 1 : 0);
}

// --- jump statements ---------------------------------------------------------

void emit_jump_prefix(uint32_t kind) {
    g_anal.body.jump_probed = false;
    if (decision_on()) {
        if (skip_depth_is_active()) return;
        g_anal.body.jump_probed = true;
        int32_t j = ctr_new_jump();
        // Under timing the return probe stops the function's timer.
        if (!is_return_kind(kind) || (timing_on() && !leaves_function(kind))) {
            append_probe(numbered(" ZUB_STMT_JUMP(", j, ") "), 0);
            return;
        }
        append_probe(function_named_probe(" ZUB_STMT_RETURN(\"", {j, timing_index()}), 0);
        if (g_anal.embedded_function && leaves_function(kind)) out_emit_literal_probe(" ZUB_MAIN_START ", 0);
        return;
    }
    if (skip_depth_is_active()) return;
    g_anal.body.jump_probed = true;
    if (leaves_function(kind) && g_anal.embedded_function) out_emit_literal_probe(" ZUB_MAIN_START ", 0);
    if (kind == REC_RETURN && timing_on() && leaves_function(kind)) {
        append_probe(function_named_probe(" ZUB_STMT_TIMER_RETURN(\"", {ctr_get_current_function()}), 0);
    }
}

void emit_jump_suffix(uint32_t kind, std::string_view text) {
    if (!g_anal.body.jump_probed) return;
    g_anal.body.jump_probed = false;
    bool main_frame = leaves_function(kind) && g_anal.embedded_function;
    if (decision_on()) {
        if (main_frame) out_emit_literal_probe(" ZUB_MAIN_END ", TOK_SEMICOLON);
        out_emit_literal_probe(" ZUB_STMT_END ", TOK_SEMICOLON);
        write_record(static_cast<int32_t>(kind), ctr_get_current_jump(), text);
        return;
    }
    if (kind == REC_RETURN && timing_on() && leaves_function(kind)) out_emit_literal_probe(" ZUB_STMT_END ", TOK_SEMICOLON);
    if (main_frame) out_emit_literal_probe(" ZUB_MAIN_END ", TOK_SEMICOLON);
}

// --- loops, try blocks and handlers --------------------------------------------

void emit_loop_start(uint32_t kind, std::string_view text) {
    if (!probes_on()) return;
    if (kind == REC_LOOP_WHILE_DECL || kind == REC_LOOP_FOR_DECL) note_declaration_condition();
    int32_t j = ctr_new_jump();
    append_probe(numbered(" ZUB_LOOP_START(", j, ") "), 0);
    write_record(static_cast<int32_t>(kind), j, text);
}

void emit_loop_end() {
    if (decision_on()) out_emit_literal_probe(" ZUB_LOOP_END ", TOK_SEMICOLON);
}

void emit_try_start(uint32_t kind, std::string_view text) {
    if (!probes_on()) return;
    int32_t j = ctr_new_jump();
    append_probe(numbered(" ZUB_TRY_START(", j, ") "), 0);
    write_record(static_cast<int32_t>(kind), j, text);
}

void emit_try_end() {
    if (decision_on()) out_emit_literal_probe(" ZUB_TRY_END ", TOK_SEMICOLON);
}

void emit_catch_start(uint32_t kind, std::string_view text) {
    if (!probes_on()) return;
    int32_t j = ctr_new_jump();
    append_probe(numbered_pair(" ZUB_CATCH_START(", j, timing_index()), 0);
    write_record(static_cast<int32_t>(kind), j, text);
}

void emit_catch_end() {
    if (decision_on()) out_emit_literal_probe(" ZUB_CATCH_END ", TOK_SEMICOLON);
}

// --- nested functions --------------------------------------------------------

// The nested body gets probes of its own; the function's has-multicondition
// flag waits until the body ends.
void emit_lambda_start(std::string_view name) {
    g_anal.body.nested_probes = NestedProbes();
    if (!probes_on()) return;
    g_anal.body.nested_probes.probed = true;
    g_anal.body.nested_probes.start = out_get_tail();
    g_anal.body.nested_probes.saved_multicondition = g_anal.has_multicondition;
    g_anal.has_multicondition = false;
    int32_t j = ctr_new_jump();
    append_probe(numbered(" ZUB_LAMBDA_START(", j, ") "), 0);
    write_record(REC_NESTED, j, name);
}

// Puts the nested function's ZUB_MULTI_TMP in place and gives the function
// its own has-multicondition flag back.
static void finish_nested_multicondition(std::string_view tmp) {
    if (g_anal.has_multicondition) {
        TokenNode* declaration = out_insert_after(g_anal.body.nested_probes.start, tmp, 0);
        if (tmp == "ZUB_MULTI_TMP " && !lang_is_csharp() && !lang_is_java())
            g_anal.body.nested_row_variables.push_back({g_anal.body.nested_probes.start, declaration});
    }
    g_anal.has_multicondition = g_anal.body.nested_probes.saved_multicondition;
    g_anal.body.nested_probes = NestedProbes();
}

void emit_lambda_end(bool reachable) {
    if (!g_anal.body.nested_probes.probed) return;
    if (reachable) {
        int32_t j = ctr_new_jump();
        append_probe(numbered(" ZUB_LAMBDA_END(", j, ") "), 0);
        write_record(REC_NESTED_END, j, "");
    } else {
        out_emit_literal_probe(" ZUB_LAMBDA_END_NR ", 0);
        write_record(REC_NESTED_END_NR, 0, "");
    }
    finish_nested_multicondition("ZUB_MULTI_TMP ");
}

// The end of an expression-bodied nested function: right before the ")"
// that closes the group holding it, else at the end of the list.
void emit_lambda_expr_end() {
    if (!g_anal.body.nested_probes.probed) return;
    const char* probe = g_anal.has_multicondition ? " ZUB_LAMBDA_EXPR_MULTI_END_NR " : " ZUB_LAMBDA_EXPR_END_NR ";
    TokenNode* from = out_get_tail();
    while (from && from->token.code != TOK_FAT_ARROW && from->token.code != TOK_NESTED_START &&
           from->token.code != TOK_LAMBDA_ARROW)
        from = from->prev;
    TokenNode* closer = nullptr;
    int depth = 0;
    for (TokenNode* node = from; node && !closer; node = node->next) {
        if (node->token.code == TOK_LPAREN) ++depth;
        if (node->token.code == TOK_RPAREN && --depth < 0) closer = node;
    }
    if (closer)
        insert_probe(closer->prev, probe);
    else
        append_probe(probe, 0);
    write_record(REC_NESTED_END_NR, 0, "");
    finish_nested_multicondition("ZUB_LAMBDA_MULTI_TMP ");
}

// The row variable of a nested body hides the one of the body around it
// (-Wshadow, -Wshadow=compatible-local, -Wshadow-uncaptured-local): the
// warnings are off for its declaration alone. Each compiler passes over the
// other's option names without a word (-Wpragmas, -Wunknown-warning-option).
constexpr std::string_view k_shadow_off =
    "_Pragma(\"GCC diagnostic push\") "
    "_Pragma(\"GCC diagnostic ignored \\\"-Wpragmas\\\"\") "
    "_Pragma(\"GCC diagnostic ignored \\\"-Wunknown-warning-option\\\"\") "
    "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow\\\"\") "
    "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow=local\\\"\") "
    "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow=compatible-local\\\"\") "
    "_Pragma(\"GCC diagnostic ignored \\\"-Wshadow-all\\\"\") ";
constexpr std::string_view k_shadow_on = "_Pragma(\"GCC diagnostic pop\") ";

void stmt_guard_nested_row_variables(bool enclosing_declares) {
    if (enclosing_declares) {
        for (const NestedRowVariable& v : g_anal.body.nested_row_variables) {
            out_insert_after(v.declaration, k_shadow_on, 0);
            out_insert_after(v.start, k_shadow_off, 0);
        }
    }
    g_anal.body.nested_row_variables.clear();
}

// --- records without a probe -----------------------------------------------------

void record_statement_end() {
    if (decision_on()) write_record(REC_BLOCK_END, 0, "");
}

void record_construct(uint32_t kind, uint32_t line, std::string_view text) {
    if (probes_on()) write_record(static_cast<int32_t>(kind), 0, text, g_anal.block_level, line);
}

void record_label(std::string_view name) {
    if (probes_on()) write_record(REC_LABEL, 0, name);
}

void note_abnormal_case() { ++g_anal.abnormal_case_count; }
