// Conditions of if, while and for: each is constant, a declaration or an
// ordinary decision, and gets the probes of its kind; loops without a
// condition to measure get a loop probe.
#include "conditions.h"

#include <string>
#include <vector>

#include "condition_classifier.h"
#include "expressions.h"
#include "multicondition.h"
#include "output.h"
#include "preanal.h"
#include "reading.h"
#include "statement_probes.h"
#include "symbol_file.h"
#include "ternary_probes.h"
#include "token_skip.h"
#include "token_stream.h"
#include "tokens.h"

// A fatal message at the current line.
void report_fatal_at_line(MessageCode code) {
    if (code == MSG_SYNTAX_ERROR) report_syntax_error("");
    report_fatal(code, g_cur_file, "");
}

namespace {

// Counts the groups that a token opens (+) or closes (-).
int group_step(uint32_t code) {
    switch (code) {
    case TOK_LPAREN:
    case TOK_LBRACKET:
    case TOK_LBRACE:
        return 1;
    case TOK_ATTR_OPEN:
        return 2;
    case TOK_RPAREN:
    case TOK_RBRACKET:
    case TOK_RBRACE:
        return -1;
    default:
        return 0;
    }
}

// The header of an if holds an init-statement: a ";" directly inside the
// parentheses that open after `skip` tokens.
bool header_has_init_statement(uint32_t skip) {
    RdLookahead ahead;
    uint32_t code = ahead.next();
    for (uint32_t i = 0; i < skip; ++i) code = ahead.next();
    if (code != TOK_LPAREN) return false;
    int depth = 0;
    for (;;) {
        code = ahead.next();
        if (code == TOK_EOF) return false;
        if (code == TOK_SEMICOLON && depth == 0) return true;
        depth += group_step(code);
        if (depth < 0) return false;
    }
}

// After the ";" of a for header: the rest up to its ")" declares a range
// (a ":" outside groups and conditional operators).
bool rest_is_range_declaration() {
    RdLookahead ahead;
    ahead.next();  // the ";"
    int depth = 0;
    int questions = 0;
    for (;;) {
        uint32_t code = ahead.next();
        if (code == TOK_EOF || code == TOK_SEMICOLON) return false;
        if (code == TOK_QUESTION) ++questions;
        if (code == TOK_COLON && depth == 0 && questions-- == 0) return true;
        depth += group_step(code);
        if (depth < 0) return false;
    }
}

// Copies the condition up to the ")" that closes the header (not read);
// its text.
std::string copy_captured_condition() {
    // condition (up to the header's ")")
    out_begin_capture();
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    out_end_capture();
    return std::string(out_capture_text());
}

// A constant condition between its "(" (or ";") and the ")" that closes it,
// with its probes around it.
void constant_condition(uint32_t record_kind) {
    // constant condition: ( constant-expression )
    int32_t n = emit_cond_start();
    std::string text = copy_captured_condition();
    emit_cond_end(record_kind, n, text);
    rd_read_echo();
}

// The declaration form, from the fragment after which its start probes go
// to the condition's ")": block probes around the controlled statement. An
// if constexpr, or an if whose condition is constant (which the probes
// leave as it is written, so that the compiler still folds it), gets no
// ?: probes in the condition.
void declaration_condition(uint32_t kind, TokenNode* before_if, bool scan) {
    // condition: declaration ) | constexpr-condition )
    int32_t n = emit_decl_cond_start_at(before_if, kind);
    if (scan) mark_condition_start();
    std::string text = copy_captured_condition();
    rd_read_echo();
    emit_block_start();
    emit_decl_cond_end(kind, n, text);
    if (scan) scan_condition_ternaries();
}

// An integer literal's value is zero: 1; it is not: 0; no such literal: -1.
int integer_literal_is_zero(std::string_view word) {
    if (word.empty() || word[0] < '0' || word[0] > '9') return -1;
    bool hex = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    bool binary = word.size() > 1 && word[0] == '0' && (word[1] == 'b' || word[1] == 'B');
    if (hex || binary) word.remove_prefix(2);
    while (!word.empty() && std::string_view("uUlLzZ").find(word.back()) != std::string_view::npos)
        word.remove_suffix(1);
    if (word.empty()) return -1;
    bool zero = true;
    for (char c : word) {
        bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit && c != '\'') return -1;
        if (c != '0' && c != '\'') zero = false;
    }
    return zero ? 1 : 0;
}

// The truth of the constant condition that comes next, up to the ")" or
// ";" (`end`) that closes it: 1 true, 0 false, -1 not known. It is known
// when the condition is empty or one literal (true, false, an integer),
// in parentheses or after "!", "+" or "-".
int peeked_constant_truth(uint32_t end) {
    RdLookahead ahead;
    int opened = 0;
    bool negated = false;
    int truth = -1;
    std::string text;
    uint32_t code = ahead.next(&text);
    if (code == end) return 1;  // for (;;)
    for (; !(code == end && opened == 0); code = ahead.next(&text)) {
        if (truth < 0 && code == TOK_LPAREN) {
            ++opened;
        } else if (truth < 0 && code == TOK_NOT) {
            negated = !negated;
        } else if (truth < 0 && (text == "+" || text == "-")) {
        } else if (truth < 0 && (code == KW_TRUE || code == KW_FALSE || code == TOK_INT)) {
            int zero = code == KW_TRUE ? 0 : code == KW_FALSE ? 1 : integer_literal_is_zero(text);
            if (zero < 0) return -1;
            truth = zero ? 0 : 1;
        } else if (truth >= 0 && code == TOK_RPAREN && opened > 0) {
            --opened;
        } else {
            return -1;
        }
    }
    if (truth < 0 || opened != 0) return -1;
    return negated ? 1 - truth : truth;
}

// A constant condition of a while or for loop whose truth is known, after
// its header: a true one is counted where the body starts (each evaluation
// enters it), a false one before the loop (each evaluation leaves it), in
// a block that the loop's end closes (its entry's chain). The condition
// stays as written, so that the compiler still folds it.
void count_loop_condition(int32_t n, bool truth, TokenNode* before_loop, TokenCode keyword) {
    if (truth) {
        insert_block_start(out_get_tail(), n);
        emit_const_cond_count(n, true);
    } else {
        emit_const_cond_count(n, false, before_loop);
        insert_block_start(before_loop, n);
    }
    stmt_push(keyword);
    control_stack_entry(g_anal.body.stack, 0).chain = n >= 0 ? 1 : 0;
}

// The constant condition of a do statement whose truth is known: counted
// where the body ends and at each continue statement that leaves it for
// the condition, and the body in a block. False when a continue statement
// got no probe.
bool count_do_condition(int32_t& n, bool truth, TokenNode* before_while) {
    TokenNode* keyword = nullptr;
    std::vector<TokenNode*> continues;
    if (!do_count_places(control_stack_count(g_anal.body.stack) - 2, keyword, continues)) return false;
    n = emit_const_cond_start();
    if (n < 0) return true;
    for (TokenNode* probe : continues) emit_const_cond_count(n, truth, probe);
    insert_block_end(before_while, n);
    emit_const_cond_count(n, truth, before_while);
    insert_block_start(keyword, n);
    return true;
}

// if consteval / if !consteval: no condition to measure.
bool is_consteval_if() {
    std::string text;
    uint32_t at = rd_peek_at(0) == TOK_NOT ? 1 : 0;
    return rd_peek_at(at, &text) == TOK_IDENT && text == "consteval";
}

// A loop probe after a header whose text was captured since its "(".
void loop_probe_after_header(uint32_t kind) {
    out_end_capture();
    emit_loop_start(kind, out_capture_text());
    stmt_push_ext(KW_FOR, stmt_suppressed(), 0, false);
}

// The rest of a for header through its ")"; its text since the "(".
std::string rest_of_for_header() {
    // ... ) (the rest of a for header)
    tok_skip_until_nested(TOK_RPAREN, SKIP_GROUP_PARENS);
    out_end_capture();
    std::string text(out_capture_text());
    rd_read_echo();
    return text;
}

// The rest of a for header as a range loop.
void for_header_copied() {
    std::string text = rest_of_for_header();
    emit_loop_start(REC_LOOP_RANGE, text);
    stmt_push_ext(KW_FOR, stmt_suppressed(), 0, false);
}

// A loop of an OpenMP or OpenACC loop nest keeps its test; the innermost
// gets a loop probe, the others nothing, so that the loops stay directly
// nested as collapse(n) needs them.
void directive_loop() {
    if (--g_omp_for_pending == 0) {
        for_header_copied();
        return;
    }
    rest_of_for_header();
    stmt_push(KW_FOR);
}

// The condition of a for header up to its second ";" (not read), its text
// (empty for none).
std::string copy_for_condition() {
    // condition? (up to the ";")
    if (rd_peek() == TOK_SEMICOLON) return "";
    out_begin_capture();
    tok_skip_until(TOK_SEMICOLON);
    out_end_capture();
    return std::string(out_capture_text());
}

// for (init; condition; increment) after the init's ";" (not read); the
// fragment before the for.
void classic_for_rest(TokenNode* before_for) {
    // ; condition? ; expression? )
    ConditionClass cls = classify_condition();
    rd_read_echo();  // the first ";"
    if (cls == COND_DECLARATION) {
        mark_condition_start();
        out_begin_capture();
        tok_skip_until(TOK_SEMICOLON);
        out_end_capture();
        std::string text(out_capture_text());
        rd_read_echo();
        stmt_scan_expression(TOK_RPAREN, TOK_NONE);
        rd_read_echo();
        emit_loop_start(REC_LOOP_FOR_DECL, text);
        stmt_push_ext(KW_FOR, stmt_suppressed(), 0, false);
        return;
    }
    int truth = cls == COND_CONSTANT ? peeked_constant_truth(TOK_SEMICOLON) : -1;
    if (truth >= 0) {
        int32_t n = emit_const_cond_start();
        std::string text = copy_for_condition();
        emit_const_cond_record(REC_CONST_FOR, n, text);
        rd_expect(TOK_SEMICOLON);
        stmt_scan_expression(TOK_RPAREN, TOK_NONE);
        rd_read_echo();
        count_loop_condition(n, truth, before_for, KW_FOR);
        return;
    }
    if (cls == COND_CONSTANT) {
        int32_t n = emit_cond_start();
        if (n >= 0 && rd_peek() == TOK_SEMICOLON) out_emit_token(std::string_view(lang_is_java() ? "true" : "1"), 0);
        emit_cond_end(REC_CONST_FOR, n, copy_for_condition());
        rd_expect(TOK_SEMICOLON);
    } else {
        cond_analyse_decision(REC_DECISION_FOR);
    }
    stmt_scan_expression(TOK_RPAREN, TOK_NONE);
    rd_read_echo();
    stmt_push(KW_FOR);
}

}  // namespace

// if-statement: if constexpr? ( init-statement? condition ) | if !? consteval
bool stmt_instrument_if(uint32_t kind) {
    bool constexpr_if = rd_peek() == KW_CONSTEXPR;
    if (!constexpr_if && is_consteval_if()) {
        rd_echo(KW_IF);
        rd_accept(TOK_NOT);
        rd_read_echo();
        return false;
    }
    bool init = header_has_init_statement(constexpr_if ? 1 : 0);
    ConditionClass cls = constexpr_if ? COND_DECLARATION : init ? COND_ORDINARY : classify_condition();
    TokenNode* before_if = out_get_tail();
    rd_echo(KW_IF);
    if (constexpr_if) rd_read_echo();
    rd_expect(TOK_LPAREN);
    if (init) {
        // if ( [constexpr] init ; condition ): only the condition is measured.
        stmt_scan_expression(TOK_SEMICOLON, TOK_NONE);
        if (!constexpr_if) cls = classify_condition();
        rd_read_echo();
    }
    if (cls == COND_DECLARATION || cls == COND_CONSTANT) {
        declaration_condition(cls == COND_CONSTANT ? rec_constant_kind(kind) : kind, before_if,
                              !constexpr_if && cls != COND_CONSTANT);
        return true;
    }
    cond_analyse_decision(kind);
    return false;
}

// while-statement: while ( condition ) | do ... while ( expression ) ;
void stmt_instrument_while() {
    ControlStack* stack = g_anal.body.stack;
    bool do_while = control_stack_kind(stack, 0) == TOK_SEMICOLON && control_stack_kind(stack, 1) == KW_DO;
    uint32_t kind = do_while ? REC_DECISION_DO : REC_DECISION_WHILE;
    ConditionClass cls = rd_peek() == KW_CONSTEXPR ? COND_DECLARATION : classify_condition();
    TokenNode* before_while = out_get_tail();
    rd_echo(KW_WHILE);
    rd_expect(TOK_LPAREN);
    int truth = cls == COND_CONSTANT ? peeked_constant_truth(TOK_RPAREN) : -1;
    int32_t n = -1;
    if (truth >= 0 && (!do_while || count_do_condition(n, truth, before_while))) {
        if (!do_while) n = emit_const_cond_start();
        std::string text = copy_captured_condition();
        emit_const_cond_record(rec_constant_kind(kind), n, text);
        rd_read_echo();
        if (do_while)
            stmt_push(KW_WHILE);
        else
            count_loop_condition(n, truth, before_while, KW_WHILE);
        return;
    }
    if (cls == COND_CONSTANT) {
        constant_condition(rec_constant_kind(kind));
    } else if (cls == COND_DECLARATION && !do_while) {
        std::string text = copy_captured_condition();
        rd_read_echo();
        emit_loop_start(REC_LOOP_WHILE_DECL, text);
        stmt_push_ext(KW_WHILE, stmt_suppressed(), 0, false);
        return;
    } else {
        cond_analyse_decision(kind);
    }
    stmt_push(KW_WHILE);
}

// for-statement: for ( init ; condition? ; expression? ) | for ( decl : range ) | for each ( x in y )
void stmt_instrument_for() {
    TokenCode keyword = g_anal.body.current_code == KW_FOREACH ? KW_FOREACH : KW_FOR;
    TokenNode* before_for = out_get_tail();
    rd_echo(keyword);
    TokenCode next = rd_read();
    if (next != TOK_LPAREN) {
        // for each (x in y), MICROSOFT dialect
        if ((next != TOK_TYPE_NAME && next != TOK_IDENT) || g_tok_text != "each" || !dialect_is_microsoft())
            report_fatal_at_line(MSG_SYNTAX_ERROR);
        rd_echo(next);
        rd_expect(TOK_LPAREN);
        std::string text = copy_captured_condition();
        rd_read_echo();
        emit_loop_start(REC_LOOP_FOR_EACH, text);
        stmt_push_ext(KW_FOR, stmt_suppressed(), 0, false);
        return;
    }
    rd_echo(TOK_LPAREN);
    out_begin_capture();
    if (keyword == KW_FOREACH) {
        tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
        out_end_capture();
        std::string text(out_capture_text());
        rd_read_echo();
        emit_loop_start(REC_LOOP_FOREACH, text);
        stmt_push_ext(KW_FOR, stmt_suppressed(), 0, false);
        return;
    }
    TokenCode end = stmt_scan_expression(TOK_SEMICOLON, TOK_COLON);
    if (end == TOK_RPAREN) {  // Objective-C for-in: the ")" is echoed
        loop_probe_after_header(REC_LOOP_RANGE);
        return;
    }
    if (g_omp_for_pending) {
        directive_loop();
        return;
    }
    if (end == TOK_SEMICOLON && !rest_is_range_declaration()) {
        out_end_capture();
        classic_for_rest(before_for);
        return;
    }
    for_header_copied();  // range-based, with or without an init-statement
}
