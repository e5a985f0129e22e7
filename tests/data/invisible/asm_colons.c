/* The clobbers of an assembler statement after two empty operand lists:
   ":::" reads "::" and ":" to a compiler and goes out as it came, with a
   blank after it or none. */
#include <stdio.h>

static int bump(int v) {
    __asm__ volatile("" ::: "memory");
    __asm__ volatile("":::"memory");
    if (v > 1)
        return v + 1;
    return v;
}

int main(int argc, char **argv) {
    (void)argv;
    printf("%d\n", bump(argc + 1));
    return 0;
}
