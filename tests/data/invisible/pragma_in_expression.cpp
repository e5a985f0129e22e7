// A macro that quiets one deprecated call with _Pragma("GCC diagnostic ...")
// inside an expression (a statement expression, and a lambda called at once):
// gcc -E and clang -E write each pragma on a line of its own in the middle of
// the expression, and wherever the macro stands (a condition, an operand of
// "&&", an initializer, a return operand, a condition of "?:", an argument)
// the push, ignored and pop must bracket exactly that call.
#include <cstdio>

namespace {

[[deprecated]] int old(int x) { return x + 1; }

#define QUIET(call) __extension__({                                 \
    _Pragma("GCC diagnostic push")                                  \
    _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"") \
    int quiet_ = (call);                                            \
    _Pragma("GCC diagnostic pop")                                   \
    quiet_; })

#define QUIET_LAMBDA(call) [&] {                                    \
    _Pragma("GCC diagnostic push")                                  \
    _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"") \
    return (call);                                                  \
    _Pragma("GCC diagnostic pop")                                   \
    }()

int in_if(int a) {
    if (QUIET(old(a)) > 1)
        return 1;
    return 0;
}

int in_while(int a) {
    int n = 0;
    while (QUIET_LAMBDA(old(a)) > n)
        n++;
    return n;
}

int in_and(int a) {
    int b = 0;
    if (a > 0 && QUIET(old(a)) > 2)
        b = 1;
    else if (a < 0 || QUIET_LAMBDA(old(a)) > 3)
        b = 2;
    return b;
}

bool in_initializer(int a) {
    bool b = a && QUIET(old(a));
    b = b || QUIET_LAMBDA(old(a)) > 4;
    return b;
}

bool in_return(int a) { return a < 0 || QUIET(old(a)) * 2 > 5; }

int in_ternary(int a) { return QUIET_LAMBDA(old(a)) > 2 ? 10 : 20; }

int in_for(int a) {
    int n = 0;
    for (int i = 0; i < QUIET(old(a)); i++)
        n += i;
    return n;
}

int in_switch(int a) {
    switch (QUIET(old(a))) {
    case 2:
        return 5;
    default:
        return 6;
    }
}

}  // namespace

int main() {
    for (int a = -1; a < 4; a++)
        std::printf("%d %d %d %d %d %d %d %d\n", in_if(a), in_while(a), in_and(a), in_initializer(a), in_return(a),
                    in_ternary(a), in_for(a), in_switch(a));
    return 0;
}
