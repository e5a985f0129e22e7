// A variable template or a concept named before "<" takes its argument list
// with it, as a class template does: the "," of the list is no operator of
// the statement, and a conditional operator after the list has its whole
// condition (std::is_same_v<T, int> ? a : b).
#include <type_traits>

template <typename T>
constexpr int weight = sizeof(T) > 2 ? 1 : 0;
template <>
constexpr int weight<char> = 5;
template <typename T>
concept Small = sizeof(T) <= 4;
struct Traits {
    template <typename T, int N>
    static constexpr bool big = sizeof(T) > N;
};

template <typename T>
int pick(T v) {
    int s = std::is_same_v<T, int> ? 1 : 2;
    s += std::is_integral_v<T> && std::is_signed_v<T> ? 10 : 20;
    s += Small<T> ? 100 : 200;
    s += Traits::big<T, 4> ? 1000 : 2000;
    if (std::is_convertible_v<T, long> == (weight<T> < 3))
        s += weight<char> + (v > 2 ? 1 : 0);
    return s;
}

int main() { return pick(3) == 2117 && pick(2.0) == 1227 ? 0 : 1; }
