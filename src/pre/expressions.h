// Expressions inside an instrumented body: conditional operators, casts,
// assignments, and nested function bodies (lambdas, blocks).
#pragma once

#include <cstdint>
#include <string>

#include "tokens.h"

// One step of the body loop for an expression token (the current code, not
// yet echoed). True when the step ends at a statement start. Besides the
// expression codes it takes TOK_ATTR_OPEN: the attribute group is copied
// whole, and an attribute at a statement start leaves the loop there.
bool stmt_handle_expression_token(TokenCode code);
// Echoes an expression until, at parenthesis depth 0, the next token is
// `term` or `alt` (TOK_NONE for none); returns that code, not consumed. In a
// for header, a ")" at depth 0 ends it: echoed and returned. With
// `term_read` every token is read at once (no peek) and `term` is left the
// current token, read but not echoed, for the caller to echo (rd_echo).
TokenCode stmt_scan_expression(TokenCode term, TokenCode alt, bool term_read = false);
// The current token is a "?" not yet echoed: the whole conditional expression.
void stmt_instrument_ternary();
// After a "]" was echoed: a lambda's parameters and trailing parts; true when "{" is next.
bool stmt_is_lambda_body_next();

// --- Shared by the statement handlers -----------------------------------------

// Whether probes are switched off now (the suppression flag of a push).
bool stmt_suppressed();
// Control stack pushes at the current block level.
void stmt_push(TokenCode kind);
void stmt_push_ext(TokenCode kind, bool suppressed, uint32_t chain, bool decl_if);
