/* Loops whose condition is a constant: the compiler must still see it, or
   it warns that the end of a function is reached, that a noreturn function
   returns, that a variable may be used uninitialized, or that a case falls
   through. */
#include <stdio.h>
#include <stdlib.h>

static int first_above(int x) {
    for (;;) {
        if (x > 9) return x;
        ++x;
    }
}

static int count_up(int x) {
    while (1) {
        if (x > 19) return x;
        x += 3;
    }
}

static int count_down(int x) {
    do {
        if (x < 0) return x;
        x -= 4;
    } while (1);
}

static int first_set(int n) {
    int found;
    for (;;) {
        if (n % 7 == 0) {
            found = n;
            break;
        }
        ++n;
    }
    return found;
}

static int decided(int x) {
    if (1) return x * 2;
}

static int steps(int x) {
    int total = 0;
    do {
        if (x > 3) continue;
        total += x;
    } while (0);
    do {
        if (++x > 6) break;
        if (x % 2) continue;
        total += x;
    } while (1);
    while (0) total = -1;
    if (0) total = -2;
    return total;
}

static int after_case(int kind) {
    int r = 0;
    switch (kind) {
    case 0:
        for (;;) {
            if (++r > 4) return r;
        }
    case 1:
        r = 10;
        break;
    default:
        r = 20;
        break;
    }
    return r;
}

__attribute__((noreturn)) static void leave(int status) {
    for (;;) {
        if (status >= 0) exit(status);
        ++status;
    }
}

int main(void) {
    printf("%d %d %d %d %d\n", first_above(3), count_up(2), count_down(10), first_set(15), decided(4));
    printf("%d %d %d %d\n", steps(1), steps(5), after_case(0), after_case(1) + after_case(2));
    fflush(stdout);
    leave(-2);
}
