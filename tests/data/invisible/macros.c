/* Built with -Wunused-macros: the program's own macros are all used, so
   the compiler has nothing to say (and nothing of zub's to report). */
#include <stdio.h>

#define SCALE 3
#define TWICE(x) ((x) * 2)

int main(void) {
    int i, sum = 0;
    for (i = 0; i < 4; ++i)
        sum += i > 1 ? TWICE(i) : SCALE;
    printf("sum=%d\n", sum);
    return 0;
}
