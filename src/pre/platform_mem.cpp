// Large blocks are anonymous mappings. Where the kernel gives transparent
// huge pages to the regions that ask for them without stalling to compact
// memory, a large block is aligned to the huge-page size and asks
// (MADV_HUGEPAGE): its memory then comes 2 MB at a time as it is first
// written, at a small part of the cost of a fault per 4 KB page. Elsewhere the block is mapped with all of its pages present
// (MAP_POPULATE), which the kernel provides in the one call. Small blocks
// come from the heap.
#include "platform_mem.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "preerror.h"
#include "memory.h"

namespace {

constexpr size_t MAPPED_FROM = size_t(1) << 20;
constexpr size_t HUGE_PAGE = size_t(2) << 20;

// The bracketed word of a transparent-huge-page setting of the kernel.
std::string kernel_thp_setting(const char* name) {
    std::string path = std::string("/sys/kernel/mm/transparent_hugepage/") + name;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return std::string();
    char setting[128];
    size_t n = std::fread(setting, 1, sizeof setting - 1, f);
    std::fclose(f);
    setting[n] = '\0';
    const char* open = std::strchr(setting, '[');
    const char* close = open ? std::strchr(open, ']') : nullptr;
    return close ? std::string(open + 1, close) : std::string();
}

// Whether huge pages are used: only where the kernel gives them to the
// regions that ask and does not stall a fault to compact memory for them
// (defrag "defer" or "never"). A stall costs far more than the pages save,
// and under a parallel build it is the common case.
bool huge_pages() {
    static const bool available = [] {
        std::string enabled = kernel_thp_setting("enabled");
        std::string defrag = kernel_thp_setting("defrag");
        return (enabled == "always" || enabled == "madvise") && (defrag == "defer" || defrag == "never");
    }();
    return available;
}

size_t huge_rounded(size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

[[noreturn]] void out_of_memory() {
    report_error(MSG_OUT_OF_MEMORY, REPORT_FATAL);
    fatal_stop();
}

}  // namespace

bool platform_huge_pages() { return huge_pages(); }

size_t platform_block_size(size_t bytes) { return bytes < MAPPED_FROM || !huge_pages() ? bytes : huge_rounded(bytes); }

void* platform_alloc_block(size_t bytes) {
    if (bytes < MAPPED_FROM) return mem_alloc(bytes);
    if (!huge_pages()) {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (block == MAP_FAILED) out_of_memory();
        return block;
    }
    // Map one huge page more than needed and trim it to an aligned block.
    size_t size = huge_rounded(bytes);
    void* mapped = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) out_of_memory();
    char* raw = static_cast<char*>(mapped);
    char* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    if (block > raw) munmap(raw, static_cast<size_t>(block - raw));
    size_t after = static_cast<size_t>((raw + size + HUGE_PAGE) - (block + size));
    if (after) munmap(block + size, after);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void platform_free_block(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < MAPPED_FROM)
        mem_free(block);
    else
        munmap(block, huge_pages() ? huge_rounded(bytes) : bytes);
}
