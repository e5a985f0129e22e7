// The counters of a source file: four arrays, F (functions), J (jumps),
// TF (decisions) and C (conditions), whose elements are numbered from 0 in
// the order they are handed out. The totals go into the symbol record's
// trailer and the instrumented file.
#pragma once

#include <cstdint>

enum CounterKind : uint32_t {
    CTR_F = 0,
    CTR_J = 1,
    CTR_TF = 2,
    CTR_C = 3,
};

// A new index of an array; reaching the limit is message 29, fatal.
int32_t ctr_new_function();
int32_t ctr_new_jump();
int32_t ctr_new_decision();
// n more condition counters; read ctr_get_count_c() first for the first index.
void ctr_add_conditions(uint32_t n);

uint32_t ctr_get_count_f();
uint32_t ctr_get_count_j();
uint32_t ctr_get_count_tf();
uint32_t ctr_get_count_c();

// The index of the function being instrumented (F count - 1) and the jump
// index handed out last (J count - 1).
int32_t ctr_get_current_function();
int32_t ctr_get_current_jump();

// All four counts back to 0 (the per-file start).
void ctr_reset();

// The suppression depth: while it is above 0 no probe and no record is
// written and statements are not counted.
bool skip_depth_enter();  // true when the depth was 0
void skip_depth_leave();
bool skip_depth_is_active();
int32_t skip_depth_set(int32_t value);  // the old depth
void skip_depth_reset();
