// zub: puts coverage probes into the sources of a compile or link command.
#include <cstdio>

#include "platform_proc.h"
#include "config_files.h"
#include "command.h"
#include "driver.h"
#include "preerror.h"
#include "hash_map.h"
#include "memory.h"
#include "options.h"

int main(int argc, char** argv) {
    install_crash_handler();
    install_out_of_memory_handler();
    // Both streams are unbuffered, so each message reaches its stream at once, before any later
    // stop of the process can lose it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    init_path_cache();
    install_option_report_hooks();
    read_zub_options(argc, argv);
    if (get_opt_version()) print_banner();
    // The configuration is loaded only after the command line is read, because the version option
    // decides both the banner and the second argument here.
    cfg_load(get_config_file_list(), get_opt_version() != 0);
    prepare_command();
    process_all_files();
    free_path_cache();
    return 0;
}
