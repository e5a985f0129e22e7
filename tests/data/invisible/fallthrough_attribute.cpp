// The standard annotation and those of gcc and clang right before their
// labels: each must stay there in the instrumented file.
#include <cstdio>

static int steps(int x) {
    int n = 0;
    switch (x) {
    case 0:
        n++;
        [[fallthrough]];
    case 1:
        n += 2;
        __attribute__((fallthrough));
    case 2:
        n += 4;
        [[fallthrough]];
    default:
        n += 8;
    }
    return n;
}

#if defined(__clang__)
#define VENDOR_FALLTHROUGH [[clang::fallthrough]]
#else
#define VENDOR_FALLTHROUGH [[gnu::fallthrough]]
#endif

static int more(int x) {
    int n = 0;
    switch (x) {
    case 0:
        n++;
        VENDOR_FALLTHROUGH;
    case 1:
        n += 2;
        break;
    default:
        n = -1;
    }
    return n;
}

int main() {
    std::printf("%d %d %d %d %d %d\n", steps(0), steps(1), steps(3), more(0), more(1), more(2));
    return 0;
}
