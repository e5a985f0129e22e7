// Conditions of if, while and for: constant, declaration or ordinary
// decision instrumentation of each form.
#pragma once

#include <cstdint>

#include "preerror.h"

// kind REC_DECISION_IF or REC_DECISION_ELSE_IF; `if` is current and not echoed. Echoes through
// the condition's ")"; true when the declaration form was used.
bool stmt_instrument_if(uint32_t kind);
// `while` is current; echoes through ")" and pushes KW_WHILE.
void stmt_instrument_while();
// `for`/`foreach` is current; echoes through the header's ")" and pushes KW_FOR.
void stmt_instrument_for();
// A message with the current file, an empty text and the current line; fatal.
[[noreturn]] void report_fatal_at_line(MessageCode code);
