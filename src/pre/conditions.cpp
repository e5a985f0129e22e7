// Conditions of if, while and for. Placeholder until they exist: the
// keyword is echoed and the header is read by the body loop.
#include "conditions.h"

#include "output.h"
#include "token_stream.h"

bool stmt_instrument_if(uint32_t) {
    out_emit_token(g_tok_text, KW_IF);
    return false;
}
void stmt_instrument_while() { out_emit_token(g_tok_text, KW_WHILE); }
void stmt_instrument_for() { out_emit_token(g_tok_text, KW_FOR); }
