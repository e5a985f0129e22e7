// C++ in a file with the extension of C, compiled with -x c++: a class, a
// template, a reference, decisions and conditions in each.
#include <cstdio>

namespace shapes {
class Counter {
public:
    explicit Counter(int start) : value_(start) {}
    int step(int by) {
        if (by > 0 && value_ < 100)
            value_ += by;
        return value_;
    }

private:
    int value_;
};
}  // namespace shapes

template <typename T>
T larger(const T& a, const T& b) {
    return a > b ? a : b;
}

int main() {
    shapes::Counter c(3);
    int sum = 0;
    for (int i = 0; i < 40; ++i)
        sum += c.step(i % 4);
    std::printf("sum=%d larger=%d\n", sum, larger(sum, 7));
    return 0;
}
