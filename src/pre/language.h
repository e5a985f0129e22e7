// The languages and dialects of source files: what the command's records
// say and what the reader reads a file as.
#pragma once

#include <cstdint>

enum Language : uint32_t {
    LANG_CXX = 0,
    LANG_C = 1,
    LANG_OBJC = 3,
    LANG_CSHARP = 4,
    LANG_JAVA = 5,
};

enum Dialect : uint32_t {
    DIALECT_ANSI = 0,
    DIALECT_MICROSOFT = 1,
    DIALECT_BORLAND = 2,
    DIALECT_UNIX = 3,  // accepted, but no rule tests for it
};
