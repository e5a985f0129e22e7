/* Code of a header that -isystem names draws no warning, though it would
   draw several in the source itself (built with -isystem sys). */
#include <stdio.h>

#include <quiet.h>

int main(void) {
    int i, sum = 0;
    for (i = 0; i < 5; ++i)
        sum += i % 2 ? quiet_twice(i, 0) : i;
    printf("sum=%d\n", sum);
    return 0;
}
