// The token stream and the current token.
#include "token_stream.h"

#include "lexer.h"
#include "output.h"
#include "preanal.h"
#include "preerror.h"
#include "qualified_names.h"
#include "symbol_file.h"

std::string g_tok_text;
uint32_t g_cur_line = 1;
std::string g_cur_file;
uint32_t g_stmt_count = 0;
uint32_t g_directive_line = 0;
bool g_omp_for_pending = false;

TokenList* g_tok_queue = nullptr;
LookaheadSlot g_slots[2];
int g_slot_count = 0;

static StreamHooks g_stream_hooks;
static constexpr size_t TEXT_RESERVE = 64;
StreamHooks& stream_hooks() { return g_stream_hooks; }

namespace {

// "#", then "pragma", then " omp", then " for", in this order.
void omp_test(const std::string& text) {
    size_t at = text.find('#');
    if (at != std::string::npos) at = text.find("pragma", at);
    if (at != std::string::npos) at = text.find(" omp", at);
    if (at != std::string::npos) at = text.find(" for", at);
    if (at != std::string::npos) g_omp_for_pending = true;
}

void queue_current(TokenCode code) {
    if (!g_tok_queue) g_tok_queue = toklist_create();
    toklist_append(g_tok_queue, code, g_cur_line, g_tok_text);
}

void empty_slot(LookaheadSlot& slot) {
    slot.code = TOK_NONE;
    slot.line = 0;
    slot.blank_after = slot.template_name = false;
}

// Drops slot 0: slot 1 moves up and is emptied.
[[gnu::always_inline]] inline void shift_slots() {
    LookaheadSlot& first = g_slots[0];
    LookaheadSlot& second = g_slots[1];
    if (g_slot_count > 1) {
        first.text.swap(second.text);
        first.echoes.swap(second.echoes);
        first.code = second.code;
        first.line = second.line;
        first.blank_after = second.blank_after;
        first.template_name = second.template_name;
        // The emptied slot's text is stale and is not looked at; its echoes are.
        second.echoes.clear();
        empty_slot(second);
    } else {
        empty_slot(first);
    }
    if (g_slot_count > 0) --g_slot_count;
}

// Slot 0 becomes the current token: its text, line and code; slot 1 moves
// up. The newlines passed before it are the caller's to place.
[[gnu::always_inline]] inline TokenCode take_slot0() {
    LookaheadSlot& first = g_slots[0];
    g_tok_text.swap(first.text);
    g_cur_line = first.line;
    TokenCode code = static_cast<TokenCode>(first.code);
    shift_slots();
    return code;
}

}  // namespace

void tok_reset_for_file(const std::string& source_name) {
    g_cur_file = source_name;
    g_tok_text.clear();
    g_cur_line = 1;
    g_stmt_count = 0;
    g_directive_line = 0;
    g_omp_for_pending = false;
    toklist_destroy(g_tok_queue);
    g_tok_queue = toklist_create();
    for (LookaheadSlot& slot : g_slots) {
        empty_slot(slot);
        slot.text.clear();
        slot.echoes.clear();
    }
    g_slot_count = 0;
    // Texts held outside the string objects: a token read ahead passes to
    // the current text by exchanging the two.
    g_tok_text.reserve(TEXT_RESERVE);
    for (LookaheadSlot& slot : g_slots) slot.text.reserve(TEXT_RESERVE);
}

void slot_lex(int slot) {
    LookaheadSlot& s = g_slots[slot];
    // The newlines passed on the way stay with the token until it is placed.
    s.echoes.clear();
    out_hold_echoes(&s.echoes);
    s.code = lex_get_token(s.text);
    out_hold_echoes(nullptr);
    s.line = g_cur_line;
    s.blank_after = lex_is_followed_by_blank() != 0;
    s.template_name = false;
    if (g_slot_count <= slot) g_slot_count = slot + 1;
}

void slot_echoes_after_token(int slot) {
    std::string& echoes = g_slots[slot].echoes;
    out_echo_after_token(echoes);
    echoes.clear();
}

void slot_shift() { shift_slots(); }

void line_marker_pass_through(const std::string& text) {
    src_update_input_flag(g_cur_file);
    symfile_write_record(0, REC_LINE_AT_FUNCTION, g_block_level, g_cur_line, g_stmt_count, g_cur_file);
    out_emit_directive_line(text, true);
}

namespace {

// The token in slot 0 follows the token just returned: the newlines before
// it go out after that token is echoed.
inline TokenCode returned(TokenCode code) {
    if (g_slot_count > 0) slot_joined(0);
    return code;
}

// The next raw token: from the slots, else from the lexer.
TokenCode next_raw() {
    if (g_slot_count == 0) return lex_get_token(g_tok_text);
    if (!g_slots[0].echoes.empty()) {
        // Read ahead before a directive line that has gone out since.
        out_echo_now(g_slots[0].echoes);
        g_slots[0].echoes.clear();
    }
    return take_slot0();
}

// Takes a raw token on: directive lines and line markers go out and the
// next token is read; words are resolved and joined.
[[gnu::noinline]] TokenCode take_raw(TokenCode code) {
    for (;; code = next_raw()) {
        switch (code) {
        case TOK_DIRECTIVE:
            omp_test(g_tok_text);
            out_emit_directive_line(g_tok_text, false);
            break;
        case TOK_LINE_DIRECTIVE:
            line_marker_pass_through(g_tok_text);
            break;
        case TOK_IDENT:
            return returned(tok_join_qualified_name(TOK_IDENT));
        case TOK_SCOPE:
            return returned(lang_is_c() ? TOK_SCOPE : qual_global_name_step());
        default:
            return returned(code);
        }
    }
}

[[gnu::noinline]] TokenCode tok_read_general(bool bypass) {
    if (!bypass && g_tok_queue && g_tok_queue->first) {
        Token& token = g_tok_queue->first->token;
        TokenCode code = static_cast<TokenCode>(token.code);
        g_cur_line = token.line;
        g_tok_text.assign(token.text());
        toklist_pop_front(g_tok_queue);
        return code;
    }
    return take_raw(next_raw());
}

}  // namespace

TokenCode tok_read(bool bypass) {
    if (!bypass && g_tok_queue && g_tok_queue->first) [[unlikely]]
        return tok_read_general(bypass);
    TokenCode code;
    if (g_slot_count == 0) {
        code = lex_get_token(g_tok_text);
    } else if (g_slot_count == 1 && g_slots[0].echoes.empty()) {
        // The one token read ahead, with nothing passed before it.
        code = take_slot0();
    } else {
        return tok_read_general(bypass);
    }
    switch (code) {
    case TOK_IDENT:
        return returned(tok_join_qualified_name(TOK_IDENT));
    case TOK_DIRECTIVE:
    case TOK_LINE_DIRECTIVE:
    case TOK_SCOPE:
        return take_raw(code);
    default:
        return code;
    }
}

TokenCode tok_next() { return tok_read(false); }

TokenCode tok_peek() {
    if (g_tok_queue && g_tok_queue->first) return static_cast<TokenCode>(g_tok_queue->first->token.code);
    uint32_t saved = g_cur_line;
    TokenCode code = tok_read(false);
    queue_current(code);
    g_cur_line = saved;
    return code;
}

TokenCode tok_peek_further() {
    uint32_t saved = g_cur_line;
    if (g_tok_queue && g_tok_queue->last) g_cur_line = g_tok_queue->last->token.line;
    TokenCode code = tok_read(true);
    queue_current(code);
    g_cur_line = saved;
    return code;
}

TokenCode tok_peek_keeping_text(TokenCode (*peek)()) {
    // A peek at a queued token changes nothing.
    if (peek == tok_peek && g_tok_queue && g_tok_queue->first) return tok_peek();
    static std::string saved;
    saved.assign(g_tok_text);
    TokenCode code = peek();
    g_tok_text.swap(saved);
    return code;
}

TokenCode tok_next_echo() {
    TokenCode code = tok_next();
    switch (code) {
    case TOK_EOF:
        break;
    case TOK_LEX_ERROR:
        report_syntax_error("");
    case TOK_PRAGMA_LINE:
        if (g_stream_hooks.pragma_line)
            g_stream_hooks.pragma_line(g_tok_text);
        else
            out_emit_directive_line(g_tok_text, false);
        break;
    default:
        out_emit_token(g_tok_text, code);
        break;
    }
    return code;
}

void report_syntax_error(std::string_view extra) {
    set_error_line(g_cur_line);
    set_error_args(g_cur_file, extra);
    lex_close_input();
    report_error(MSG_SYNTAX_ERROR, REPORT_FATAL);
    fatal_stop();
}
