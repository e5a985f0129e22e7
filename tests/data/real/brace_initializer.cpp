// A conditional operator whose condition holds a braced temporary (T{...},
// T<A>{...}, int{...}): its condition starts before the temporary's type, as
// far back as the condition goes; the "}" of a block still ends it.
struct Box {
    int v;
    bool operator<(const Box& o) const { return v < o.v; }
};
template <typename T>
struct Cell {
    T v;
};

int statement(int s) {
    s += Box{1} < Box{s} ? 1 : 0;
    s += (Cell<int>{s}.v > 2 ? 1 : 0);
    return s;
}

int returned(int s) {
    return Cell<int>{s}.v < int{3} ? 1 : 0;
}

int condition(int s) {
    if (Box{s} < Box{2} ? true : false)
        return 1;
    return 0;
}

int after_block(int s) {
    if (s > 0) {
        s += 1;
    }
    s > 2 ? ++s : --s;
    try {
        s += Box{s}.v;
    } catch (...) {
    }
    s < 9 ? ++s : --s;
    return s;
}

int main() {
    int sum = statement(1) + statement(3) + returned(1) + returned(5) + condition(1) + condition(3);
    sum += after_block(1) + after_block(5);
    return sum == 24 ? 0 : 1;
}
