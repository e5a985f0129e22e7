/* Variables that a decision of several conditions sets: used only where
   the decision is true, so never uninitialized there. */
#include <stdio.h>
#include <stdlib.h>

static int source(int *p) { return (*p)--; }

int main(int argc, char **argv) {
    int n = argc + 3, r, k;
    while ((r = source(&n)) > 0 && r != 7)
        if (r == 2) break;
    if (argc > 1 && (k = atoi(argv[1])) > 0) printf("%d\n", k);
    if (argc > 0 && (k = argc * 2) > 1) printf("%d\n", k);
    printf("%d\n", r);
    return 0;
}
