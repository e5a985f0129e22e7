// Ternary and multicondition probes. A conditional expression's condition
// is found by walking back over the output list from its "?" and gets
// ZUB_COND_OPER_START/END around it; the multicondition probes mark the
// elementary conditions of a decision.
#pragma once

#include <cstdint>
#include <string_view>

#include "tokens.h"

// Instruments the "?" whose condition ends at the fragment `end` (none: the
// end of the list).
void emit_ternary(TokenNode* end = nullptr);
// Remembers the last fragment as the start of the condition being echoed.
void mark_condition_start();
// Instruments every "?" of the condition echoed since mark_condition_start.
void scan_condition_ternaries();
// The fragment after which the condition that ends at `end` (none: the end
// of the list) starts, or none.
TokenNode* find_ternary_condition_start(bool* single_literal, TokenNode* end = nullptr);
TokenNode* skip_back_to_open_bracket(uint32_t open, uint32_t close, TokenNode* node);
// A "}" that closes a braced initializer (T{...}, T<A>{...}, int{...}) or a
// compound literal's list ((T){...}): the fragment before its "{", where a
// condition may go on; none for the "}" of a block.
TokenNode* before_initializer(TokenNode* close);
// A word whose parenthesized operand gets no ternary probe: the operand must
// stay a constant expression (static_assert, _Alignas, the first argument of
// __builtin_choose_expr, __builtin_constant_p, which a probe would answer
// differently), or it is never evaluated (sizeof, decltype, typeof, noexcept,
// alignof), where a probe would never count.
bool operand_kept_constant(uint32_t code, std::string_view text);
// The "[" fragment `open` follows a name that a "," of a declaration
// introduces (int n = 0, a[N ? 4 : 2];): an array declarator, whose bound
// stays constant.
bool opens_array_declarator(const TokenNode* open);
// The per-file start: no line of the source has had warning 36.
void ternary_reset();

void emit_m_start();
void emit_m_ind_start();
void emit_m_ind_end(uint32_t k);
void emit_m_end(uint32_t kind, uint32_t base, std::string_view text);
