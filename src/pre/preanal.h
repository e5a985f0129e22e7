// The statement instrumenter of function bodies.
#pragma once

#include <cstdint>

// The block nesting level in the current function body (0 at the function
// head): the fifth field of every symbol record.
extern uint32_t g_block_level;
