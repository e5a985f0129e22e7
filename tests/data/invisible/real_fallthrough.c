/* A fall-through that the source has, with no annotation, beside labels
   that only labels part: built with -Wimplicit-fallthrough and without
   -Werror, both builds warn of it alone, on the same line (gcc names the
   statement that falls through, clang the label it falls into). */
#include <stdio.h>

static int count(int x) {
    int n = 0;
    switch (x) {
    case 0: case 1:
        n++;
    case 2:
        n += 10;
        break;
    case 3:
    default:
        n = 7;
    }
    return n;
}

int main(void) {
    int x;
    for (x = 0; x < 5; x++)
        printf("%d ", count(x));
    printf("\n");
    return 0;
}
