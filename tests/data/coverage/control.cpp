// Decision coverage of C++20. Each decision stands on a line of its own,
// marked "// D", with its controlled statement alone on the next line (each
// function starts on a line marked "// F"); a
// decision of several conditions writes each condition as C(position,
// expression), which traces its value; each case label stands with its first
// statement on a line marked "// C"; each lambda starts on a line marked "// L".
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

static bool trace_condition(int line, int position, bool value) { // F
    std::printf("C %d %d %d\n", line, position, static_cast<int>(value));
    return value;
}
#define C(position, e) trace_condition(__LINE__, position, (e))

static int pick(int v) { return v * 2; } // F
static int other(int v) { return v + 100; } // F

static std::optional<int> half(int v) { // F
    if (v % 2 != 0) // D
        return std::nullopt;
    return v / 2;
}

static int conditions(int v) { // F
    int r = 0;
    if (auto h = half(v)) // D
        r += *h;
    if (int q = v % 3; q == 0) // D
        r += 30;
    if (C(0, v > 2) && (C(1, v < 5) || C(2, v == 8))) // D
        r += 100;
    else if (!C(0, v == 1)) // D
        r += 1;
    return r;
}

template <class T>
int width(T) { // F
    if constexpr (sizeof(T) > 4) // D
        return 8;
    else
        return 4;
}

template <class... Args>
bool all_positive(Args... args) { // F
    return (... && (args > 0));
}

static int cases(int v) { // F
    int r = 0;
    switch (int w = v % 6; w) {
    case 0: r += 10; // C
        [[fallthrough]];
    case 1: r += 1; // C
        break;
    case 2: r += 2; // C
        [[fallthrough]];
    case 3: r += 3; // C
        break;
    }
    return r;
}

static int loops(const std::vector<int>& values) { // F
    int s = 0;
    for (std::size_t n = values.size(); int v : values)
        s += v + static_cast<int>(n);
    for (const auto& [key, value] : std::map<int, int>{{1, 2}, {3, 4}})
        s += key * value;
    std::size_t i = 0;
    while (i < values.size()) // D
        s += values[i++];
    do {
        s -= 1;
    } while (C(0, s > 30) && C(1, s % 4 != 0)); // D
    for (std::size_t k = 0; k < values.size(); ++k) { // D
        if (values[k] < 0) // D
            continue;
        if (values[k] > 8) // D
            break;
        s += 1;
    }
    int g = 0;
again:
    g++;
    if (g < 2) // D
        goto again;
    return s + g;
}

static int guarded(int v) { // F
    try {
        if (v > 2) // D
            throw std::runtime_error("big");
        return v;
    } catch (const std::runtime_error&) {
        return -v;
    }
}

static int lambdas(int n) { // F
    int sum = 0;
    auto add = [&sum](int k) { // L
        if (k > 1) // D
            sum += k;
    };
    for (int k = 0; k < n; k++) // D
        add(k);
    auto sign = [](int k) -> int { // L
        return k < 0 ? pick(k) : other(k); // D
    };
    return sum + sign(n) + sign(-n);
}

int main() { // F
    int total = 0;
    for (int v = 0; v < 10; v++) // D
        total += conditions(v) + cases(v) + guarded(v);
    total += width(1) + width(1.0) + width('c');
    total += all_positive(1, 2, 3) + all_positive(1, -2) + all_positive();
    total += loops({1, -2, 3, 9, 4}) + loops({});
    total += lambdas(4);
    std::printf("total %d\n", total);
    return total == 0;
}
