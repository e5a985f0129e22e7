// User-defined "&&" and "||". A decision is measured condition by condition
// by wrapping each operand in a probe that converts it to bool; where the
// translation unit declares an operator&& or operator|| (or imports a
// module, whose declarations the text does not show), an operand of class or
// enumeration type may select the user's operator, which the wrapping would
// bypass or break. zub sees no types: in such a unit a decision keeps its
// operands apart only when every operand is shown to be of built-in type by
// its tokens alone; any other is measured as one decision.
#pragma once

#include <string_view>
#include <vector>

#include "condition_tree.h"

// Whether the preprocessed text declares (or names) operator&&, operator||,
// operator and, operator or, or imports a module.
bool text_declares_logical_operator(std::string_view text);
// The per-file start of a C++ translation unit under multicondition coverage:
// its preprocessed text is read for the above before the reader starts, so
// that a declaration after a use (in a template, in a later member of a
// class) counts as well. Other files, languages and modes clear the flag.
void logical_operators_note_file(const std::string& preprocessed_path);
// The translation unit read last declares such an operator.
bool logical_operators_declared();
// The tokens of an elementary condition are an expression of built-in,
// non-enumeration type that no user-defined operator can take part in:
// literals without a user-defined suffix, sizeof, alignof, noexcept, casts
// to arithmetic types (the operand of a cast may be anything), and the
// built-in operators between them.
bool operand_is_builtin(const std::vector<CondPiece>& pieces);
