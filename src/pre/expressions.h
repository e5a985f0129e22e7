// Expressions inside an instrumented body: conditional operators, casts,
// assignments, and nested function bodies (lambdas, blocks).
#pragma once

#include <cstdint>

// One step of the body loop for an expression token (the current code, not
// yet echoed). True when the step ends at a statement start.
bool stmt_handle_expression_token(uint32_t code);
// Echoes an expression until, at parenthesis depth 0, the next token is
// `term` or `alt` (TOK_NONE for none); returns that code, not consumed.
uint32_t stmt_scan_expression(uint32_t term, uint32_t alt);
// The current token is a "?" not yet echoed: the whole conditional expression.
void stmt_instrument_ternary();
// After a "]" was echoed: a lambda's parameters and trailing parts; true when "{" is next.
bool stmt_is_lambda_body_next();
