// A diagnostic pragma inside a lambda that a condition calls (as test
// frameworks' check macros write it): the lines stay around the comparison
// they silence, never ahead of the if, while or for that holds them.
// (Not yet in a condition of several terms under -i m: its rewrite puts
// them ahead of the terms.)
#include <cstdio>

#define SAME(x, y)                                        \
    [&] {                                                 \
        _Pragma("GCC diagnostic push")                    \
        _Pragma("GCC diagnostic ignored \"-Wfloat-equal\"") \
        return (x) == (y);                                \
        _Pragma("GCC diagnostic pop")                     \
    }()

int main(int argc, char**) {
    double half = argc / 2.0;
    int found = 0;
    if (SAME(half, 0.5)) ++found;
    while (!SAME(half, 0.5)) half = 0.5;
    for (double step = 0; !SAME(step, 1.0); step += 0.5) ++found;
    std::printf("found=%d half=%.1f\n", found, half);
    return 0;
}
