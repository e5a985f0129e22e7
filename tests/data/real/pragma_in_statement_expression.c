/* Directive lines inside a GNU statement expression, as gcc -E writes the
   _Pragma operators of a macro (curl's curl_easy_setopt type checks): on
   the right of "=", in a return operand and in an if condition (which is
   looked through before the if goes out) each stays inside its statement
   expression. */
int assigned(int x) {
    int r;
    r = ({ int t = x; if (t > 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
        int unused = 1;
        t += 1;
#pragma GCC diagnostic pop
    } t; });
    return r;
}

int returned(int x) {
    return ({ int t = x; if (t > 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
        int unused = 1;
#pragma GCC diagnostic pop
        t *= 2;
    } t; });
}

int tested(int x) {
    if (({ int t = x;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
        int unused = 1;
#pragma GCC diagnostic pop
        t; }) > 0)
        return 1;
    return 0;
}

int main(void) {
    return assigned(1) == 2 && assigned(-1) == -1 && returned(2) == 4 && tested(1) == 1 ? 0 : 1;
}
