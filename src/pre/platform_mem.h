// Memory services of the platform layer: blocks for data that is built up
// in full and freed at once, such as the output fragment list of a file.
#pragma once

#include <cstddef>

// A block of `bytes` bytes, never null (running out of memory is message
// 23). A large block is mapped so that its memory costs few page faults:
// in huge pages where the kernel offers them, else with all of its pages
// present.
void* platform_alloc_block(size_t bytes);
// The size that a block of `bytes` bytes really takes: a large block in huge
// pages fills whole ones, so a caller may use all of it.
size_t platform_block_size(size_t bytes);
// Whether large blocks come in huge pages as they are first written (else
// every page of a block is provided when the block is made).
bool platform_huge_pages();
// Frees a block of platform_alloc_block; `bytes` is the size it was made with.
void platform_free_block(void* block, size_t bytes);
