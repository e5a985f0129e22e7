// Qualified names and template arguments: outside C the token stream turns a
// word into a keyword, a type name or an identifier, and joins a following
// "::" and name, a template argument list after a template name, a
// destructor name, "A::operator" and "A::*" into the same token.
#pragma once

#include <string>
#include <string_view>

#include "name_table.h"
#include "tokens.h"

extern SymbolEntry* g_last_symbol;       // entry of the last name read (its last known component)
extern SymbolEntry* g_qualifier_symbol;  // scope in which that last component was found
extern std::string g_qualifier_text;     // token read ahead after the last "::", "->" or "."
extern SymbolEntry* g_lookahead_scope;   // inside template argument lists: the last identifier's entry

// The per-file reset: no last entry, qualifier or look-ahead scope.
void qual_reset_for_file();

// Resolves and joins the name that starts in the current text (a word from
// the lexer, or a "::name" from the global-name step); returns its code.
TokenCode tok_join_qualified_name(TokenCode code);
// The current text is "::" outside C: joins the following name, or returns
// a keyword ("::new") or TOK_SCOPE.
TokenCode qual_global_name_step();
// Appends a following "<" ... ">" to the current text.
void tok_collect_template_args();
// Lexes one token into a slot, with the template-name flag of its word.
void tok_read_lookahead(int slot);
// Appends to the current text; message 33 past JOINED_TEXT_MAX characters.
void tok_append_text(std::string_view text);
