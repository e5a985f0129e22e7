// Round trip of the reader over the whole C++ library.
#include <bits/stdc++.h>

namespace demo {
template <class T, class U = std::vector<T>>
struct Box {
    U items;
    bool operator<(const Box& o) const { return items < o.items; }
    template <class F> void each(F f) const { for (const auto& x : items) f(x); }
    ~Box() = default;
};

template <class T> constexpr T twice(T v) { return v + v; }

struct Base { virtual ~Base() = default; virtual int id() const { return 1; } };
struct Derived final : Base { int id() const override { return 2; } };

using Map = std::map<std::string, std::vector<std::pair<int, double>>>;
int Derived::*member_pointer = nullptr;
}  // namespace demo

static const char* raw = R"delim(raw "string" with )paren
over two lines)delim";
static const char* empty_raw = R"()";
static const char* utf8 = u8"\u00e9t\u00e9";
static const char32_t* wide = U"\U0001F600";
constexpr auto sep = 1'000'000;

int main() {
    demo::Box<int> a{{1, 2, 3}}, b{{1, 2, 4}};
    std::cout << (a < b) << (b < a) << ::demo::twice(21) << '\n';
    std::set<int, std::greater<>> s{3, 1, 2};
    std::priority_queue<int, std::vector<int>, std::greater<>> q;
    for (int x : s) q.push(x);
    std::vector<std::vector<int>> nested{{1}, {2, 3}};
    std::map<int, std::tuple<>> tuples{{1, std::tuple<>{}}};
    demo::Map m{{"k", {{1, 2.5}}}};
    auto lambda = [&, n = 2](auto&& v) mutable { return v + n; };
    std::unique_ptr<demo::Base> p = std::make_unique<demo::Derived>();
    int total = 0;
    a.each([&](int v) { total += v; });
    std::cout << raw << empty_raw << std::strlen(utf8) << (wide[0] > 0x1F000)
              << sep << q.top() << nested[1][1] << tuples.size() << m["k"][0].second << lambda(40)
              << p->id() << total << (sizeof(int) > 2 ? "big" : "small") << std::endl;
    std::printf("%s\n", "??!??=");
    return std::accumulate(s.begin(), s.end(), 0) == 6 ? 0 : 1;
}
