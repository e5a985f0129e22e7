/* A plain program that every compiler builds without a word under the
   strictest warnings: functions, decisions, loops, a switch, conditions. */
#include <stdio.h>

static int classify(int x) {
    int kind = 0;
    if (x < 0 && x > -10)
        kind = 1;
    else if (x == 0 || x == 100)
        kind = 2;
    switch (x % 3) {
    case 0:
        kind += 10;
        break;
    case 1:
        kind += 20;
        break;
    default:
        break;
    }
    return kind > 5 ? kind : -kind;
}

int main(void) {
    int i, sum = 0;
    for (i = -12; i < 110; i += 7)
        sum += classify(i);
    while (sum > 1000)
        sum /= 2;
    printf("sum=%d\n", sum);
    return 0;
}
