// Lambdas with decisions of several conditions inside a function that has
// such decisions too, built with the shadowing warnings on.
#include <cstdio>

namespace {

int pick(int a, int b, int c) {
    auto inner = [](int x, int y) {
        if (x > 0 && y > 0) return 1;
        return 0;
    };
    auto byref = [&](int x) {
        if (x > a || x > b) return 2;
        return 0;
    };
    if (a > b && b > c) return inner(a, b) + byref(c);
    return byref(a);
}

}  // namespace

int main(int argc, char**) {
    std::printf("%d %d\n", pick(argc + 2, argc + 1, argc), pick(1, 2, 3));
    return 0;
}
