/* Loop pragmas that a macro writes with _Pragma inside a statement
   expression ("GCC unroll" and "omp simd" before the loop they govern):
   wherever the expression stands, each pragma must stay right before its
   loop (before the statement that holds the expression, a compiler takes
   it for a pragma that no loop follows). */
#include <stdio.h>

#define SUM_TO(n) __extension__({                    \
    int sum_ = 0, i_;                                \
    _Pragma("GCC unroll 4")                          \
    for (i_ = 0; i_ < (n); i_++)                     \
        sum_ += i_;                                  \
    sum_; })

#define SIMD_SUM(v, n) __extension__({               \
    int total_ = 0, j_;                              \
    _Pragma("omp simd reduction(+:total_)")          \
    for (j_ = 0; j_ < (n); j_++)                     \
        total_ += (v)[j_];                           \
    total_; })

static int values[8] = {3, 1, 4, 1, 5, 9, 2, 6};

static int tested(int n) {
    int r = 0;
    if (SUM_TO(n) > 5)
        r = 1;
    while (r < 4 && SIMD_SUM(values, n) > r * 4)
        r++;
    return r;
}

static int assigned(int n) {
    int r = n > 1 && SUM_TO(n) > 2 && SIMD_SUM(values, n) < 20;
    return r + (SUM_TO(n) > 3 ? 10 : 20);
}

int main(void) {
    int n;
    for (n = 0; n < 8; n++)
        printf("%d %d %d\n", tested(n), assigned(n), SIMD_SUM(values, n));
    return 0;
}
