// A lambda called in a constant expression (the argument of a consteval
// constructor, as a compile-time checked format string is) keeps its probes,
// which do nothing while the compiler evaluates it: the lambdas count 0.
struct Checked {
    consteval Checked(int v) : v(v) {}
    int v;
};

int plain(int k) {
    Checked c = [] {
        struct Text {
            int n;
        };
        return Text{3}.n;
    }();
    return c.v + k;
}

// clang 14 takes no loop in such a lambda, instrumented or not.
#ifndef __clang__
int decided(int k) {
    Checked c = [] {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            if (i % 2 == 0 && i > 0) n += i;
        switch (n) {
        case 2:
            n = 5;
            break;
        default:
            break;
        }
        return n > 1 ? n : -n;
    }();
    return c.v + k;
}
#else
int decided(int k) { return 5 + k; }
#endif

int main() { return plain(1) + decided(1) == 10 ? 0 : 1; }
