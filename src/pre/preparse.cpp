// The parse driver. For now its body echoes the file: every token read
// through the token stream goes to the output as it is, and directive lines
// and line markers pass through on the way. The declaration parser takes the
// place of the loop below.
#include "preparse.h"

#include "counters.h"
#include "lexer.h"
#include "multicondition.h"
#include "output.h"
#include "pragma_lines.h"
#include "preanal.h"
#include "qualified_names.h"
#include "statement_probes.h"
#include "ternary_probes.h"
#include "token_skip.h"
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

void parse_reset_for_file(const std::string& source_name) {
    // The name table first: the qualified names keep entries of it.
    sym_clear_table();
    qual_reset_for_file();
    tok_reset_for_file(source_name);
    lex_reset_for_file();
    skip_reset_for_file();
    ctr_reset();
    skip_depth_reset();
    // The parse driver's own state: file scope, no declaration in progress.
    g_cur_scope = nullptr;
    decl_clear_flags();
    g_member_access = 0;
    g_objc_section = 0;
    ternary_reset();
    cond_reset_for_file();
    pragma_reset_for_file();
    anal_reset_for_file();
    stmt_reset_for_file();
}

MessageCode parse_preprocessed_file(const std::string& preprocessed_path, const std::string& source_name) {
    parse_reset_for_file(source_name);
    MessageCode opened = lex_open_file(preprocessed_path);
    if (opened != MSG_NO_ERROR) return opened;
    while (tok_next_echo() != TOK_EOF) {}
    out_end_line();
    return MSG_NO_ERROR;
}
