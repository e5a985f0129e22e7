// Token skipping: runs of tokens that need no instrumentation are read
// through the token stream and echoed unchanged, counting nesting so that
// the run stops at the right token; inline assembler is copied as raw text.
#pragma once

#include <cstdint>

#include "tokens.h"

// Groups that tok_skip_until_ex copies as one unit.
enum : uint32_t {
    SKIP_GROUP_BRACES = 1,
    SKIP_GROUP_PARENS = 2,
    SKIP_GROUP_BRACKETS = 4,
};

// The per-file reset: the comment characters of inline assembler
// (ASSEMBLY_COMMENT_CHARS) are read anew.
void skip_reset_for_file();

// Every token that these read is echoed with tok_next_echo().

// When the next token is `open`: the opener, the balanced run and the closer.
void tok_skip_balanced_if_next(TokenCode open, TokenCode close);
// After an opener: everything up to the matching closer, which stays next.
// With TOK_LESS/TOK_GREATER, ">>" closes two levels.
void tok_skip_balanced(TokenCode open, TokenCode close);
// The same, but a closer read from the input is left the current token,
// read and not echoed, for the caller to echo (tok_echo_current): true.
// False when it stays next as after tok_skip_balanced.
bool tok_skip_balanced_to_pending(TokenCode open, TokenCode close);
// Everything up to `stop` at the top level (or `alt`, the end of input, or
// an unmatched closer of a grouped kind), which stays next.
void tok_skip_until_ex(TokenCode stop, TokenCode alt, uint32_t flags);
void tok_skip_until(TokenCode stop);
void tok_skip_until_either(TokenCode stop, TokenCode alt);
void tok_skip_until_nested(TokenCode stop, uint32_t flags);
// The argument list after __attribute__; 1 when the doubly parenthesized
// list names `naked`. The last closer of the double form stays next.
uint8_t tok_skip_attribute_args(TokenCode open, TokenCode close);
// Copies inline assembler as raw characters up to the end of its block.
void tok_copy_asm_block();
// Whether a MICROSOFT or BORLAND assembler block follows the keyword just
// read and can be copied raw: not when tokens after the keyword were read
// ahead (a condition read to its end), which then go on as tokens.
bool tok_raw_asm_follows();
// After the assembler keyword: an operand list in parentheses is copied as
// tokens; a block of the MICROSOFT and BORLAND dialects as raw text.
void tok_skip_asm_operands();
