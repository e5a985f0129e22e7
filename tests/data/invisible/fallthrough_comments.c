/* Fall-through comments that gcc takes at its default level (-Wextra),
   in the places where it looks for them: on the line before the label, at
   the end of the statement's line, before a user label in front of the
   label, several labels on one line. The preprocessor drops them; the
   instrumented file must hold them again where gcc looks. */
#include <stdio.h>

static int walk(int x, int jump) {
    int n = 0;
    if (jump)
        goto again;
    switch (x) {
    case 0:
        n += 1;
        /* fall through */
    case 1:
        n += 2; /* FALLTHRU */
    case 2:
        n += 4;
        /* Falls through. */
    again:
    case 3:
        n += 8;  /* falls through */
    default:
        n += 16;
        break;
    case 4: n += 32; /* fall-thru */ case 5: n += 64; /* FALLTHROUGH */ case 6:
        n += 128;
    }
    return n;
}

int main(void) {
    int x;
    for (x = 0; x < 8; x++)
        printf("%d ", walk(x, 0));
    printf("%d\n", walk(0, 1));
    return 0;
}
