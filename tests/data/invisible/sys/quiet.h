/* A header found with -isystem: the compilers say nothing of its code. */
static int quiet_twice(int value, int unused) {
    int spare;
    return value * 2;
}
