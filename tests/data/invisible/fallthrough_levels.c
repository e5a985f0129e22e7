/* Comments that gcc's levels of -Wimplicit-fallthrough judge apart: any
   comment counts at level 1, one that speaks of falling through at level 2
   (over several lines too), only the common spellings at level 3, fewer at
   4, none at 5. Built at each level without -Werror, both builds must warn
   of the same fall-throughs. */
#include <stdio.h>

static int walk(int x) {
    int n = 0;
    switch (x) {
    case 0:
        n += 1;
        /* nothing to see */
    case 1:
        n += 2;
        /*
         * and so we fall through
         */
    case 2:
        n += 4;
        /* fall through - see above */
    case 3:
        n += 8;
        /* FALLTHRU */
    case 4:
        n += 16;
        /* We fall
           through here. */
    case 5:
        n += 32;
        // lint -fallthrough
    case 6:
        n += 64;
    }
    return n;
}

int main(void) {
    int x;
    for (x = 0; x < 8; x++)
        printf("%d ", walk(x));
    printf("\n");
    return 0;
}
