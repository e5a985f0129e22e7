// Ternary and multicondition probes. Placeholder until they exist.
#include "ternary_probes.h"

void emit_ternary() {}
void mark_condition_start() {}
void scan_condition_ternaries() {}
void ternary_reset() {}
