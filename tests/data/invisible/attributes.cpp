// C++ attributes where zub echoes them: before functions, on statements,
// labels and declarations, in conditions. Their "[[" and "]]" stay whole.
#include <cstdio>

[[nodiscard]] static int next(int x) { return x + 1; }
[[maybe_unused]] static int unused_one(int x) { return x; }

static int grade(int v) {
    int r = 0;
    switch (v) {
    case 1:
        r += 1;
        [[fallthrough]];
    case 2:
        r += 2;
        break;
    [[likely]] default:
        r = 7;
    }
    if (v > 3) [[likely]] {
        r++;
    } else [[unlikely]] {
        r--;
    }
    [[maybe_unused]] int spare = 3;
    if ([[maybe_unused]] int k = v - 1) r += k;
    while ([[maybe_unused]] int k = v - 4) {
        if (k) break;
    }
    for (int i = 0; i < v; i++) [[likely]] r += i;
    int a[4][4] = {{0}};
    a[a[0][1]][0] = r;
    return a[0][0] + a[1][v > 2 ? a[1][1] : a[2][v > 1 ? 1 : 0]];
}

int main(int argc, char**) {
    int a = next(argc);
    std::printf("%d %d %d %d\n", a, grade(argc), grade(3), grade(5));
    return 0;
}
