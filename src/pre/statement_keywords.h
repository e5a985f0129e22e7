// Statement keywords, labels and skip strings inside an instrumented body:
// else, do, switch, case and default, try and its handlers, jump statements,
// labels, local types, the "ZUB SKIP" strings and the other words that the
// body loop hands over.
#pragma once

#include <cstdint>

#include "tokens.h"

// One step of the body loop for a statement word (the current code, not
// yet echoed). True when the step ends at a statement start.
bool stmt_handle_statement_word(TokenCode code);
// kind REC_CASE or REC_DEFAULT; the keyword is current and not echoed.
void stmt_instrument_case_label(uint32_t kind);
// One jump statement from its keyword (current, not echoed) through its ";".
void stmt_instrument_jump(uint32_t kind);
// A struct, union or class inside a body, from its keyword (current, not echoed).
void stmt_copy_local_type();
