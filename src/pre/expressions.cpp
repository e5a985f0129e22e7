// Expressions in statements. Placeholder until the handlers exist: the
// token is echoed.
#include "expressions.h"

#include "output.h"
#include "token_stream.h"

bool stmt_handle_expression_token(uint32_t code) {
    out_emit_token(g_tok_text, code);
    return false;
}
