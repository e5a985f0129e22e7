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
// for header, a ")" at depth 0 ends it: echoed and returned.
TokenCode stmt_scan_expression(TokenCode term, TokenCode alt);
// The current token is a "?" not yet echoed: the whole conditional expression.
void stmt_instrument_ternary();
// After a "]" was echoed: a lambda's parameters and trailing parts; true when "{" is next.
bool stmt_is_lambda_body_next();

// --- Verbs shared by the statement handlers ----------------------------------

// Echoes the current token with `code`.
void stmt_echo(TokenCode code);
// Reads the next token and echoes it (nothing at the end of input); its code.
TokenCode stmt_read_echo();
// The same, echoed with another code.
TokenCode stmt_read_echo_as(TokenCode code);
// Reads the next token, which must be `code` (message 26 otherwise), and echoes it.
void stmt_expect_echo(TokenCode code);
// When the next token is `code`, reads and echoes it; whether it did.
bool stmt_accept_echo(TokenCode code);
// After an opener was echoed: the group through its closer.
void stmt_copy_group_through(TokenCode open, TokenCode close);
// The code of the n-th token ahead (0: the next), queued, not consumed; its
// text into `text` when given. The current text stays.
TokenCode stmt_peek_at(uint32_t n, std::string* text = nullptr);
// A walk over the tokens ahead, one at a time from the next one, queueing
// them as it goes; the current text stays.
struct StmtLookahead {
    TokenNode* node = nullptr;
    TokenCode next(std::string* text = nullptr);
};
// Whether probes are switched off now (the suppression flag of a push).
bool stmt_suppressed();
// Control stack pushes at the current block level.
void stmt_push(TokenCode kind);
void stmt_push_ext(TokenCode kind, bool suppressed, uint32_t chain, bool decl_if);
