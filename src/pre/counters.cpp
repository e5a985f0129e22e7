// The counters of a source file and the suppression depth.
#include "counters.h"

#include "preerror.h"

namespace {

// The largest int32_t value, so every index handed out fits the signed return type.
constexpr uint32_t k_limit = 0x7FFFFFFFu;

uint32_t g_count_f = 0;
uint32_t g_count_j = 0;
uint32_t g_count_tf = 0;
uint32_t g_count_c = 0;

// Returns the count before the increment, so indices start at 0. When count + 1 reaches the limit,
// message 29 is reported; the largest index handed out is therefore 0x7FFFFFFD.
int32_t hand_out(uint32_t& count, const char* what) {
    if (count + 1 == k_limit) report_fatal(MSG_COUNTER_LIMIT, what, "");
    return static_cast<int32_t>(count++);
}

}  // namespace

int32_t ctr_new_function() { return hand_out(g_count_f, "(function counters)"); }
int32_t ctr_new_jump() { return hand_out(g_count_j, "(jump counters)"); }
int32_t ctr_new_decision() { return hand_out(g_count_tf, "(decision counters)"); }

void ctr_add_conditions(uint32_t n) {
    // Reports when g_count_c + n + 1 would pass the limit. For example, with g_count_c = 10 and n
    // = 0x7FFFFFF5, n + 1 is greater than k_limit - 10. The second test catches n = 0xFFFFFFFF,
    // whose n + 1 wraps to 0.
    if (n + 1u > k_limit - g_count_c || n + 1u == 0) report_fatal(MSG_COUNTER_LIMIT, "(condition counters)", "");
    g_count_c += n;
}

uint32_t ctr_get_count_f() { return g_count_f; }
uint32_t ctr_get_count_j() { return g_count_j; }
uint32_t ctr_get_count_tf() { return g_count_tf; }
uint32_t ctr_get_count_c() { return g_count_c; }

void ctr_reset() { g_count_f = g_count_j = g_count_tf = g_count_c = 0; }

// -1 before the first index is handed out.
int32_t ctr_get_current_function() { return static_cast<int32_t>(g_count_f) - 1; }
int32_t ctr_get_current_jump() { return static_cast<int32_t>(g_count_j) - 1; }

namespace {
int32_t g_skip_regions = 0;  // open skip regions
int32_t g_skip_raises = 0;   // bodies and classes being copied without probes
}  // namespace

// Compares the sum before the increment, so only the outermost region returns true; the count
// grows in every case.
bool skip_depth_enter() { return g_skip_regions++ + g_skip_raises == 0; }

bool skip_depth_leave() {
    // Only the regions count changes here; the raises count is left alone.
    if (g_skip_regions == 0) return false;
    --g_skip_regions;
    return true;
}

bool skip_depth_in_region() { return g_skip_regions > 0; }

void skip_depth_raise() { ++g_skip_raises; }

void skip_depth_lower() {
    if (g_skip_raises > 0) --g_skip_raises;
}

bool skip_depth_is_active() { return g_skip_regions + g_skip_raises > 0; }

int32_t skip_depth_set(int32_t value) {
    int32_t old = g_skip_raises;
    // A negative value is stored as 0.
    g_skip_raises = value > 0 ? value : 0;
    return old;
}

void skip_depth_reset() { g_skip_regions = g_skip_raises = 0; }

// Saves both counts so skip_depth_restore can put them back exactly.
SkipDepth skip_depth_clear() {
    SkipDepth saved{g_skip_regions, g_skip_raises};
    g_skip_regions = g_skip_raises = 0;
    return saved;
}

void skip_depth_restore(SkipDepth saved) {
    g_skip_regions = saved.regions;
    g_skip_raises = saved.raises;
}
