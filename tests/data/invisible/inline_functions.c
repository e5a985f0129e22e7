/* Inline definitions with external linkage may name no identifier of
   internal linkage, such as a probe's counters; static inline ones may. */
#include <stdio.h>

inline int twice(int x) { return x > 0 ? 2 * x : 0; }
__inline__ int thrice(int x) {
    if (x > 0) return 3 * x;
    return 0;
}
inline __attribute__((always_inline)) int half(int x) { return x > 1 ? x / 2 : x; }
extern inline int quarter(int x);
inline int quarter(int x) { return x > 3 ? x / 4 : 0; }
static inline int square(int x) { return x > 0 ? x * x : -x * x; }
inline static int cube(int x) { return x > 0 ? x * x * x : 0; }

extern int twice(int x);
extern int thrice(int x);
extern int half(int x);

int main(void) {
    int i, sum = 0;
    for (i = -2; i < 5; ++i) sum += twice(i) + thrice(i) + half(i) + quarter(i) + square(i) + cube(i);
    printf("%d\n", sum);
    return 0;
}
