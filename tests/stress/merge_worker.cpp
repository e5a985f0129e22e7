// Merges records into one symbol file again and again, as one of many zub
// processes of a parallel build would: half of the merges add a source of its
// own, half change one of the sources that every worker shares. With
// TAKE_BACK, every third source of its own is taken back right after its
// merge, as a compile that fails to start takes its record back.
//
//   zub_merge_worker SYMFILE WORKER MERGES SHARED [TAKE_BACK]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "counters.h"
#include "merge.h"
#include "options.h"
#include "parameters.h"
#include "symbol_file.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s SYMFILE WORKER MERGES SHARED [TAKE_BACK]\n", argv[0]);
        return 2;
    }
    g_opts.symbol_file = argv[1];
    int worker = std::atoi(argv[2]);
    int merges = std::atoi(argv[3]);
    int shared = std::atoi(argv[4]);
    bool take_back = argc == 6;
    cfg_create_store();
    for (int i = 0; i < merges; ++i) {
        std::string id = i % 2 == 0 ? "new-w" + std::to_string(worker) + "-" + std::to_string(i) + ".c"
                                    : "shared-" + std::to_string((i / 2) % shared) + ".c";
        ctr_reset();
        symfile_open_fragment(id);
        int records = 3 + (worker * 7 + i) % 20;
        std::string text = "worker " + std::to_string(worker) + " merge " + std::to_string(i) + " of " + id;
        for (int r = 0; r < records; ++r) {
            int32_t jump = ctr_new_jump();
            symfile_write_record(jump, REC_BREAK, 1, static_cast<uint32_t>(10 + r), static_cast<uint32_t>(r), text);
        }
        ctr_new_function();
        symfile_merge_fragment(id, static_cast<uint32_t>(10 + records));
        if (take_back && i % 6 == 4) symfile_take_back_record();
    }
    return 0;
}
