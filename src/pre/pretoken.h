// The token model: token codes, tokens and token lists, and the language and
// dialect of the current file.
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
};
