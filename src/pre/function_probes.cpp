// Function probes. Placeholder until the probes exist: every body is copied
// unchanged.
#include "function_probes.h"

#include "output.h"
#include "token_stream.h"

bool g_in_function_body = false;
bool g_embedded_function = false;
TokenNode* g_body_start = nullptr;
bool g_has_multicondition = false;
uint32_t g_body_pragma_count = 0;
uint32_t g_abnormal_case_count = 0;

void instrument_function(SymbolEntry*, uint32_t) { pass_function_body(); }

void pass_function_body() {
    int depth = 1;
    while (depth > 0) {
        TokenCode code = tok_next();
        if (code == TOK_EOF) return;
        if (code == TOK_LEX_ERROR) report_syntax_error("");
        if (code == TOK_LBRACE) ++depth;
        if (code == TOK_RBRACE) --depth;
        out_emit_token(g_tok_text, code);
    }
}
