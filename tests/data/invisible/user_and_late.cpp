// The user's "&&" declared after its first uses: a template that finds it
// when instantiated, and a member function that uses the class's own
// operator declared further down.
#include <cstdio>

namespace {

int calls = 0;

template <typename T>
int both(T a, T b) {
    if (a && b) return 1;
    return 0;
}

struct Gate {
    bool open;
    operator bool() const { return open; }
    bool with(Gate other) const { return *this && other; }
    bool operator&&(Gate other) const {
        ++calls;
        return open && other.open;
    }
};

struct Flag {
    bool v;
    operator bool() const { return v; }
};

bool operator&&(Flag a, Flag b);

}  // namespace

int main(int argc, char**) {
    int r = both(Flag{argc > 0}, Flag{true}) + both(argc, 1);
    bool g = Gate{true}.with(Gate{argc > 1});
    std::printf("r=%d g=%d calls=%d\n", r, g, calls);
    return 0;
}

namespace {

bool operator&&(Flag a, Flag b) {
    ++calls;
    return a.v && b.v;
}

}  // namespace
