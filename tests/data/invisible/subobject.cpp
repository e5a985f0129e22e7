// A class of the main file with a base from an anonymous namespace of a
// header: g++ warns of it (-Wsubobject-linkage) only outside the main file.
#include <cstdio>

#include "subobject.h"

struct Tally : Counter {
    int add(int n) {
        count += n;
        return count;
    }
};

int main() {
    Tally t;
    for (int i = 1; i <= 4; ++i)
        if (i % 2 == 0) t.add(i);
    std::printf("tally=%d\n", t.count);
    return 0;
}
