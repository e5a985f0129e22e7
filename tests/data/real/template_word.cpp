// A dependent member template named after the word template takes its
// argument list with it: a conditional operator or a "&&" in the list is no
// decision of the statement (Eigen: m.template block<A ? B : C, D>(0, 0)).
template <int N>
struct Matrix {
    template <int K>
    int block() const {
        return K;
    }
    template <bool B>
    static int count() {
        return B ? 10 : 20;
    }
};

template <int N>
int rows(const Matrix<N>& m) {
    return m.template block<N == 2 ? 1 : 3>() + Matrix<N>::template count<(N > 1 && N < 4)>();
}

int main() { return rows(Matrix<2>()) == 11 ? 0 : 1; }
