// Loops whose condition is a constant: the compiler must still see it, or
// it warns that the end of a function is reached, that a noreturn function
// returns, that a variable may be used uninitialized, or that a case falls
// through.
#include <cstdio>
#include <cstdlib>

static int first_above(int x) {
    for (;;) {
        if (x > 9) return x;
        ++x;
    }
}

static int count_up(int x) {
    while (true) {
        if (x > 19) return x;
        x += 3;
    }
}

static int count_down(int x) {
    do {
        if (x < 0) return x;
        x -= 4;
    } while (true);
}

static int first_set(int n) {
    int found;
    for (;;) {
        if (n % 7 == 0) {
            found = n;
            break;
        }
        ++n;
    }
    return found;
}

static int decided(int x) {
    if (true) return x * 2;
}

static int after_case(int kind) {
    int r = 0;
    switch (kind) {
    case 0:
        for (;;) {
            if (++r > 4) return r;
        }
    case 1:
        r = 10;
        break;
    default:
        r = 20;
        break;
    }
    return r;
}

[[noreturn]] static void leave(int status) {
    for (;;) {
        if (status >= 0) std::exit(status);
        ++status;
    }
}

int main() {
    auto twice = [](int v) -> int {
        while (true) {
            if (v > 0) return 2 * v;
            ++v;
        }
    };
    std::printf("%d %d %d %d %d %d\n", first_above(3), count_up(2), count_down(10), first_set(15), decided(4),
                twice(-1));
    std::printf("%d %d\n", after_case(0), after_case(1) + after_case(2));
    std::fflush(stdout);
    leave(-2);
}
