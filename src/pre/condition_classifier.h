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
