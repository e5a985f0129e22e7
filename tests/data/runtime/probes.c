/* Every probe that zub writes into C, in a program that gcc and clang build
   without a word from C89 to C23 under strict warnings. The lines follow
   the rules of the count comparison with gcov (tests/support/coverage.h):
   each function starts on a line of its own, each decision stands on a
   line of its own with its controlled statement alone on the next line, a
   decision of several conditions writes each condition as C(position,
   expression), which traces its value, and each case label stands with its
   first statement on its line. */
#include <stdio.h>

static int trace_condition(int line, int position, int value) {
    printf("C %d %d %d\n", line, position, value != 0);
    return value != 0;
}
#define C(position, e) trace_condition(__LINE__, position, (e))

static int total;

static void add(int v) {
    total += v;
}

static int chain(int v) {
    int r;
    if (v < 0)
        r = -1;
    else if (C(0, v > 10) && C(1, v < 20))
        r = 15;
    else if (!(C(0, v == 3) || C(1, v == 5)) && C(2, v != 9))
        r = 1;
    else
        r = 2;
    return v > 4 ? r : -r;
}

static int cases(int v) {
    int r = 0;
    switch (v) {
    case 1: r += 1;
        __attribute__((fallthrough));
    case 2: r += 2;
        break;
    case 3: r += 3;
        break;
    }
    switch (v % 3) {
    case 0: r *= 2;
        break;
    default: r += 1;
        break;
    }
    return r;
}

static int loops(int n) {
    int s = 0;
    int i = 0;
    int k;
    int g = 0;
    while (i < n)
        s += i++;
    do {
        s++;
    } while (C(0, s < 20) && C(1, s % 7 != 0));
    for (k = 0; k < n; k++)
        s += k;
    for (k = 0;; k++) {
        if (k == 3)
            break;
        if (k == 1)
            continue;
        s += k;
    }
again:
    g++;
    if (g < 3)
        goto again;
    return s + g;
}

static int endless(int n) {
    for (;;) {
        if (n > 5)
            return n;
        n += 2;
    }
}

static int both(int a, int b) {
    int r = C(0, a > 0) && C(1, b > 0);
    return r;
}

int main(void) {
    int v;
#pragma ZUB append
#pragma ZUB count main
    for (v = -2; v < 25; v++)
        add(chain(v) + cases(v));
    add(loops(0) + loops(4) + endless(1) + both(1, 1) + both(0, 1));
    printf("total %d\n", total);
#pragma ZUB testcase end
#pragma ZUB init
#pragma ZUB quit
    return 0;
}
