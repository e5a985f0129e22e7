// Functions whose heads a macro of a system header writes (test_macros.h,
// found through -isystem): each is recorded by its whole qualified name on
// the line of the macro's call, as clang -E writes the call, and counted.
#include <test_macros.h>

#include <cstdio>

namespace shapes {
struct Widget {
    int size = 2;
    void run();
    int grow(int x);
    ~Widget();
    bool operator==(const Widget& other) const;
};
}  // namespace shapes

template <class T>
struct Box {
    T value;
    T get() const;
};

DEFINE_RUN(shapes::Widget) { std::printf("run %d\n", size); }
DEFINE_METHOD(shapes::Widget, grow) { return size += x; }
shapes::DEFINE_DESTRUCTOR(Widget) { std::printf("gone\n"); }
DEFINE_EQUALS(shapes::Widget) { return size == other.size; }
DEFINE_GET(Box) { return value; }

TEST(Shapes, Grow) {
    shapes::Widget w;
    w.run();
    std::printf("%d %d\n", w.grow(3), w == w);
}

TEST(Shapes, Box) { std::printf("%d\n", Box<int>{7}.get()); }

int main() {
    for (TestBase* t = TestBase::first; t; t = t->next) t->TestBody();
    return 0;
}
