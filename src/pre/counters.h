// The counters of a source file: four arrays, F (functions), J (jumps),
// TF (decisions) and C (conditions), whose elements are numbered from 0 in
// the order they are handed out. The totals go into the symbol record's
// trailer and the instrumented file. Also the suppression depth: while it is
// above 0, no probe and no symbol record is made and statements are not
// counted.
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

// The suppression depth is the sum of two counts that never go below 0:
// the open skip regions ("#pragma ZUB skip", the "ZUB SKIP" string) and the
// raises of bodies and classes copied without probes. An end of a skip
// region closes a region and nothing else, so a stray one inside a copied
// body cannot switch later regions off.
//
// A skip region opens; true when the depth was 0 (the outermost region).
bool skip_depth_enter();
// A skip region closes; false (nothing changes) when none is open: the
// caller reports the mismatched end.
bool skip_depth_leave();
// A skip region is open.
bool skip_depth_in_region();
// A body or class copied without probes begins and ends.
void skip_depth_raise();
void skip_depth_lower();
bool skip_depth_is_active();
// Sets the raise count (an Objective-C method outside @implementation sets
// it to 1 around its body); returns the old one, to be set back afterwards.
int32_t skip_depth_set(int32_t value);
// Both counts back to 0 (the per-file start).
void skip_depth_reset();

// The whole depth, cleared and put back around an end probe that a
// construct owes because its start probe was placed: a skip region that
// opened inside the construct must not leave the start without its end.
struct SkipDepth {
    int32_t regions = 0;
    int32_t raises = 0;
};
SkipDepth skip_depth_clear();
void skip_depth_restore(SkipDepth saved);
