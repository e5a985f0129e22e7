// The lexer: reads the preprocessed file and hands out one token at a time,
// with directive lines and line markers as tokens of their own. Newlines and
// line splices that it passes over are echoed to the output, so every input
// line keeps its place in the instrumented file.
#pragma once

#include <cstdint>
#include <string>

#include "preerror.h"
#include "tokens.h"

// The per-file reset of the lexer: the input closed, nothing pending from
// the last file. (The current file and line are the token stream's.)
void lex_reset_for_file();
// 21, or 22 with the message arguments set (path, system reason).
MessageCode lex_open_file(const std::string& path);
// The next token's code; its text is left in `text`, its line in
// g_cur_line, whether it is glued to the next (lex_token_glued) in
// g_tok_glued.
TokenCode lex_get_token(std::string& text);
// Whether the token just returned is glued to the next: it ends where a
// compiler's longest match goes on (":" of ":::", "=>" of "=>>", "7a" of
// "7a.", "0" of "0é", "\xDFR" of "\xDFR\"\"": a stray byte, then R""),
// or follows such a token in a run of characters with no blank, comment or
// line end between them, where the compiler's tokens and the lexer's may
// stay out of step ("=>=====" reads "=", ">=", "==", "==" to a compiler).
// Written with no blank between it and the next token, the run reads to a
// compiler as the input does. (The flag stays set from the token that ends
// where a compiler goes on to the end of the run.)
extern bool g_lex_glued;
inline bool lex_token_glued() { return g_lex_glued; }
// The next raw character for copying inline assembler; 0 at the end of input.
int lex_get_raw_char();
// Gives the character that lex_get_raw_char just returned back to the
// reader: the next token begins with it.
void lex_unget_raw_char();
// Whether the directive line just returned goes on in the next one (a
// splice at its end, as the dialect counts one, or a piece of a longer line).
bool lex_directive_continues();
// Whether the input has ended (or a syntax error closed it): tells the end
// from a zero byte in the text, which lex_get_raw_char also gives as 0.
bool lex_input_closed();
// The first character after the last token that is not a blank, within the
// current input line ('\n' or 0 at its end and at the end of input).
int lex_peek_nonblank_char();
// 1 when the character after the last token is a blank or begins a comment.
int lex_is_followed_by_blank();
// One more input line passed: the reader's line goes up by 1 (it stays at
// its largest value).
void lex_count_newline();
// The line of the character under the reader: the line of the last token
// read, or a later one when newlines or splices were passed after it.
uint32_t lex_line();
// Closes the input (a syntax error stops reading); every later read is the end.
void lex_close_input();
