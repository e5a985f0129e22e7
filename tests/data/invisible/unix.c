/* GNU modes predefine unix (and linux) as macros; a program may undefine
   one and use the name for itself. */
#include <stdio.h>

#undef unix
static int unix = 3;

int main(void) {
    if (unix > 2)
        printf("unix=%d\n", unix);
    return 0;
}
