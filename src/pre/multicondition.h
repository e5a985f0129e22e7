// Decision analysis: a decision's condition is echoed with its decision
// probes; under multicondition coverage it is read into a tree of
// conditions joined by and, or and not, and echoed with its evaluation
// rows' probes (ZUB_M_START, ZUB_M_IND, ZUB_M_END), their records and one
// condition counter per row. A decision of more than 500 rows falls back
// to a single condition (message 28).
#pragma once

#include <cstdint>

// kind REC_DECISION_IF to REC_DECISION_DO (if, else if, while, for,
// do-while) or REC_MC_EXPR (an assignment). For all but the for the "(" is
// echoed and the ")" ends the condition (read and echoed here); for
// REC_DECISION_FOR the first ";" of the for header is echoed and the
// condition runs to the second (read and echoed here); for REC_MC_EXPR the "="
// is echoed and the ending token is left for the body loop.
void cond_analyse_decision(uint32_t kind);
// Sets the const mode (g_anal.const_decision: an assignment in a const
// statement, its right side echoed without probes); returns the previous one.
uint32_t cond_set_const_context(uint32_t mode);
// The decision under multicondition coverage (cond_analyse_decision's step
// between marking the condition's start and scanning it for "?").
void cond_instrument_multicondition(uint32_t kind);
