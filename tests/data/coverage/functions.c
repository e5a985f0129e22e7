/* Function coverage of C: each function counts exactly its calls.
   Every definition starts on a line of its own, marked "// F". */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct point {
    int x, y;
};

static int calls_seen;

static int square(int v) { return v * v; } // F

int add(int a, int b) // F
{
    calls_seen++;
    return a + b;
}

/* Recursion: fact(5) is six calls. */
unsigned long fact(unsigned n) { // F
    if (n == 0)
        return 1;
    return n * fact(n - 1);
}

static void move(struct point *p, int dx, int dy) { // F
    p->x += dx;
    p->y += dy;
}

/* No value returned, and an early return. */
static void clamp(int *v, int lo, int hi) { // F
    if (*v < lo) {
        *v = lo;
        return;
    }
    if (*v > hi)
        *v = hi;
}

static int sum_all(int n, ...) { // F
    va_list ap;
    int s = 0;
    va_start(ap, n);
    for (int i = 0; i < n; i++)
        s += va_arg(ap, int);
    va_end(ap);
    return s;
}

static int by_pointer(int (*f)(int), int v) { return f(v) + 1; } // F

int old_style(a, b) int a; int b; { return a - b; } // F

static int compare_ints(const void *a, const void *b) { // F
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

static inline int twice_inline(int v) { return 2 * v; } // F

static const char *name_of(int v) { // F
    switch (v) {
    case 0: return "zero";
    case 1: return "one";
    default: return "many";
    }
}

static int loop_forever_until(int limit) { // F
    int n = 0;
    for (;;) {
        if (++n >= limit)
            break;
    }
    return n;
}

static void noop(void) {} // F

int main(int argc, char **argv) { // F
    (void)argv;
    struct point p = {1, 2};
    int values[] = {5, 3, 9, 1, 7};
    int total = 0;
    for (int i = 0; i < 4; i++)
        total += add(i, square(i));
    total += (int)fact(5);
    move(&p, 3, 4);
    move(&p, -1, -1);
    int v = 50;
    clamp(&v, 0, 10);
    clamp(&v, 20, 30);
    clamp(&v, 0, 100);
    total += sum_all(3, 1, 2, 3) + sum_all(0);
    total += by_pointer(square, 3) + by_pointer(twice_inline, 4);
    total += old_style(9, 4);
    qsort(values, 5, sizeof values[0], compare_ints);
    total += (int)strlen(name_of(0)) + (int)strlen(name_of(1)) + (int)strlen(name_of(7));
    total += loop_forever_until(3);
    noop();
    noop();
    printf("total %d point %d,%d v %d first %d calls %d\n", total, p.x, p.y, v, values[0], calls_seen);
    if (argc > 5)
        return 2;
    if (total < 0)
        return 1;
    return 0;
}
