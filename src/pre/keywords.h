// Keyword tables: which words are keywords in the current file's language
// and dialect.
#pragma once

#include <string_view>

#include "tokens.h"

// The keyword code of an identifier's text, or TOK_NONE when the word is no
// keyword in the current file.
TokenCode tok_lookup_keyword(std::string_view word);
