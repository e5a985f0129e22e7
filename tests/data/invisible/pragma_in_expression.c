/* A macro that quiets one deprecated call with _Pragma("GCC diagnostic ...")
   inside a statement expression: gcc -E and clang -E write each pragma on a
   line of its own in the middle of the expression, and wherever the macro
   stands (an if, while, for, do-while or switch condition, an operand of
   "&&", an initializer, a return operand, a condition of "?:", a call's
   argument) the push, ignored and pop must bracket exactly that call. */
#include <stdio.h>

__attribute__((deprecated)) static int old(int x) { return x + 1; }

#define QUIET(call) __extension__({                                 \
    _Pragma("GCC diagnostic push")                                  \
    _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"") \
    int quiet_ = (call);                                            \
    _Pragma("GCC diagnostic pop")                                   \
    quiet_; })

static int in_if(int a) {
    if (QUIET(old(a)) > 1)
        return 1;
    return 0;
}

static int in_while(int a) {
    int n = 0;
    while (QUIET(old(a)) > n)
        n++;
    return n;
}

static int in_and(int a) {
    int b = 0;
    if (a > 0 && QUIET(old(a)) > 2)
        b = 1;
    return b;
}

static int in_assignment(int a) {
    int b;
    b = a > 0 && QUIET(old(a)) > 2;
    return b;
}

static int in_initializer(int a) {
    int b = a && QUIET(old(a));
    return b;
}

static int in_return(int a) { return a < 0 || QUIET(old(a)) * 2 > 5; }

static int in_ternary(int a) { return QUIET(old(a)) > 2 ? 10 : 20; }

static int in_for(int a) {
    int n = 0, i;
    for (i = 0; i < QUIET(old(a)); i++)
        n += i;
    return n;
}

static int in_do(int a) {
    int n = 0;
    do
        n++;
    while (n < QUIET(old(a)) && n < 100);
    return n;
}

static int in_switch(int a) {
    switch (QUIET(old(a))) {
    case 2:
        return 5;
    default:
        return 6;
    }
}

static int in_argument(int a) { return printf("%d %d\n", QUIET(old(a)), a > 0 && QUIET(old(a)) > 1); }

int main(void) {
    int a;
    for (a = -1; a < 4; a++)
        printf("%d %d %d %d %d %d %d %d %d %d %d\n", in_if(a), in_while(a), in_and(a), in_assignment(a),
               in_initializer(a), in_return(a), in_ternary(a), in_for(a), in_do(a), in_switch(a), in_argument(a));
    return 0;
}
