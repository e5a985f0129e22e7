// A user-defined literal whose suffix holds a UTF-8 letter: "21_é" is one
// token to a compiler and goes out as one, as does the "\"\"_é" of its
// operator.
#include <cstdio>

constexpr unsigned long long operator""_é(unsigned long long v) { return v * 2; }

int main(int argc, char**) {
    unsigned long long n = 21_é;
    if (argc > 1)
        n += 1_é;
    std::printf("%llu\n", n);
    return 0;
}
