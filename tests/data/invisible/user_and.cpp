// A class that converts to bool and has its own "&&" and "||" (one spelled
// "or"): the program's decisions must call them, not the built-in operators.
#include <cstdio>

namespace {

int calls = 0;

struct Flag {
    bool v;
    explicit operator bool() const { return v; }
};

bool operator&&(Flag a, Flag b) {
    ++calls;
    return a.v && b.v;
}

bool operator or(Flag a, Flag b) {
    calls += 10;
    return a.v || b.v;
}

}  // namespace

int main(int argc, char**) {
    Flag x{argc > 0}, y{argc > 1};
    if (x && y) std::puts("both");
    bool either = x || y;
    int n = 0;
    while (n < 3 && argc > 0) ++n;
    std::printf("either=%d n=%d calls=%d\n", either, n, calls);
    return 0;
}
