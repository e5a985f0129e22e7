/* Case labels that only other labels part: on one line, on several lines,
   a case with the default, a user label between two cases. Nothing falls
   through a statement, so no compiler warns; zub's probes between the
   labels must not read as a fall-through either. */
#include <stdio.h>

static int kind(int x, int jump) {
    int k = 0;
    if (jump)
        goto again;
    switch (x) {
    case 1: case 2: k = 12; break;
    case 3:
    case 4:
    case 5:
        k = 345;
        break;
    case 6:
    again:
    case 7:
        k += 67;
        break;
    case 8:
    default:
        k = -1;
    }
    return k;
}

int main(void) {
    int x;
    for (x = 0; x < 10; x++)
        printf("%d:%d ", x, kind(x, 0));
    printf("jump:%d\n", kind(0, 1));
    return 0;
}
