// The condition classifier: whether the condition that begins with the next
// token is constant (or empty), a declaration, or ordinary. It looks ahead
// through the token stream and leaves the stream as it was.
#pragma once

#include <cstdint>

enum ConditionClass : uint32_t {
    COND_CONSTANT = 0,     // constant or empty
    COND_DECLARATION = 1,  // declares a variable
    COND_ORDINARY = 2,
};

// Called while the next token is the condition's "(" (for a for: the ";"
// that ends the initialisation).
ConditionClass classify_condition();

// Token classes that the condition pieces share: the words that name a
// built-in type (char, double, float, int, long, short, signed, unsigned,
// void, bool, typename, wchar_t, char16_t, char32_t, the sized integers),
// and the literals (strings, numbers, characters, true, false).
bool is_builtin_type_word(uint32_t code);
bool is_literal_code(uint32_t code);
