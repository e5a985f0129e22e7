// Memory services of the platform layer: large blocks for data that is
// built up once and freed at once, such as the output fragment list of a
// file.
#pragma once

#include <cstddef>

// A block of at least `bytes` bytes, never null (running out of memory is
// message 23). A block of a few megabytes is aligned to the huge-page size
// and marked for huge pages where the system offers them, so that filling
// it takes few page faults. Freed with platform_free_bulk.
void* platform_alloc_bulk(size_t bytes);
void platform_free_bulk(void* block);
// The size from which platform_alloc_bulk asks for huge pages.
constexpr size_t PLATFORM_HUGE_PAGE = size_t(1) << 21;
