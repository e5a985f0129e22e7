// Every probe that zub writes into C++, in a program that g++ and clang++
// build without a word from C++98 to C++23 under strict warnings. The lines
// follow the rules of the count comparison with gcov
// (tests/support/coverage.h): each function and each lambda starts on a line
// of its own, each decision stands on a line of its own with its controlled
// statement alone on the next line, a decision of several conditions writes
// each condition as C(position, expression), which traces its value, and
// each case label stands with its first statement on its line.
#include <cstdio>
#include <stdexcept>

static bool trace_condition(int line, int position, bool value) {
    std::printf("C %d %d %d\n", line, position, static_cast<int>(value));
    return value;
}
#define C(position, e) trace_condition(__LINE__, position, (e))

#if __cplusplus >= 201703L
#define FALLS_THROUGH [[fallthrough]]
#else
#define FALLS_THROUGH __attribute__((fallthrough))
#endif

namespace {

int total = 0;

void add(int v) {
    total += v;
}

class Meter {
public:
    explicit Meter(int start);
    int read() const;
    void step(int by);

private:
    int value_;
};

Meter::Meter(int start) : value_(start) {
    if (start < 0)
        value_ = 0;
}

int Meter::read() const {
    return value_;
}

void Meter::step(int by) {
    if (C(0, by > 0) || C(1, value_ > 10))
        value_ += by;
}

template <class T>
T largest(T a, T b) {
    if (a > b)
        return a;
    return b;
}

int chain(int v) {
    int r;
    if (v < 0)
        r = -1;
    else if (C(0, v > 10) && C(1, v < 20))
        r = 15;
    else if (!(C(0, v == 3) || C(1, v == 5)) && C(2, v != 9))
        r = 1;
    else
        r = 2;
    return v > 4 ? r : -r;
}

enum Kind { kOne, kTwo, kThree, kOther };

int cases(Kind k) {
    int r = 0;
    switch (k) {
    case kOne: r += 1;
        FALLS_THROUGH;
    case kTwo: r += 2;
        break;
    case kThree: r += 3;
        break;
    case kOther: r += 4;
        break;
    }
    switch (static_cast<int>(k) % 3) {
    case 0: r *= 2;
        break;
    default: r += 1;
        break;
    }
    return r;
}

int declared(int v) {
    int s = 0;
    if (int r = v % 3)
        s += r;
    int n = v;
    while (int left = n--)
        s += left;
    return s;
}

int loops(int n) {
    int s = 0;
    int i = 0;
    while (i < n)
        s += i++;
    do {
        s++;
    } while (C(0, s < 20) && C(1, s % 7 != 0));
    for (int k = 0; k < n; k++)
        s += k;
    for (int k = 0;; k++) {
        if (k == 3)
            break;
        if (k == 1)
            continue;
        s += k;
    }
    int g = 0;
again:
    g++;
    if (g < 3)
        goto again;
    return s + g;
}

int endless(int n) {
    for (;;) {
        if (n > 5)
            return n;
        n += 2;
    }
}

int guarded(int v) {
    try {
        if (v > 2)
            throw std::runtime_error("big");
        return v;
    } catch (const std::runtime_error&) {
        return -v;
    }
}

int checked(int v)
try {
    if (v > 3)
        throw std::out_of_range("big");
    return v;
} catch (const std::out_of_range&) {
    return -1;
}

#if __cplusplus >= 201103L
int lambdas(int n) {
    int sum = 0;
    auto add_big = [&sum](int k) {
        if (C(0, k > 1) && C(1, k != 3))
            sum += k;
    };
    for (int k = 0; k < n; k++)
        add_big(k);
    auto magnitude = [](int k) -> int {
        return k < 0 ? largest(k, -k) : k;
    };
    const int values[] = {1, 2, 3};
    for (int x : values)
        sum += x;
    if (C(0, n > 2) && C(1, sum > 0))
        sum += 1;
    return sum + magnitude(n) + magnitude(-n);
}
#else
int lambdas(int n) {
    return n;
}
#endif

}  // namespace

int main() {
    Meter meter(3);
#pragma ZUB append
#pragma ZUB count main
    for (int v = -2; v < 25; v++) {
        add(chain(v) + cases(static_cast<Kind>(v & 3)) + declared(v & 3));
        add(guarded(v % 5) + checked(v % 6));
        meter.step(v % 3 - 1);
    }
    add(loops(0) + loops(4) + endless(1) + lambdas(5) + meter.read());
    add(largest(2, 7) + static_cast<int>(largest(1.5, 0.5)));
    std::printf("total %d\n", total);
#pragma ZUB testcase end
#pragma ZUB init
#pragma ZUB quit
    return 0;
}
