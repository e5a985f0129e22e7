// The token stream and the current token: the text, line and file of the
// token last read, the statement count and the line of the last line marker,
// read by every part of the instrumenter and by the symbol-record writer.
// The stream passes directive lines and line markers straight to the output,
// turns words into keywords, type names or identifiers (joining qualified
// names), and lets the analyser look ahead through a queue of peeked tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tokens.h"

extern std::string g_tok_text;       // text of the current token
extern uint32_t g_cur_line;          // input line of the current token; the lexer's line counter
extern bool g_tok_glued;             // the current token is glued to the next (lex_token_glued)
extern std::string g_cur_file;       // file the current input comes from
extern bool g_cur_file_system;       // its line marker flags it a system header (3)
extern uint32_t g_stmt_count;        // statement count of the current function
extern uint32_t g_directive_line;    // line counter when the last line marker was read
// The loops still ahead of an OpenMP or OpenACC loop directive (#pragma omp
// for, simd, taskloop, distribute, loop; #pragma acc loop): their nest of
// collapse(n) loops keeps its tests. 0: none.
extern uint32_t g_omp_for_pending;

// Tokens peeked but not yet returned, first in, first out.
extern TokenList* g_tok_queue;
// The tokens taken from the queue since the file began: the first queued
// token is the one with this number, counting every token ever queued.
extern uint64_t g_tok_queue_taken;

// The per-file reset of the token stream: the current file becomes the
// source name (no system header), the line 1, the text, statement count, directive line and
// omp flag are cleared, the queue and the look-ahead slots emptied.
void tok_reset_for_file(const std::string& source_name);

TokenCode tok_next();
// Reads the directive line that comes next (with its continuation lines) and
// takes it on as a token read would: a line marker renumbers the lines.
void tok_pass_directive_line();
// With bypass the queue is not looked at (only tok_peek_further uses it).
TokenCode tok_read(bool bypass);
// The code of the next token, consuming nothing. With an empty queue the
// peeked token's text becomes the current text (the line stays).
TokenCode tok_peek();
// The code of the token after the last queued one (the queue must not be
// empty); its text becomes the current text.
TokenCode tok_peek_further();
// A look ahead (tok_peek or tok_peek_further) that leaves the current text
// as it was, for a caller that still needs the current token's text.
TokenCode tok_peek_keeping_text(TokenCode (*peek)() = tok_peek);
// Whether tokens after the current one have been read ahead (peeked, or
// held by the name joining): the lexer then stands past them, and raw text
// read from it does not follow the current token.
bool tok_read_ahead();
// Reads a token and echoes it to the output: a pragma line of the tool goes
// to the pragma hook, a lexical error stops with message 26, the end of
// input echoes nothing. Returns the code read.
TokenCode tok_next_echo();
// Echoes the current token, `code`, as tok_next_echo echoes the token it reads.
TokenCode tok_echo_current(TokenCode code);
// Whether tokens wait in the look-ahead queue.
bool tok_queued();
// A peek and the read after it without the queue, for a caller that reads
// most tokens it peeks at once: tok_peek_read returns the next token's
// code, as tok_peek would. The caller then, before anything else, either
// keeps the token (tok_keep_peeked: the stream is as after that peek) or
// takes it (tok_take_peeked: as after the read that follows the peek, which
// returns its code; tok_take_peeked_echo echoes it too, as tok_next_echo),
// or hands it on to a run that starts with tok_peek_read (which then gives
// the same token again). With tokens queued, these are the peek and the
// read themselves.
TokenCode tok_peek_read();
void tok_keep_peeked();
TokenCode tok_take_peeked();
TokenCode tok_take_peeked_echo();
// Whether tok_peek_read read a token from the input that is neither kept
// nor taken yet.
bool tok_peek_pending();
// Message 26 at the current file and line; does not return.
[[noreturn]] void report_syntax_error(std::string_view extra);

struct SymbolEntry;

// Filled in by the analyser, which the reader comes before: what becomes of
// a pragma line of the tool that tok_next_echo() reads (pragma_handle_line;
// unset, the line goes out as it is, as a directive line on a line of its
// own), the current block level and the current scope.
struct StreamHooks {
    void (*pragma_line)(std::string_view text) = nullptr;
    // Values of the analyser, read where they are needed (a pointer, so
    // that a token read makes no call for them):
    const uint32_t* block_level = nullptr;       // the level of a line-marker record (0 without it)
    SymbolEntry* const* lookup_scope = nullptr;  // where names are looked up (file scope without it)
};
StreamHooks& stream_hooks();

// A raw token that a token read is made of: one of the several of a joined
// name ("x", ".", "template", "f"), or the one raw token of a word.
struct TokenPart {
    uint32_t code;  // the raw token's code (TOK_IDENT for a word; TOK_SHR for the ">" of a ">>" that
                    // closes the name's argument list, the second ">" the next token)
    std::string text;
    uint32_t line;
    bool glued;  // glued to the raw token after it (lex_token_glued)
};
// Where the name joining records the raw tokens of each name it reads, the
// first included; the reader of the list empties it before each read. Null
// (the instrumenter's own runs): nothing is recorded. The tests read it to
// see how far a name that the stream joined reaches in the input.
extern std::vector<TokenPart>* g_tok_parts;
inline void tok_record_part(uint32_t code, std::string_view text, uint32_t line, bool glued) {
    if (g_tok_parts) [[unlikely]]
        g_tok_parts->push_back({code, std::string(text), line, glued});
}

// --- Shared with the name joining -----------------------------------------

// Raw tokens that the lexer produced beyond the current token and that the
// stream has not delivered yet. Slot 1 is used only while slot 0 is.
struct LookaheadSlot {
    std::string text;
    uint32_t code = TOK_NONE;
    uint32_t line = 0;
    bool blank_after = false;    // a blank follows the token in its line
    bool glued = false;          // it is glued to the next token (lex_token_glued)
    bool template_name = false;  // set and used by the template-argument reader
    std::string echoes;          // newlines and splices passed before the token, not yet in the output
};
extern LookaheadSlot g_slots[2];
extern int g_slot_count;

// Lexes one raw token into a slot with its line and blank flag; a line
// marker on the way is taken on and kept among the newlines before it.
void slot_lex(int slot);
// Drops slot 0: slot 1 moves up and is emptied.
void slot_shift();
// The token in the slot is joined into the current name: the newlines passed
// before it go out after the name.
void slot_echoes_after_token(int slot);
inline void slot_joined(int slot) {
    if (!g_slots[slot].echoes.empty()) slot_echoes_after_token(slot);
}
