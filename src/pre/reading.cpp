// The analyser's reading vocabulary.
#include "reading.h"

#include <utility>
#include <vector>

#include "analyser_state.h"
#include "conditions.h"
#include "output.h"
#include "preerror.h"
#include "qualified_names.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

// The name state now, put aside while a token ahead is read; its qualifier
// text into `text`.
NameState save_name_state(std::string& text) {
    NameState state{g_last_symbol, g_qualifier_symbol, NameState::NO_TEXT};
    if (!g_qualifier_text.empty()) {
        text.assign(g_qualifier_text);
        state.text = 0;
    }
    return state;
}

// Whether the name state differs from one saved with its text.
bool name_state_changed(const NameState& saved, const std::string& text) {
    if (g_last_symbol != saved.last || g_qualifier_symbol != saved.qualifier) return true;
    return saved.text == NameState::NO_TEXT ? !g_qualifier_text.empty() : g_qualifier_text != text;
}

// Sets the name state; `text` is the qualifier text when it has one.
void set_name_state(const NameState& state, const std::string& text) {
    g_last_symbol = state.last;
    g_qualifier_symbol = state.qualifier;
    if (state.text == NameState::NO_TEXT)
        g_qualifier_text.clear();
    else
        g_qualifier_text.assign(text);
}

// The number of tokens in the stream's queue.
uint32_t queued_count() { return g_tok_queue ? toklist_get_count(g_tok_queue) : 0; }

PeekedNames& peeked_names() { return g_anal.reading.peeked_names; }

// The name state now, kept for the token queued last.
void push_current_name() {
    PeekedNames& names = peeked_names();
    PeekedNames::Entry entry{g_tok_queue_taken + queued_count() - 1, {g_last_symbol, g_qualifier_symbol, NameState::NO_TEXT}};
    if (!g_qualifier_text.empty()) {
        entry.state.text = static_cast<uint32_t>(names.texts.size());
        names.texts.push_back(g_qualifier_text);
    }
    names.entries.push_back(entry);
}

// Drops the states of the tokens taken since; whether the next token taken
// from the queue has a state kept.
bool next_has_name() {
    PeekedNames& names = peeked_names();
    while (!names.empty() && names.entries[names.first].token < g_tok_queue_taken) names.pop_front();
    return !names.empty() && queued_count() > 0 && names.entries[names.first].token == g_tok_queue_taken;
}

// The first state kept becomes the name state and is dropped.
void take_first_name() {
    PeekedNames& names = peeked_names();
    const NameState& state = names.entries[names.first].state;
    set_name_state(state, state.text == NameState::NO_TEXT ? g_qualifier_text : names.texts[state.text]);
    names.pop_front();
}

// The text of the first queued token into `text`, when given.
void first_queued_text(std::string* text) {
    if (text) *text = g_tok_queue->first->token.text();
}

// A look ahead with the stream's `peek` that leaves the current token as it
// was; the peeked token's text into `text` when given.
TokenCode peek_apart(TokenCode (*peek)(), std::string* text) {
    uint32_t before = queued_count();
    NameState current = save_name_state(g_anal.reading.current_qualifier_text);
    TokenCode code = tok_peek_keeping_text(peek);
    if (queued_count() > before) {
        if (text) *text = g_tok_queue->last->token.text();
        if (name_state_changed(current, g_anal.reading.current_qualifier_text)) {
            push_current_name();
            set_name_state(current, g_anal.reading.current_qualifier_text);
        }
    }
    return code;
}

// The current code and the one before it after a read of `code`.
inline TokenCode read_done(TokenCode code) {
    g_anal.decl_previous_code = g_anal.decl_current_code;
    g_anal.decl_current_code = code;
    return code;
}

// A read with `read` while name states of these peeks are queued: a name
// peeked here gets back what the token stream found for it.
[[gnu::noinline]] TokenCode read_restoring(TokenCode (*read)()) {
    bool peeked_here = next_has_name();
    TokenCode code = read();
    if (peeked_here) take_first_name();
    return read_done(code);
}

// Reads the next token with `read`.
template <TokenCode (*read)()>
[[gnu::always_inline]] inline TokenCode read_with() {
    if (!peeked_names().empty()) [[unlikely]]
        return read_restoring(read);
    return read_done(read());
}

}  // namespace

// A token, unechoed.
TokenCode rd_read() { return read_with<tok_next>(); }

// A token, echoed.
TokenCode rd_read_echo() { return read_with<tok_next_echo>(); }

// A token, echoed with the code `as`.
TokenCode rd_read_echo_as(TokenCode as) {
    TokenCode read = rd_read();
    if (read == TOK_LEX_ERROR) report_syntax_error("");
    if (read != TOK_EOF) out_emit_token(g_tok_text, out_glued(as, g_tok_glued));
    return read;
}

// Echoes the current token.
void rd_echo(TokenCode code) { out_emit_token(g_tok_text, out_glued(code, g_tok_glued)); }

// The token `code`, echoed; message 26 for any other.
void rd_expect(TokenCode code) {
    if (rd_read() != code) report_fatal_at_line(MSG_SYNTAX_ERROR);
    out_emit_token(g_tok_text, out_glued(code, g_tok_glued));
}

// The token `code` when it comes next, echoed.
bool rd_accept(TokenCode code) {
    if (rd_peek() != code) return false;
    rd_read_echo();
    return true;
}

// The code of the next token, current token kept.
TokenCode rd_peek(std::string* text) {
    // A look at a token already queued reads nothing.
    if (g_tok_queue && g_tok_queue->first) {
        first_queued_text(text);
        return static_cast<TokenCode>(g_tok_queue->first->token.code);
    }
    return peek_apart(tok_peek, text);
}

// The code after the tokens looked at, current token kept.
TokenCode rd_peek_further(std::string* text) { return peek_apart(tok_peek_further, text); }

// The next token ahead of the walk, looked at.
TokenCode RdLookahead::next(std::string* text) {
    if (!node) {
        rd_peek();
        node = g_tok_queue->first;
    } else {
        if (!node->next) rd_peek_further();
        node = node->next;
    }
    if (text) *text = node->token.text();
    return static_cast<TokenCode>(node->token.code);
}

// The n-th token ahead, looked at.
TokenCode rd_peek_at(uint32_t n, std::string* text) {
    RdLookahead ahead;
    TokenCode code = ahead.next(text);
    for (uint32_t i = 0; i < n; ++i) code = ahead.next(text);
    return code;
}

// The next code, read but not yet taken: kept or taken next.
TokenCode rd_peek_read() {
    // A token already queued: the peek and the read are rd_peek and rd_read.
    if (queued_count() > 0) return rd_peek();
    g_anal.reading.aside_state = save_name_state(g_anal.reading.aside_qualifier_text);
    g_tok_text.swap(g_anal.reading.aside_text);
    TokenCode code = tok_peek_read();
    g_anal.reading.aside = true;
    // A read that queued tokens of its own queued this one after them.
    if (queued_count() > 0) rd_keep_peeked();
    return code;
}

// The token of rd_peek_read stays next, the current token as before it.
void rd_keep_peeked() {
    if (!g_anal.reading.aside) return;
    g_anal.reading.aside = false;
    tok_keep_peeked();
    if (queued_count() > 0 && name_state_changed(g_anal.reading.aside_state, g_anal.reading.aside_qualifier_text)) {
        push_current_name();
        set_name_state(g_anal.reading.aside_state, g_anal.reading.aside_qualifier_text);
    }
    g_tok_text.swap(g_anal.reading.aside_text);
}

// The token of rd_peek_read is left to the stream's run that comes next.
void rd_pass_peeked() {
    if (!g_anal.reading.aside) return;
    g_anal.reading.aside = false;
    set_name_state(g_anal.reading.aside_state, g_anal.reading.aside_qualifier_text);
}

// The token of rd_peek_read becomes the current one.
TokenCode rd_take_peeked() {
    if (!g_anal.reading.aside) return rd_read();
    g_anal.reading.aside = false;
    return read_done(tok_take_peeked());
}

// The token of rd_peek_read becomes the current one, echoed.
TokenCode rd_take_peeked_echo() {
    if (!g_anal.reading.aside) return rd_read_echo();
    g_anal.reading.aside = false;
    return read_done(tok_take_peeked_echo());
}

// group: ... closer (after its opener), echoed through the closer
TokenCode rd_read_through(TokenCode open, TokenCode close) {
    // A closer that the skip read from the input is echoed as it is; one
    // from the queue is read as any other.
    if (tok_skip_balanced_to_pending(open, close)) return read_done(tok_echo_current(close));
    return rd_read_echo();
}

// group?: opener ... closer, echoed when `open` comes next
void rd_skip_group_if_next(TokenCode open, TokenCode close) {
    if (rd_peek() != open) return;
    rd_read_echo();
    rd_read_through(open, close);
}

// [[ ... ]]: the words, with their argument groups, through the two "]"
void rd_skip_attribute_group() {
    tok_skip_until_ex(TOK_RBRACKET, TOK_EOF, SKIP_GROUP_BRACES | SKIP_GROUP_PARENS | SKIP_GROUP_BRACKETS);
    if (rd_read_echo() == TOK_RBRACKET && rd_peek() == TOK_RBRACKET) rd_read_echo();
}
