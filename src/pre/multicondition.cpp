// Decision analysis. Placeholder until it exists: the condition is echoed
// through the token that ends it.
#include "multicondition.h"

#include "output.h"
#include "token_skip.h"
#include "token_stream.h"

void cond_analyse_decision(uint32_t kind) {
    if (kind == 85) {
        tok_skip_until_either(TOK_SEMICOLON, TOK_COMMA);
        return;
    }
    TokenCode end = kind == 23 ? TOK_SEMICOLON : TOK_RPAREN;
    tok_skip_until_nested(end, SKIP_GROUP_PARENS | SKIP_GROUP_BRACKETS | SKIP_GROUP_BRACES);
    TokenCode code = tok_next();
    if (code != TOK_EOF) out_emit_token(g_tok_text, code);
}

uint32_t cond_set_const_context(uint32_t mode) {
    static uint32_t g_mode = 0;
    uint32_t old = g_mode;
    g_mode = mode;
    return old;
}
