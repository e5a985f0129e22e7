/* Built with -std=c99, where trigraphs are on: __FILE__ holds a question
   mark pair before a minus, which must reach the program as it is, not
   turn into a tilde. */
#include <stdio.h>

int main(void) {
    puts(__FILE__);
    return 0;
}
