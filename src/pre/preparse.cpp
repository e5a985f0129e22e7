// The parse driver. For now its body echoes the file: every token read
// through the token stream goes to the output as it is, and directive lines
// and line markers pass through on the way. The declaration parser takes the
// place of the loop below.
#include "preparse.h"

#include "lexer.h"
#include "output.h"
#include "token_stream.h"

SymbolEntry* g_cur_scope = nullptr;
uint8_t g_decl_template = 0;
uint8_t g_decl_friend = 0;
uint8_t g_decl_skip_body = 0;
uint8_t g_decl_skip_list = 0;
uint8_t g_const_context = 0;
uint32_t g_member_access = 0;
uint32_t g_objc_section = 0;

void decl_clear_flags() { g_decl_template = g_decl_friend = g_decl_skip_body = g_decl_skip_list = g_const_context = 0; }

MessageCode parse_preprocessed_file(const std::string& preprocessed_path, const std::string& source_name) {
    lex_reset_for_file(source_name);
    // The counters and the suppression depth are reset here (ctr_reset,
    // skip_depth_reset) once their module exists.
    MessageCode opened = lex_open_file(preprocessed_path);
    if (opened != MSG_NO_ERROR) return opened;
    g_cur_scope = nullptr;
    for (;;) {
        TokenCode code = tok_next();
        if (code == TOK_EOF) break;
        if (code == TOK_LEX_ERROR) report_syntax_error("");
        if (code == TOK_PRAGMA_LINE)
            out_emit_directive_line(g_tok_text, false);
        else
            out_emit_token(g_tok_text, code);
    }
    out_end_line();
    return MSG_NO_ERROR;
}
