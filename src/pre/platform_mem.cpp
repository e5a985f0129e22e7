// Large blocks: aligned to the huge-page size and marked with
// madvise(MADV_HUGEPAGE), which the kernel follows when transparent huge
// pages are enabled for such regions and ignores otherwise.
#include "platform_mem.h"

#include <sys/mman.h>

#include <cstdlib>

#include "premem.h"

void* platform_alloc_bulk(size_t bytes) {
    if (bytes < PLATFORM_HUGE_PAGE) return mem_alloc(bytes);
    size_t rounded = (bytes + PLATFORM_HUGE_PAGE - 1) & ~(PLATFORM_HUGE_PAGE - 1);
    void* block = std::aligned_alloc(PLATFORM_HUGE_PAGE, rounded);
    if (!block) return mem_alloc(bytes);  // reports running out of memory
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void platform_free_bulk(void* block) { std::free(block); }
