// Statement keywords, labels and skip strings inside an instrumented body.
// Each handler echoes what it consumes, asks the statement probes for their
// probes and records, and keeps the control stack right.
#include "statement_keywords.h"

#include <string>

#include "conditions.h"
#include "counters.h"
#include "expressions.h"
#include "lexer.h"
#include "output.h"
#include "parameters.h"
#include "preanal.h"
#include "preerror.h"
#include "preparse.h"
#include "reading.h"
#include "statement_probes.h"
#include "symbol_file.h"
#include "token_skip.h"
#include "ternary_probes.h"
#include "token_stream.h"

namespace {

// The jump statements and the record kinds of their jumps.
struct JumpKeyword {
    TokenCode keyword;
    uint32_t kind;
};
constexpr JumpKeyword k_jumps[] = {{KW_GOTO, REC_GOTO},     {KW_CONTINUE, REC_CONTINUE}, {KW_BREAK, REC_BREAK},
                                   {KW_RETURN, REC_RETURN}, {KW_THROW, REC_THROW},       {KW_LEAVE, REC_LEAVE}};

// break, continue, goto, return, throw, __leave.
bool is_jump_keyword(TokenCode code) {
    for (const JumpKeyword& j : k_jumps)
        if (j.keyword == code) return true;
    return false;
}

// The record kind of a jump keyword.
uint32_t jump_kind(TokenCode keyword) {
    for (const JumpKeyword& j : k_jumps)
        if (j.keyword == keyword) return j.kind;
    return 0;
}

// The keyword a jump statement is echoed with (co_return is a return).
TokenCode keyword_of_jump(uint32_t kind) {
    for (const JumpKeyword& j : k_jumps)
        if (j.kind == kind) return j.keyword;
    return TOK_EOF;
}

// A message that lets instrumentation go on, at the current line.
void report_continue(MessageCode code, std::string_view text1, std::string_view text2) {
    set_error_args(text1, text2);
    set_error_line(g_cur_line);
    report_error(code, REPORT_CONTINUE);
}

// --- labels ------------------------------------------------------------------

// The body loop's step before this one read a label: its code is that of the
// label's first token (at a statement start a name is read as a step of its
// own only as a label).
bool after_label() {
    TokenCode previous = g_anal.body.previous_code;
    return previous == KW_CASE || previous == KW_DEFAULT || previous == TOK_IDENT;
}

// name:   (the name is current)
void label() {
    g_anal.body.only_labels_since_case = g_anal.body.only_labels_since_case && after_label();
    std::string name = g_tok_text;
    rd_echo(TOK_IDENT);
    rd_read_echo();
    record_label(name);
}

// The expression of a case label, up to (not including) its ":"; the ":"
// of a conditional operator inside it belongs to the expression.
void copy_label_expression() {
    // constant-expression (up to the label's :)
    int pending = 0;
    for (;;) {
        tok_skip_until_ex(TOK_COLON, TOK_QUESTION, SKIP_GROUP_PARENS);
        TokenCode next = rd_peek();
        if (next == TOK_QUESTION) {
            ++pending;
        } else if (next != TOK_COLON || pending == 0) {
            return;
        } else {
            --pending;
        }
        rd_read_echo();
    }
}

// The label stands directly in a switch block.
bool directly_in_switch() {
    ControlStack* stack = g_anal.body.stack;
    TokenCode top = control_stack_kind(stack, 0);
    if (top == TOK_LBRACE) return control_stack_kind(stack, 1) == KW_SWITCH;
    return top == KW_CASE && control_stack_kind(stack, 1) == TOK_LBRACE && control_stack_kind(stack, 2) == KW_SWITCH;
}

// A default label, even a misplaced one: the switch around it has a default.
void mark_switch_default() {
    ControlStack* stack = g_anal.body.stack;
    for (uint32_t i = 0; i < control_stack_count(stack); ++i)
        if (control_stack_kind(stack, i) == KW_SWITCH) {
            control_stack_entry(stack, i).has_default = 1;
            return;
        }
}

// case or default at a statement start (the keyword is current).
void case_or_default(TokenCode code) {
    // case constant-expression : | default :
    uint32_t kind = code == KW_CASE ? REC_CASE : REC_DEFAULT;
    if (code == KW_DEFAULT) mark_switch_default();
    if (directly_in_switch()) {
        stmt_finish(KW_CASE);
        stmt_instrument_case_label(kind);
        stmt_push(KW_CASE);
        note_label_end(control_stack_count(g_anal.body.stack) - 1, out_get_tail());
        g_anal.body.only_labels_since_case = true;
        return;
    }
    g_anal.body.only_labels_since_case = false;
    report_continue(MSG_ABNORMAL_CASE, g_cur_file, "");
    note_abnormal_case();
    rd_echo(code);
    if (code == KW_CASE) copy_label_expression();
    rd_read_echo();
}

// --- else --------------------------------------------------------------------

// else, or else if: the if entry that the reduction pushed again for this
// else is replaced by the else-if's own.
void else_part() {
    // else statement | else if ( condition ) statement
    ControlStack* stack = g_anal.body.stack;
    bool after_if = control_stack_kind(stack, 1) == KW_IF;
    if (after_if && control_stack_entry(stack, 1).decl_if) emit_block_end();
    rd_echo(KW_ELSE);
    if (rd_peek() != KW_IF) {
        record_construct(REC_ELSE, g_cur_line, "");
        stmt_push(KW_ELSE);
        return;
    }
    rd_read();
    bool declaration = stmt_instrument_if(REC_DECISION_ELSE_IF);
    uint32_t chain = after_if ? control_stack_entry(stack, 1).chain : 0;
    if (after_if) control_stack_pop(stack, 2, g_anal.block_level);
    if (declaration && !stmt_suppressed())
        stmt_push_ext(KW_IF, false, chain + 1, true);
    else if (chain != 0)
        stmt_push_ext(KW_IF, stmt_suppressed(), chain, false);
    else
        stmt_push(KW_IF);
}

// --- switch, do, try and handlers ---------------------------------------------------

// switch ( [init ;] expression )
void switch_head() {
    rd_echo(KW_SWITCH);
    rd_expect(TOK_LPAREN);
    out_begin_capture();
    while (stmt_scan_expression(TOK_RPAREN, TOK_SEMICOLON) == TOK_SEMICOLON) {
        rd_read_echo();
        out_begin_capture();
    }
    out_end_capture();
    std::string expression(out_capture_text());
    rd_read_echo();
    record_construct(REC_SWITCH, g_cur_line, expression);
    stmt_push(KW_SWITCH);
}

// try { or __try {
void try_block(TokenCode code) {
    rd_echo(code);
    if (rd_peek() != TOK_LBRACE) return;
    emit_try_start(code == KW_TRY ? REC_TRY : REC_SEH_TRY, "");
    ++g_anal.body.try_count;
    stmt_push(KW_TRY);
}

// catch (...) {, __except (...) {, __finally {
void handler(TokenCode code) {
    rd_echo(code);
    if (g_anal.body.try_count == 0) return;
    std::string text;
    if (code != KW_FINALLY) {
        if (rd_peek() != TOK_LPAREN) return;
        rd_read_echo();
        out_begin_capture();
        tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
        out_end_capture();
        text = out_capture_text();
        rd_read_echo();
    }
    if (rd_peek() != TOK_LBRACE) return;
    emit_catch_start(code == KW_CATCH ? REC_CATCH : code == KW_SEH_EXCEPT ? REC_EXCEPT : REC_FINALLY, text);
    stmt_push(KW_CATCH);
}

// --- skip strings ------------------------------------------------------------------

// A string literal; "ZUB SKIP"; and "ZUB ENDSKIP"; switch probes off and on.
bool skip_string() {
    // string-literal ;
    bool skip = g_tok_text == "\"ZUB SKIP\"";
    bool endskip = g_tok_text == "\"ZUB ENDSKIP\"";
    rd_echo(TOK_STRING);
    if (!skip && !endskip) return false;
    if (!g_anal.body.statement_start || rd_peek() != TOK_SEMICOLON) {
        report_continue(MSG_MISPLACED_STRING, g_tok_text, g_cur_file);
        return false;
    }
    if (skip) {
        if (skip_depth_enter() && g_stmt_count > 0) --g_stmt_count;
    } else if (!skip_depth_leave()) {
        report_continue(MSG_MISMATCHED_ENDSKIP, g_cur_file, "");
    }
    return false;
}

// --- identifiers -------------------------------------------------------------------

// co_return, a label, or a name (whose arguments SKIP_PARAMETER_LIST may
// say to copy unexamined).
bool identifier() {
    // identifier : | co_return expression? ; | identifier ( ... )?
    bool not_c = !lang_is_c();
    if (g_anal.body.statement_start) {
        if (not_c && g_tok_text == "co_return") {
            g_anal.body.current_code = KW_RETURN;  // a return for the steps that follow
            stmt_instrument_jump(REC_RETURN);
            return true;
        }
        if (rd_peek() == TOK_COLON) {
            label();
            return true;
        }
    }
    // co_yield ends the condition of a conditional operator before it.
    rd_echo(not_c && g_tok_text == "co_yield" ? KW_RETURN : TOK_IDENT);
    if (param_has_value(PARAM_SKIP_PARAMETER_LIST, g_tok_text) || operand_kept_constant(TOK_IDENT, g_tok_text))
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
    return false;
}

// --- local types, enum, typedef -------------------------------------------------------

// enum [class] [name] [: type] [{ ... }] then ";" or a declarator.
bool enum_declaration() {
    rd_echo(KW_ENUM);
    TokenCode code = rd_read_echo();
    if (code == KW_CLASS || code == KW_STRUCT) code = rd_read_echo();
    if (is_name(code)) code = rd_read_echo();
    if (code == TOK_COLON) {
        tok_skip_until_either(TOK_SEMICOLON, TOK_LBRACE);
        code = rd_read_echo();
    }
    if (code == TOK_LBRACE) {
        tok_skip_balanced(TOK_LBRACE, TOK_RBRACE);
        rd_read_echo();
        code = rd_read_echo();
    }
    return code == TOK_SEMICOLON;
}

// typedef ... ;   (a struct, union or class as a local type)
void typedef_declaration() {
    rd_echo(KW_TYPEDEF);
    TokenCode code = rd_read();
    if (code == KW_STRUCT || code == KW_UNION || code == KW_CLASS) {
        stmt_copy_local_type();
        return;
    }
    if (code == TOK_EOF) return;
    rd_echo(code);
    tok_skip_until(TOK_SEMICOLON);
}

// --- inline assembler ------------------------------------------------------------------

// asm ( ... ); asm volatile/goto/inline ( ... ); a MICROSOFT or BORLAND block.
bool assembler() {
    rd_echo(KW_ASM);
    if (lex_peek_nonblank_char() == '(') {
        tok_skip_until_nested(TOK_SEMICOLON, SKIP_GROUP_BRACES);
        return true;
    }
    if (tok_raw_asm_follows()) {
        tok_copy_asm_block();
        ++g_stmt_count;
        stmt_finish(TOK_SEMICOLON);
        return true;
    }
    TokenCode next = rd_peek();
    if (next != KW_GOTO && next != KW_VOLATILE && next != KW_INLINE) return false;
    while (next == KW_GOTO || next == KW_VOLATILE || next == KW_INLINE) {
        rd_read_echo();
        next = rd_peek();
    }
    tok_skip_until_nested(TOK_SEMICOLON, SKIP_GROUP_BRACES);
    return true;
}

// @synchronized (x) and Java's synchronized (x): the group is copied.
bool synchronized_head(TokenCode code) {
    // @synchronized ( expression ) | synchronized ( expression )
    rd_echo(code);
    if (rd_peek() != TOK_LPAREN) return code == KW_AT_SYNCHRONIZED;
    rd_read_echo();
    tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    rd_read_echo();
    return true;
}

}  // namespace

// statement word: keyword-led statements, labels, names, strings
bool stmt_handle_statement_word(TokenCode code) {
    switch (code) {
    case TOK_IDENT:
        return identifier();
    case TOK_STRING:
        return skip_string();
    case KW_THROW:
        if (!g_anal.body.statement_start) {
            rd_echo(code);
            return false;
        }
        [[fallthrough]];
    case KW_BREAK:
    case KW_CONTINUE:
    case KW_GOTO:
    case KW_RETURN:
    case KW_LEAVE:
        stmt_instrument_jump(jump_kind(code));
        return true;
    case KW_CASE:
    case KW_DEFAULT:
        if (!g_anal.body.statement_start) {  // _Generic(x, default: y) is an expression
            rd_echo(code);
            return false;
        }
        if (code == KW_DEFAULT && rd_peek() != TOK_COLON) {
            rd_echo(code);
            return true;
        }
        case_or_default(code);
        return true;
    case KW_ELSE:
        else_part();
        return true;
    case KW_DO:
        rd_echo(code);
        record_construct(REC_DO_START, g_cur_line, "");
        note_do_start(control_stack_count(g_anal.body.stack), out_get_tail());
        stmt_push(KW_DO);
        return true;
    case KW_SWITCH:
        switch_head();
        return true;
    case KW_TRY:
    case KW_SEH_TRY:
        try_block(code);
        return true;
    case KW_CATCH:
    case KW_SEH_EXCEPT:
    case KW_FINALLY:
        handler(code);
        return true;
    case KW_CONST:
        rd_echo(code);
        g_anal.body.const_seen = true;
        return false;
    case KW_STATIC:
        rd_echo(code);
        g_anal.body.static_seen = true;
        return false;
    case KW_USING:
    case KW_CONSTEXPR:
        rd_echo(code);
        g_anal.const_context = 1;
        return false;
    case KW_STRUCT:
    case KW_UNION:
    case KW_CLASS:
        if (g_anal.body.previous_code == TOK_LESS) {
            rd_echo(code);
            tok_skip_until(TOK_GREATER);
            return false;
        }
        stmt_copy_local_type();
        return true;
    case KW_ENUM:
        return enum_declaration();
    case KW_TYPEDEF:
        typedef_declaration();
        return true;
    case KW_ASM:
        return assembler();
    case TOK_AT:  // an Objective-C literal: the statement goes on
        rd_echo(code);
        return false;
    case KW_AT_AUTORELEASEPOOL:
        rd_echo(code);
        return true;
    case KW_AT_SYNCHRONIZED:
    case KW_SYNCHRONIZED:
        return synchronized_head(code);
    default:
        rd_echo(code);
        return false;
    }
}

// case-label: case constant-expression : | default :
void stmt_instrument_case_label(uint32_t kind) {
    TokenCode previous = g_anal.body.previous_code;
    bool jumped = is_jump_keyword(previous) && g_anal.block_level + 1 == g_anal.body.last_jump_level;
    bool fall_through = previous != TOK_LBRACE && !jumped;
    if (fall_through) emit_case_prev(after_label() && g_anal.body.only_labels_since_case);
    rd_echo(kind == REC_CASE ? KW_CASE : KW_DEFAULT);
    out_begin_capture();
    copy_label_expression();
    out_end_capture();
    std::string text(out_capture_text());
    rd_read_echo();
    emit_case_curr(kind, fall_through, text);
}

namespace {

// A continue statement: when the loop it continues is a do statement, its
// jump probe (none when it got none) is where that loop's condition is
// evaluated next.
void note_continue(TokenNode* probe) {
    ControlStack* stack = g_anal.body.stack;
    uint32_t count = control_stack_count(stack);
    for (uint32_t n = 0; n < count; ++n) {
        TokenCode kind = control_stack_kind(stack, n);
        if (kind == TOK_NESTED_START || kind == KW_WHILE || kind == KW_FOR) return;
        if (kind == KW_DO) {
            note_do_continue(count - 1 - n, probe);
            return;
        }
    }
}

}  // namespace

// jump-statement: (break | continue | goto label | return expr? | throw expr?) ;
void stmt_instrument_jump(uint32_t kind) {
    g_anal.body.last_jump_level = g_anal.block_level;
    TokenNode* before = out_get_tail();
    emit_jump_prefix(kind);
    if (kind == REC_CONTINUE) note_continue(out_get_tail() != before ? out_get_tail() : nullptr);
    rd_echo(keyword_of_jump(kind));
    out_begin_capture();
    stmt_scan_expression(TOK_SEMICOLON, TOK_NONE, true);
    out_end_capture();
    std::string_view operand = out_capture_text();  // the ";" is echoed with the capture off
    rd_echo(TOK_SEMICOLON);
    emit_jump_suffix(kind, operand);
    stmt_finish(TOK_SEMICOLON);
}

// class-specifier (local): class-key ... (; | { ... })
void stmt_copy_local_type() {
    TokenCode code = g_tok_text == "union" ? KW_UNION : g_tok_text == "class" ? KW_CLASS : KW_STRUCT;
    rd_echo(code);
    tok_skip_until_either(TOK_SEMICOLON, TOK_LBRACE);
    TokenCode end = rd_read();
    if (end == TOK_SEMICOLON) {
        rd_echo(end);
        stmt_finish(TOK_SEMICOLON);
        return;
    }
    if (end != TOK_LBRACE) report_fatal_at_line(MSG_SYNTAX_ERROR);
    rd_echo(end);
    tok_skip_balanced(TOK_LBRACE, TOK_RBRACE);
    if (rd_read() != TOK_RBRACE) report_fatal_at_line(MSG_SYNTAX_ERROR);
    rd_echo(TOK_RBRACE);
}
