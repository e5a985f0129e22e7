// The instrumented file: the output fragment list that every echoed token,
// newline, directive line and inserted text is appended to, its head, and
// writing it out once at the end of the source file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tokens.h"

// Begins the instrumented file `path`: creates it (message 9 when it cannot
// be) and starts a new fragment list with the banner, the mode definitions,
// the head marker and the first #line. Nothing of the last file stays: no
// capture, no newline held back.
void out_begin_file(const std::string& path);
// Writes the fragment list to the file and closes it; nothing without an open file.
void out_finish_file(const std::string& source_id);

// An echoed token: its text and one blank (none after a raw-string piece).
// A token glued to the next (lex_token_glued), its code with OUT_GLUED
// added, goes out without the blank when the next token's echo follows it
// with nothing but line splices between them: "c :::d" (":" glued to
// "::d"), not "c : ::d", reads to a compiler as the input did. Anything else
// written after it (a probe, a line end, a directive line, a text inserted
// after it later) gives the blank back.
void out_emit_token(std::string_view text, uint32_t code);
void out_emit_token(const std::string& text, uint32_t code);
inline constexpr uint32_t OUT_GLUED = uint32_t(1) << Token::CODE_BITS;
inline uint32_t out_glued(uint32_t code, bool glued) { return glued ? code | OUT_GLUED : code; }
void out_emit_text(std::string_view text);
void out_emit_text_code(std::string_view text, uint32_t code);
void out_emit_newline();
// Ends the output line with a newline when it holds text.
void out_end_line();
// A directive line (with its newline). When the output line holds text, a
// newline comes first, and unless no_resync a "#line" for the input line.
void out_emit_directive_line(std::string_view text, bool no_resync);
// A directive line (or line marker) read while echoes are held: it is kept
// among them, in its place, and goes out with them, before the token read
// after it, so that it stays between the tokens it stood between (a #pragma
// inside a statement expression in a condition that is read ahead); true.
// Nothing is done when no echoes are held (false).
bool out_hold_directive_line(std::string_view text, bool no_resync);
// The echoes placed after the next echoed token join the held echoes (they
// stand before the token read next): for a reader that reads tokens without
// echoing them and echoes them later (a decision's condition tree), so that
// the line ends inside a name go out after it, not after the first token
// echoed later. A directive line among them (in a template argument list)
// keeps them where they are.
void out_hold_after_token();
// While `into` is set, a pragma line kept among echoes that go out is not
// written as a directive line: its text is added to `into` as the operator
// _Pragma("...") (with a blank), and only its line ends go out, so that the
// caller writes it in its place where no directive line may stand (inside
// the arguments of a probe's macro call). Returns the place set before.
std::string* out_pragma_operators(std::string* into);

// Newlines and splices that the reader passes while it reads ahead to join
// a name. While `into` is set, every such echo is appended to it instead of
// the output ("\n" for a newline, "\\\n" for a splice before the token,
// "\\@" for a splice after the token's last character); the reader keeps
// them with the token read ahead and hands them back with one of the two
// calls below, so that every token keeps its line in the output. Returns
// the place set before, for the caller to restore. Holds nest; a directive
// line read meanwhile is kept among them (out_hold_directive_line), one
// written meanwhile sends every held echo out before it.
std::string* out_hold_echoes(std::string* into);
// Whether held echoes are splices only ("\\\n" or "\\@"), which part no tokens: a
// compiler joins the lines before it reads them.
bool out_echoes_are_splices(std::string_view echoes);
// How many times a directive line has sent the held echoes out.
uint32_t out_hold_releases();
// Before a directive line: the echoes held around the read in progress (and
// those placed after the next echoed token) go out now; the read's own stay.
void out_release_outer_holds();
// Echoes placed after the next echoed token (or before the next newline,
// directive line or inserted text): those of a token that is joined into
// the current name or that follows the current token.
void out_echo_after_token(std::string_view echoes);
// A directive line met inside a name being joined (a line marker or a
// directive between the parts of a template argument list): it goes out
// with the echoes placed after the next echoed token, in its place among
// them, as out_emit_directive_line would write it then, so that the name
// keeps the line it starts on and the tokens after it keep theirs.
void out_directive_after_token(std::string_view text, bool no_resync);
// A directive line placed after the next echoed token, with the input line
// that a "#line" after it gives back (0: none, a line marker sets its own).
struct HeldDirective {
    std::string text;
    uint32_t resync_line = 0;
};
// Echoes and directive lines placed after a token ('#' in `echoes` stands
// for the next of `directives`).
struct EchoesAfterToken {
    std::string echoes;
    std::vector<HeldDirective> directives;
    bool empty() const { return echoes.empty(); }
};
// While `into` is set, the two calls above collect there instead: a token
// peeked keeps what was passed inside its own name, which goes out after
// it when it leaves the queue, not after the token echoed before it.
// Returns the place set before, for the caller to restore.
EchoesAfterToken* out_collect_after_token(EchoesAfterToken* into);
// Places collected echoes after the next echoed token, after those placed
// there already.
void out_place_after_token(const EchoesAfterToken& collected);
// Echoes of a token read ahead that follows the token just returned: those
// before it are placed after the next echoed token (as above) and taken out
// of `echoes`; a splice after it stays there. While echoes are held (the
// token returned is itself read ahead), all stay with the token.
void out_echo_before_next_token(std::string& echoes);
// Echoes of a token read ahead whose first part is joined into the current
// name (the first ">" of a ">>"): those before it are placed after the next
// echoed token (as out_echo_after_token) and taken out of `echoes`; a splice
// after it stays there, with the part left.
void out_echo_after_token_but_splice(std::string& echoes);
// Echoes of a token read ahead that is delivered after a directive line, or
// taken from the look-ahead queue: those before the token are placed now, a
// splice after it after the next echoed token. While echoes are held, they
// are added to the held ones.
void out_echo_now(std::string_view echoes);
// A line splice passed after the last character of the token just read: it
// goes out after that token is echoed.
void out_splice_after_token();

// Capture of echoed text for symbol-record texts (at most TOKEN_TEXT_MAX
// characters). The text is a view that the next capture changes.
void out_begin_capture();
void out_end_capture();
std::string_view out_capture_text();
// The captured text cut back to its first `size` characters.
void out_cut_capture(size_t size);

TokenNode* out_get_tail();
TokenNode* out_get_before_tail();
// The fragment list of the file being written (none outside a file).
TokenList* out_fragment_list();

// `text` with a backslash before every `ch`.
std::string str_escape_char(char ch, std::string_view text);

// Texts of the head that the symbol file owns: the symbol file's base name
// and the current source file's name as typed. Filled in by the symbol file;
// until then the base name comes from the -n option and the source name is
// empty. The per-file start fills in the hook of a label keyword.
struct OutputHooks {
    std::string (*symbol_file_base_name)() = nullptr;
    std::string (*source_name)() = nullptr;
    // A case or default keyword is about to be echoed (the analyser's hook).
    void (*label_keyword)(std::string_view keyword) = nullptr;
};
OutputHooks& output_hooks();

// --- Probes and the file's own definitions ----------------------------------

// Appends a probe or other inserted text with its fragment code (0, or the
// punctuation it stands for). Never captured: record texts hold source tokens.
void out_emit_probe(std::string_view text, uint32_t code);
// The same for a probe whose text is a string literal longer than a token
// holds: the fragment refers to the literal's own storage, not a copy.
void out_emit_static_probe(std::string_view text, uint32_t code);
template <size_t N>
inline void out_emit_literal_probe(const char (&text)[N], uint32_t code) {
    static_assert(N - 1 > Token::HELD, "a literal probe is longer than a token holds");
    out_emit_static_probe(std::string_view(text, N - 1), code);
}
// Inserts a text after `node` (before the first fragment when there is
// none); returns the new fragment.
TokenNode* out_insert_after(TokenNode* node, std::string_view text, uint32_t code);
// The file got a probe: it is written with the definition block, the zub.h
// inclusion and the module tail. Stays set for the rest of the file.
void out_set_has_probes();
bool out_has_probes();

// The contents of a C string literal that reads back as `text`: backslashes
// and double quotes escaped, control characters as octal escapes, and the
// second "?" of a pair as "\?" (no trigraph can form).
std::string out_string_literal(std::string_view text);
// ZUB_FNCRC: the checksum of a source identification, in which "/" counts as
// a backslash and letter case is ignored.
uint32_t out_name_checksum(std::string_view source_id);
// The run-time data file that the module tail names: DATAFILE with the
// extension "dat", or the symbol file's data file when DATAFILE is empty or
// "%DEFAULT%" (not yet escaped).
std::string out_data_file_name();
// The #define block written before the zub.h inclusion of a file with probes.
std::string out_definition_block(const std::string& source_id);
// The module tail appended to a file with probes, its leading newline included.
std::string out_module_tail(const std::string& source_id);
