/* The compiler's own fall-through annotation stands right before its label
   in the source; it must stay there in the instrumented file, where a probe
   between would make it misplaced. */
#include <stdio.h>

static int steps(int x) {
    int n = 0;
    switch (x) {
    case 0:
        n++;
        __attribute__((fallthrough));
    case 1:
        n += 2;
        __attribute__((fallthrough));
    default:
        n += 4;
    }
    return n;
}

int main(void) {
    printf("%d %d %d\n", steps(0), steps(1), steps(2));
    return 0;
}
