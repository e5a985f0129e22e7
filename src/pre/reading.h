// The analyser's reading vocabulary: the few verbs with which the
// declaration parsers and the statement handlers alike read tokens from the
// token stream. The current token (its text, line and what the stream found
// for its name) and the tokens looked at ahead are kept apart: a peek never
// changes the current token; the text of a token ahead is read through the
// peek that looks at it. Every read sets the current code and the one before
// it (decl_code_before). Runs that need no analysis are the stream's
// tok_skip_* runs (token_skip.h).
#pragma once

#include <cstdint>
#include <string>

#include "tokens.h"

// Reads the next token, which becomes the current one; its code. Nothing is echoed.
TokenCode rd_read();
// Reads the next token and echoes it: a pragma line of the tool goes to the
// pragma hook, a lexical error stops with message 26, the end of input
// echoes nothing. Its code.
TokenCode rd_read_echo();
// Reads the next token and echoes it with the code `as` (a lexical error
// stops with message 26, the end of input echoes nothing); the code read.
TokenCode rd_read_echo_as(TokenCode as);
// Echoes the current token with `code`.
void rd_echo(TokenCode code);
// Reads the next token, which must be `code` (message 26 otherwise), and echoes it.
void rd_expect(TokenCode code);
// When the next token is `code`, reads and echoes it; whether it did.
bool rd_accept(TokenCode code);

// The code of the next token, consuming nothing; its text into `text` when given.
TokenCode rd_peek(std::string* text = nullptr);
// The code of the token after the last one looked at (one must be), likewise.
TokenCode rd_peek_further(std::string* text = nullptr);
// The code of the n-th token ahead (0: the next), likewise.
TokenCode rd_peek_at(uint32_t n, std::string* text = nullptr);
// A walk over the tokens ahead, one at a time from the next one, looking
// at them as it goes; `node` is the token last looked at.
struct RdLookahead {
    TokenNode* node = nullptr;
    TokenCode next(std::string* text = nullptr);
};

// A peek and the read after it without queueing, for a loop that reads most
// tokens it looks at: rd_peek_read gives the next code; before anything
// else the caller keeps the token ahead (rd_keep_peeked: as after rd_peek)
// or takes it (rd_take_peeked: as after rd_read, nothing echoed).
TokenCode rd_peek_read();
void rd_keep_peeked();
TokenCode rd_take_peeked();
// The same, echoed (as after rd_read_echo).
TokenCode rd_take_peeked_echo();
// Or the caller hands the token to a run of the stream that starts with
// tok_peek_read (rd_read_through): the run takes it first, as it would
// take it from the queue after rd_peek; the current name state is as after
// rd_peek, the current text the token's.
void rd_pass_peeked();

// After an opener: echoes up to the matching closer, reads and echoes it; its code.
TokenCode rd_read_through(TokenCode open, TokenCode close);
// When the next token is `open`: reads and echoes it, the group and its closer.
void rd_skip_group_if_next(TokenCode open, TokenCode close);
// After "[[" (one token): echoes the attribute through its "]]".
void rd_skip_attribute_group();
