/* Built with -g3, under which gcc's preprocessor writes every macro
   definition into its output: a macro that names itself is expanded once,
   so the program prints 2, never 3. */
#include <stdio.h>

static int level = 1;
#define level (level + 1)

int main(void) {
    if (level > 0)
        printf("level=%d\n", level);
    return 0;
}
