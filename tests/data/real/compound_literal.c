/* A conditional operator whose condition holds a compound literal
   ((struct point){ ... }): its condition starts before the literal's type,
   as far back as the condition goes. */
struct point {
    int x, y;
};

int literal(int i) {
    int v = (struct point){ i, 2 }.x ? 1 : 2;
    v += (struct point){ 2, i }.y > 1 ? 1 : 2;
    if ((struct point){ i, 2 }.x ? 1 : 0)
        v++;
    return (struct point){ i, 3 }.x ? v : 0;
}

int main(void) { return literal(1) + literal(0) == 4 ? 0 : 1; }
