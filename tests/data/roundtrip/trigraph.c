/* Strings that hold trigraph sequences print as written. */
#include <stdio.h>

int main(void) {
    const char *s[] = {"??!", "??=", "??/", "??(??)", "??<??>", "??'??-", "???!", "a??b"};
    for (unsigned i = 0; i < sizeof s / sizeof *s; ++i) printf("%s|", s[i]);
    printf("%c%c\n", '?', "??!"[2]);
    return 0;
}
