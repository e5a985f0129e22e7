// Every place of C++ that must stay a constant expression, or whose operand
// is never evaluated, each with a conditional operator in it: no probe may
// go there (a probe makes a constant expression none, and changes what
// __builtin_constant_p answers).
#include <array>
#include <cstdio>

static_assert(sizeof(int) > 1 ? true : false, "file scope");

template <int N> int twice() { return 2 * N; }

struct with_members {
    int bits : sizeof(int) > 1 ? 5 : 3;
    char name[sizeof(int) > 1 ? 6 : 2];
};

static int constant_places(int v) {
    static_assert(sizeof(int) > 1 ? true : false, "in a body");
    enum { small = sizeof(char) == 1 ? 1 : 0 };
    struct local {
        unsigned flag : sizeof(int) > 1 ? 3 : 1;
    } s = {0};
    int table[sizeof(int) > 1 ? 4 : 2] = {0};
    int first = v, second[sizeof(int) > 1 ? 2 : 1] = {0};
    static int counted = sizeof(int) > 1 ? 9 : 3;
    const int bound = sizeof(int) > 1 ? 3 : 1;
    int by_const[bound] = {0};
    constexpr int fixed = sizeof(int) > 1 ? 5 : 6;
    alignas(sizeof(int) > 1 ? 8 : 4) char aligned[8] = {0};
    std::array<int, (sizeof(int) > 1 ? 2 : 1)> cells = {{1, 2}};
    int from_template = twice<(sizeof(int) > 1 ? 3 : 1)>();
    bool nothrow = noexcept(v > 0 ? v : 0);
    int constant = __builtin_constant_p(v > 0 ? 1 : 2);
    int unevaluated = static_cast<int>(sizeof(v > 0 ? v : 0) + alignof(char[sizeof(int) > 1 ? 2 : 1]));
    decltype(v > 0 ? v : 0) typed = v > 0 ? v : -v;
    if constexpr (sizeof(int) > 1 ? true : false) typed += 1;
    if (__builtin_constant_p(v > 0 ? 1 : 2)) constant += 100;
    s.flag = v > 0 ? 1 : 0;
    switch (v) {
    case sizeof(int) > 1 ? 1 : 0:
        table[0] = small;
        break;
    default:
        break;
    }
    return table[0] + second[0] + first + counted + by_const[0] + fixed + static_cast<int>(sizeof aligned) + cells[1] +
           from_template + nothrow + constant + unevaluated + typed + static_cast<int>(s.flag) +
           noexcept(v > 0 ? v : 0);
}

int main() {
    with_members m = {1, "x"};
    std::printf("%d %d %d\n", constant_places(1), constant_places(-2), m.bits);
    return 0;
}
