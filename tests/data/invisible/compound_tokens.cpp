// Tokens that clang wants written together under
// -Wcompound-token-split-by-space: an attribute's "[[" and "]]", a
// statement expression's "({" and "})", and "::*" of a pointer to member.
#include <cstdio>

struct Box {
    int value;
};

[[noreturn]] void stop(int code);

[[noreturn]] void stop(int code) {
    std::printf("stop %d\n", code);
    throw code;
}

template <typename T>
[[nodiscard]] T twice(T v) {
    return v + v;
}

int main(int argc, char**) {
    int Box::*member = &Box::value;
    Box box{argc};
    int sum = twice(box.*member);
    int table[2][2] = {{1, 2}, {3, 4}};
    sum += table[table[0][0]][argc > 1 ? 1 : 0];
    if (argc > 3) [[unlikely]]
        stop(sum);
    try {
        if (argc > 2) stop(sum);
    } catch (int) {
        return 1;
    }
    std::printf("sum=%d\n", sum);
    return 0;
}
