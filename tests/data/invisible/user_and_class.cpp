// "&&" that builds a value of class type (a matcher combinator): an operand
// of class type that does not convert to bool, in a declaration and in a
// decision whose operands are compared first.
#include <cstdio>

namespace {

struct Matcher {
    int v;
};

struct AllOf {
    int n = 0;
};

AllOf operator&&(AllOf a, Matcher) {
    ++a.n;
    return a;
}

}  // namespace

int main() {
    Matcher m{1};
    AllOf all = AllOf{} && m && m;
    if (all.n > 1 && m.v > 0) std::puts("ok");
    std::printf("n=%d\n", all.n);
    return 0;
}
