// Large blocks are anonymous mappings made with MAP_POPULATE: the kernel
// provides every page in the one call. Small blocks come from the heap.
#include "platform_mem.h"

#include <sys/mman.h>

#include "preerror.h"
#include "premem.h"

namespace {

constexpr size_t MAPPED_FROM = size_t(1) << 20;

}  // namespace

void* platform_alloc_block(size_t bytes) {
    if (bytes < MAPPED_FROM) return mem_alloc(bytes);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) {
        report_error(MSG_OUT_OF_MEMORY, REPORT_FATAL);
        fatal_stop();
    }
    return block;
}

void platform_free_block(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < MAPPED_FROM)
        mem_free(block);
    else
        munmap(block, bytes);
}
