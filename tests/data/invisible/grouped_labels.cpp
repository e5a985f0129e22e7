// Case labels that only labels part, in C++: over an enum class, in a
// member function template, in a lambda, with a user label between two
// labels and with the default among them. No compiler warns of a
// fall-through, and zub's probes between the labels must not read as one.
#include <cstdio>

enum class Shape { dot, line, square, cube, blob };

template <typename T>
struct Sizer {
    T size(Shape s, bool jump) const {
        T n = 0;
        if (jump)
            goto again;
        switch (s) {
        case Shape::dot: case Shape::line:
            n = 1;
            break;
        case Shape::square:
        again:
        case Shape::cube:
            n += 3;
            break;
        case Shape::blob:
        default:
            n = -1;
        }
        return n;
    }
};

int main() {
    auto name = [](int x) {
        switch (x) {
        case 0:
        case 1:
            return "low";
        default:
        case 2:
            return "high";
        }
    };
    Sizer<long> sizer;
    for (int s = 0; s < 5; ++s)
        std::printf("%ld:%s ", sizer.size(static_cast<Shape>(s), false), name(s));
    std::printf("jump:%ld\n", sizer.size(Shape::dot, true));
    return 0;
}
