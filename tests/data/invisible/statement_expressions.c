/* GNU statement expressions: their "({" and "})" stay whole. */
#include <stdio.h>

/* x_ and y_ hold the two arguments, so each argument is evaluated only once. */
#define MAX(a, b) ({ int x_ = (a), y_ = (b); x_ > y_ ? x_ : y_; })

static int pick(int v) {
    int r = ({ int t = v * 2; t > 3 ? t : 3; });
    if (({ int t = v; t > 1; })) r++;
    if (v > 0 && ({ int t = v; t > 2; })) r++;
    r += MAX(v, 2);
    /* pick(1) adds 3, 0, 0, 2 and 1 into 6, and pick(5) adds 10, 1, 1, 5 and 1 into 18. */
    return r + ({ v > 0 ? 1 : 0; });
}

int main(int argc, char **argv) {
    (void)argv;
    printf("%d %d\n", pick(argc), pick(argc + 4));
    return 0;
}
