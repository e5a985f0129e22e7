// The statement instrumenter of function bodies.
#include "preanal.h"

uint32_t g_block_level = 0;
BodyState g_body;

void anal_reset_for_file() { g_block_level = 0; }
