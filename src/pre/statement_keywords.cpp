// Statement keywords, labels and skip strings. Placeholder until the
// handlers exist: the word is echoed.
#include "statement_keywords.h"

#include "output.h"
#include "token_stream.h"

bool stmt_handle_statement_word(uint32_t code) {
    out_emit_token(g_tok_text, code);
    return false;
}
