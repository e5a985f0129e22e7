// Keyword tables: which words are keywords in the current file's language
// and dialect.
#pragma once

#include <cstdint>
#include <string_view>

#include "tokens.h"

// The keyword code of an identifier's text, or TOK_NONE when the word is no
// keyword in the current file.
TokenCode tok_lookup_keyword(std::string_view word);

// What a keyword can be in a declaration, as flags; each keyword that is
// one of these is listed once, in the class table of keywords.cpp.
enum KeywordClass : uint32_t {
    KC_BUILTIN_TYPE = 1,    // char, short, int, long, signed, unsigned, float, double, void, bool, wchar_t,
                            // char16_t, char32_t, __intN
    KC_TYPE_TAG = 2,        // enum, struct, union, class
    KC_CV_QUALIFIER = 4,    // const, volatile
    KC_STORAGE_CLASS = 8,   // auto, extern, register, static, thread_local
};

// The classes of a token code (as a token holds it): 0 for other codes.
uint32_t keyword_classes(uint32_t code);
// Whether the code is a keyword of one of `classes`.
inline bool keyword_is(uint32_t code, uint32_t classes) { return (keyword_classes(code) & classes) != 0; }
