// The parse driver and the declaration dispatcher: the entry of the
// instrumenter for one preprocessed file and the top of its recursive
// descent. Every operation receives the code of the current token (already
// read and echoed), consumes what it handles and returns the code that is
// current when it stops.
#pragma once

#include <cstdint>
#include <string>

#include "analyser_state.h"
#include "name_table.h"
#include "preerror.h"
#include "tokens.h"

// Clears the five declaration flags.
void decl_clear_flags();

// The per-file start: every module of the reader and the analyser drops
// what the last file left, in a fixed order (see the definition); the
// current file becomes `source_name`, the current line 1. The output is
// begun before (out_begin_file), the input opened after (lex_open_file).
void parse_reset_for_file(const std::string& source_name);

// Reads the preprocessed file and writes it into the instrumented output,
// which out_begin_file() has begun. 21 on success; 22 when the file cannot
// be opened (message arguments set). A lexical error stops the program.
MessageCode parse_preprocessed_file(const std::string& preprocessed_path, const std::string& source_name);
// 0 when the file was read to its end; 1 on a lexical-error code at the top.
int parse_translation_unit();
// A declaration list from its first token (consumed): TOK_EOF or TOK_RBRACE (consumed).
TokenCode decl_parse_declarations(TokenCode code);
// Class-head and typedef specifiers; the first other code (consumed).
TokenCode decl_skip_prefix_specifiers();
// Modifiers after declarator names and parameter lists; the first other code.
TokenCode decl_skip_modifiers(TokenCode code);
// After "<": echoes a template parameter or argument list and reads the
// token that closes it (">", or ">>" that closes two lists); its code.
TokenCode decl_skip_template_arguments();
// The word requires (outside C) as the current token.
bool decl_at_requires(TokenCode code);
// After requires: the constraint (C<T> && (x || y), requires { ... }); the
// first code after it.
TokenCode decl_skip_requires_clause();

// --- The code before ----------------------------------------------------------

// The code read before the current one (TOK_NONE at the start of a file).
TokenCode decl_code_before();
// A body was read by the function probes: its "}" is the code read last.
void decl_note_body_read();
