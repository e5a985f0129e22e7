// Round trip of the reader over the C++20 library and language.
#include <bits/stdc++.h>

template <typename T>
concept Number = std::integral<T> || std::floating_point<T>;

// The requires clause admits only types of four bytes or more, so int passes while a char argument
// is rejected.
template <Number T> requires (sizeof(T) >= 4)
constexpr T square(T v) { return v * v; }

struct Point {
    int x, y;
    // The defaulted <=> compares x, then y. a and b tie on x and a is less on y, so o < 0 prints
    // 1.
    auto operator<=>(const Point&) const = default;
    bool operator==(const Point&) const = default;
};

consteval int answer() { return 42; }

int main() {
    std::vector<int> v{5, 3, 1, 4};
    std::sort(v.begin(), v.end(), std::greater<>{});
    // The lambda is called at once and gives a vector holding 4 and 16.
    auto squares = [](auto... n) { return std::vector{square(n)...}; }(2, 4);
    static const char8_t* utf8 = u8"\u00e9t\u00e9";
    std::span<const int> sp{v};
    Point a{1, 2}, b{1, 3};
    std::strong_ordering o = a <=> b;
    int café = answer();
    std::cout << (o < 0) << (a == b) << sp.size() << café;
    for (int e : squares) std::cout << ' ' << e;
    std::cout << std::char_traits<char8_t>::length(utf8) << '\n';
    std::map<int, int, std::less<>> m;
    m[1] = 2;
    return m.contains(1) ? 0 : 1;
}
