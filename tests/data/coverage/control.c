/* Decision coverage of C. Rules that let a line stand for a construct:
   each decision stands on a line of its own, marked "// D", with its
   controlled statement alone on the next line; each function starts on a
   line marked "// F"; a decision of several
   conditions writes each condition as C(position, expression), which traces
   its value; each case label stands with its first statement on a line
   marked "// C". */
#include <stdio.h>

static int trace_condition(int line, int position, int value) { // F
    printf("C %d %d %d\n", line, position, value != 0);
    return value != 0;
}
#define C(position, e) trace_condition(__LINE__, position, (e))

static int pick(int v) { return v * 2; } // F
static int other(int v) { return v + 100; } // F

static int chain(int v) { // F
    int r = 0;
    if (v < 0) // D
        r = -1;
    else if (v == 0) // D
        r = 0;
    else if (C(0, v > 10) && C(1, v < 20)) // D
        r = 15;
    else if (C(0, v == 3) || C(1, v == 5) || C(2, v == 7)) // D
        r = 357;
    else if (!(C(0, v > 100) || C(1, v % 2 == 0)) && C(2, v != 9)) // D
        r = 1;
    else
        r = 2;
    return r;
}

static int cases(int v) { // F
    int r = 0;
    switch (v) {
    case 1: r += 1; /* falls through */ // C
    case 2: r += 2; // C
        break;
    case 3: r += 3; // C
        /* falls through */
    case 4: r += 45; // C
        break;
    default: r = -1; // C
        break;
    }
    switch (v & 1) {
    case 0: r *= 2; // C
        break;
    }
    return r;
}

static int loops(int n) { // F
    int s = 0;
    int i = 0;
    while (i < n) // D
        s += i++;
    do {
        s++;
    } while (C(0, s < 20) && C(1, s % 7 != 0)); // D
    for (int k = 0; k < n; k++) // D
        s += k;
    for (int k = 0; C(0, k < n) || C(1, k == n); k++) // D
        s += k;
    for (int k = 0;; k++) {
        if (k == 3) // D
            break;
        if (k == 1) // D
            continue;
        s += k;
    }
    int g = 0;
again:
    g++;
    if (g < 3) // D
        goto again;
    return s + g;
}

static int ternaries(int v) { // F
    int a = v > 2 ? pick(v) : other(v); // D
    return a;
}

#define KIND(x) _Generic((x), int: 1, double: 2, default: 3)

int main(void) { // F
    int total = 0;
    int inputs[] = {-4, 0, 3, 5, 7, 9, 11, 12, 15, 19, 25, 40, 101, 102};
    for (unsigned i = 0; i < sizeof inputs / sizeof inputs[0]; i++) // D
        total += chain(inputs[i]);
    for (int v = 0; v < 8; v++) // D
        total += cases(v);
    total += loops(0) + loops(4);
    for (int v = 0; v < 5; v++) // D
        total += ternaries(v);
    total += KIND(1) + KIND(1.0) + KIND('c');
    printf("total %d\n", total);
    return total == 0;
}
