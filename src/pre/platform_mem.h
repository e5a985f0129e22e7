// Memory services of the platform layer: blocks for data that is built up
// in full and freed at once, such as the output fragment list of a file.
#pragma once

#include <cstddef>

// A block of `bytes` bytes, never null (running out of memory is message
// 23). A large block is mapped with all of its pages present, which costs far
// less than taking a page fault for each page as it is first written.
void* platform_alloc_block(size_t bytes);
// Frees a block of platform_alloc_block; `bytes` is the size it was made with.
void platform_free_block(void* block, size_t bytes);
