/* Round trip of the reader over the common C library headers. */
#include <assert.h>
#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

struct point { int x, y; };
typedef struct point point_t;

static const char *const names[] = {"zero", "one\ttab", "two\\back", "three\"quote", u8"vier \u00e9", "??!", ""};
static const wchar_t wide[] = L"wide" L"" L"\x41";
static const char long_line[] = "abc" "def" /* comment */ "ghi"; // line comment \
   continued comment

#define TWICE(x) ((x) * 2)

static int compare(const void *a, const void *b) {
    const point_t *p = a, *q = b;
    return (p->x > q->x) - (p->x < q->x) ?: (p->y > q->y) - (p->y < q->y);
}

static void *worker(void *arg) {
    atomic_int *counter = arg;
    for (int i = 0; i < 1000; ++i) atomic_fetch_add(counter, 1);
    return NULL;
}

int sum(int n, ...) {
    va_list ap;
    va_start(ap, n);
    int s = 0;
    while (n-- > 0) s += va_arg(ap, int);
    va_end(ap);
    return s;
}

int main(void) {
    point_t pts[] = {{3, 1}, {1, 2}, {1, 1}, [3] = {.x = 0x1F, .y = 0b101}};
    qsort(pts, sizeof pts / sizeof *pts, sizeof *pts, compare);
    double d = 1.5e-3 + .25 + 0x1.8p+1 + 1e10f + 017 + 'a' + L'b' + u'c' + U'd' + '\'' + '\\';
    unsigned long long big = 18446744073709551615ULL;
    atomic_int counter = 0;
    pthread_t t;
    pthread_create(&t, NULL, worker, &counter);
    pthread_join(t, NULL);
    char buf[64];
    snprintf(buf, sizeof buf, "%s|%d|%.3f|%llu", names[5], TWICE(sum(3, 1, 2, 3)), sqrt(d), big >> 60);
    int a = 5, b = 3;
    a <<= 1; b >>= 1; a %= 7; b ^= a; a |= b; b &= ~a; a = a <= b || a >= b && !(a != b);
    switch (a) { case 0 ... 3: puts("low"); break; default: puts("high"); }
    printf("%s %d %d %zu %lc\n", buf, atomic_load(&counter), a, strlen(long_line), (wint_t)wide[4]);
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i) printf("[%s]", names[i]);
    puts("");
    { }
    return errno == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
