// zub: puts coverage probes into the sources of a compile or link command.
#include <cstdio>

#include "preerror.h"
#include "premem.h"

int main(int argc, char** argv) {
    (void)argv;
    install_out_of_memory_handler();
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (argc < 2) report_error(MSG_USAGE, REPORT_FATAL);
    return 0;
}
