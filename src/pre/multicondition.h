// Decision analysis: a decision's condition is read into tokens, parsed into
// a tree of conditions joined by and, or and not, and echoed with its
// decision probes; under multicondition coverage with its evaluation rows,
// condition probes and row records.
#pragma once

#include <cstdint>

// kind 20-24 (if, else if, while, for, do-while) or 85 (an assignment).
// For 20-22 and 24 the "(" is echoed and the ")" ends the condition (read
// and echoed here); for 23 the first ";" of the for header is echoed and
// the condition runs to the second (read and echoed here); for 85 the "="
// is echoed and the ending token is left for the body loop.
void cond_analyse_decision(uint32_t kind);
// Sets the const mode; returns the previous one.
uint32_t cond_set_const_context(uint32_t mode);
