// A plain C++ program that every compiler builds without a word under the
// strictest warnings: functions, a class, a template, a lambda, decisions.
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Counter {
    int total = 0;
    void add(int x) {
        if (x > 0 && x % 2 == 0)
            total += x;
        else if (x < 0 || x == 7)
            total -= 1;
    }
};

template <typename T>
T largest(const std::vector<T>& v) {
    T best = v.front();
    for (const T& x : v)
        best = x > best ? x : best;
    return best;
}

}  // namespace

int main() {
    Counter c;
    std::vector<int> values{3, 8, -2, 7, 12};
    for (int v : values)
        c.add(v);
    auto twice = [](int x) { return x < 0 ? 0 : 2 * x; };
    std::string s = std::to_string(twice(largest(values)) + c.total);
    std::printf("%s\n", s.c_str());
    return 0;
}
