// Decision analysis. Until the condition tree exists, every decision is
// instrumented as one decision (its plain form); under multicondition
// coverage an assignment's right-hand side is echoed.
#include "multicondition.h"

#include <string>

#include "conditions.h"
#include "output.h"
#include "statement_probes.h"
#include "ternary_probes.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {
uint32_t g_const_mode = 0;
}

void cond_analyse_decision(uint32_t kind) {
    if (kind == 85) {
        tok_skip_until_either(TOK_SEMICOLON, TOK_COMMA);
        return;
    }
    if (!g_const_mode) mark_condition_start();
    int32_t n = emit_cond_start();
    out_begin_capture();
    TokenCode end = TOK_RPAREN;
    if (kind == 23) {
        end = TOK_SEMICOLON;
        tok_skip_until_nested(TOK_SEMICOLON, SKIP_GROUP_BRACES);
    } else {
        tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    }
    out_end_capture();
    std::string text = out_capture_text();
    if (tok_next() != end) report_fatal_at_line(MSG_SYNTAX_ERROR);
    emit_cond_end(kind, n, text);
    out_emit_token(g_tok_text, end);
    if (!g_const_mode) scan_condition_ternaries();
}

uint32_t cond_set_const_context(uint32_t mode) {
    uint32_t old = g_const_mode;
    g_const_mode = mode;
    return old;
}
