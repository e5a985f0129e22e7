/* Every place of C that must stay a constant expression, or whose operand
   is never evaluated, each with a conditional operator in it: no probe may
   go there (a probe makes a constant expression none, and changes what
   __builtin_constant_p answers). */
#include <stddef.h>
#include <stdio.h>

/* Picks 4 or 2 at compile time; PICK(1) gives 4, so big below is 4. */
#define PICK(c) ((c) ? 4 : 2)

_Static_assert(sizeof(int) > 1 ? 1 : 0, "file scope");
/* File-scope arrays are zero-filled, so file_table[0] adds 0 to the sum. */
static int file_table[sizeof(long) > 2 ? 3 : 1];
static const int file_value = sizeof(int) > 1 ? 7 : 8;

struct with_members {
    /* A bit-field width must be a constant; 5 bits hold the 1 that main stores. */
    int bits : sizeof(int) > 1 ? 5 : 3;
    char name[sizeof(int) > 1 ? 6 : 2];
};

static int constant_places(int v) {
    _Static_assert(sizeof(int) > 1 ? 1 : 0, "in a body");
    enum { small = sizeof(char) == 1 ? 1 : 0, big = PICK(1) };
    struct local {
        unsigned flag : sizeof(int) > 1 ? 3 : 1;
        int cells[PICK(sizeof(int) > 1)];
    } s = {0};
    int table[sizeof(int) > 1 ? 4 : 2] = {0};
    int first = v, second[sizeof(int) > 1 ? 2 : 1] = {0};
    /* The designator index must be a constant; it is 1 here, so the array has two elements and
       indexed[1] is 5. */
    int indexed[] = {[sizeof(int) > 1 ? 1 : 0] = 5};
    struct local designated = {.cells[sizeof(int) > 1 ? 2 : 0] = 6};
    static int counted = sizeof(int) > 1 ? 9 : 3;
    _Alignas(sizeof(int) > 1 ? 8 : 4) char aligned[8] = {0};
    char attributed[4] __attribute__((aligned(sizeof(int) > 1 ? 8 : 4))) = {0};
    /* The first operand must be a constant; it is 1, so chosen is 10. */
    int chosen = __builtin_choose_expr(sizeof(int) > 1 ? 1 : 0, 10, 20);
    /* The answer depends on whether the compiler can fold the operand. */
    int constant = __builtin_constant_p(v > 0 ? 1 : 2);
    int offset = (int)offsetof(struct local, cells[sizeof(int) > 1 ? 1 : 0]);
    int unevaluated = (int)sizeof(v > 0 ? v : 0) + (int)_Alignof(char[sizeof(int) > 1 ? 2 : 1]);
    __typeof__(v > 0 ? v : 0) typed = v > 0 ? v : -v;
    s.flag = v > 0 ? 1 : 0;
    if (__builtin_constant_p(v > 0 ? 1 : 2)) constant += 100;
    while (sizeof(v > 0 ? v : 0) < 2) ++constant;
    switch (v) {
    /* The label is the constant 1, so constant_places(1) sets table[0] to small + big, 1 + 4 = 5. */
    case sizeof(int) > 1 ? 1 : 0:
        table[0] = small + big;
        break;
    default:
        break;
    }
    return table[0] + second[0] + first + indexed[1] + designated.cells[2] + counted + (int)sizeof aligned + attributed[0] + chosen +
           constant + offset + unevaluated + typed + (int)s.flag + (int)sizeof s.cells + file_table[0] + file_value +
           __builtin_constant_p(v > 0 ? 1 : 2);
}

int main(void) {
    struct with_members m = {1, "x"};
    printf("%d %d %d\n", constant_places(1), constant_places(-2), m.bits);
    return 0;
}
