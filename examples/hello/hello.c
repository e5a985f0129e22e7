/*
 * Prints how many arguments were given and their class: -1 below zero, 0 for zero, 1 above zero.
 */
#include <stdio.h>

static int classify(int n) {
    if (n < 0) return -1;
    if (n == 0) return 0;
    return 1;
}

int main(int argc, char** argv) {
    (void)argv;
    printf("hello: %d argument(s), class %d\n", argc - 1, classify(argc - 1));
    return 0;
}
