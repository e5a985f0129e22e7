// The token stream and the current token.
#include "token_stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "lexer.h"
#include "output.h"
#include "preerror.h"
#include "qualified_names.h"
#include "symbol_file.h"

std::string g_tok_text;
uint32_t g_cur_line = 1;
bool g_tok_glued = false;
std::string g_cur_file;
bool g_cur_file_system = false;
uint32_t g_stmt_count = 0;
uint32_t g_directive_line = 0;
uint32_t g_omp_for_pending = 0;

TokenList* g_tok_queue = nullptr;
uint64_t g_tok_queue_taken = 0;
LookaheadSlot g_slots[2];
int g_slot_count = 0;
std::vector<TokenPart>* g_tok_parts = nullptr;

// The newlines and splices that a peek passed before a queued token, and
// those passed inside it (with the directive lines among them), with its
// node, in queue order: they go out when the token leaves the queue, so
// that the tokens echoed before it and the token itself keep their lines.
struct QueuedEchoes {
    const TokenNode* node;
    std::string before;
    EchoesAfterToken after;
};
static std::deque<QueuedEchoes> g_queued_echoes;

static StreamHooks g_stream_hooks;
// What tok_peek_keeping_text reads into: the text of the token it peeked last.
static std::string g_peeked_text;
static constexpr size_t TEXT_RESERVE = 64;

// A token that tok_peek_read read as a peek reads it, before the caller
// keeps it (it is queued as that peek would have queued it) or takes it
// (as the read after that peek would have taken it from the queue).
struct PeekRead {
    bool pending = false;
    TokenCode code = TOK_NONE;
    uint32_t line_before = 0;
    bool glued_before = false;  // the current token's glue before the read
    bool glued = false;         // the read token's
    std::string passed;
    EchoesAfterToken inside;
};
static PeekRead g_peek_read;
StreamHooks& stream_hooks() { return g_stream_hooks; }

namespace {

// The words of a directive line, the parenthesized arguments of its clauses
// left out: "#pragma omp for collapse(2)" gives pragma, omp, for, collapse.
// The argument text of each clause is kept by the clause's name.
struct DirectiveWords {
    std::vector<std::string_view> words;
    std::vector<std::pair<std::string_view, std::string_view>> clauses;
};

DirectiveWords directive_words(std::string_view text) {
    DirectiveWords out;
    size_t i = text.find('#');
    if (i == std::string_view::npos) return out;
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (++i; i < text.size();) {
        if (is_word(text[i])) {
            size_t start = i;
            while (i < text.size() && is_word(text[i])) ++i;
            out.words.push_back(text.substr(start, i - start));
        } else if (text[i] == '(') {
            size_t start = ++i;
            for (int depth = 1; i < text.size() && depth > 0; ++i) depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
            if (!out.words.empty()) out.clauses.emplace_back(out.words.back(), text.substr(start, i - 1 - start));
        } else {
            ++i;
        }
    }
    return out;
}

// An OpenMP or OpenACC directive of a loop nest whose loops must keep their
// own tests: the number of loops (collapse(n), ordered(n), the sizes of a
// tile), else 0. The directives that stand inside a loop or before a
// function (declare, end, cancel, ordered, ...) are none.
uint32_t omp_loop_count(std::string_view text) {
    DirectiveWords d = directive_words(text);
    if (d.words.size() < 3 || d.words[0] != "pragma") return 0;
    bool omp = d.words[1] == "omp";
    if (!omp && d.words[1] != "acc") return 0;
    static const std::string_view k_omp_loops[] = {"for", "simd", "taskloop", "distribute", "loop", "tile", "unroll"};
    static const std::string_view k_not_loops[] = {"declare", "end", "cancel", "cancellation", "ordered", "scan",
                                                   "begin"};
    if (omp && std::find(std::begin(k_not_loops), std::end(k_not_loops), d.words[2]) != std::end(k_not_loops))
        return 0;
    bool loop = false;
    for (size_t k = 2; k < d.words.size(); ++k) {
        if (omp ? std::find(std::begin(k_omp_loops), std::end(k_omp_loops), d.words[k]) != std::end(k_omp_loops)
                : d.words[k] == "loop")
            loop = true;
    }
    if (!loop) return 0;
    uint32_t count = 1;
    for (const auto& [name, argument] : d.clauses) {
        uint32_t n = 0;
        if (name == "collapse" || name == "ordered") {
            size_t at = argument.find_first_not_of(" \t");
            while (at < argument.size() && std::isdigit(static_cast<unsigned char>(argument[at])) && n < 1000)
                n = n * 10 + static_cast<uint32_t>(argument[at++] - '0');
        } else if (name == "sizes" || name == "tile") {
            n = static_cast<uint32_t>(std::count(argument.begin(), argument.end(), ',')) + 1;
        }
        count = std::max(count, n);
    }
    return count;
}

// A loop directive makes the loops of its nest keep their tests.
void omp_test(const std::string& text) {
    if (uint32_t loops = omp_loop_count(text)) g_omp_for_pending = loops;
}

void queue_current(TokenCode code) {
    if (!g_tok_queue) g_tok_queue = toklist_create(true);
    toklist_append_char(g_tok_queue, code, g_cur_line, g_tok_text, 0)->glued = g_tok_glued;
}

// A queued token's echoes: those before it now, those inside it after the
// next echoed token.
void place_queued_echoes(const QueuedEchoes& queued) {
    out_echo_now(queued.before);
    out_place_after_token(queued.after);
}

// A directive line goes out when it is read: the newlines kept for the
// tokens queued before it go out first, in input order: after those held
// for the tokens before them, before those that the read in progress passed.
void release_queued_echoes() {
    if (g_queued_echoes.empty()) return;
    out_release_outer_holds();
    std::string* held = out_hold_echoes(nullptr);
    for (const QueuedEchoes& queued : g_queued_echoes) place_queued_echoes(queued);
    out_hold_echoes(held);
    g_queued_echoes.clear();
}

// A peek: the next token is read and queued with what was passed before it
// and inside it. A directive line or line marker passed before it stays
// among those newlines, in its place: it goes out before the token, not
// before the tokens echoed ahead of it (a pragma inside a statement
// expression in a condition that is looked through before its statement).
TokenCode read_into_queue(bool bypass) {
    std::string passed;
    EchoesAfterToken inside;
    std::string* outer = out_hold_echoes(&passed);
    EchoesAfterToken* outer_inside = out_collect_after_token(&inside);
    TokenCode code = tok_read(bypass);
    out_collect_after_token(outer_inside);
    out_hold_echoes(outer);
    queue_current(code);
    if (!passed.empty() || !inside.empty())
        g_queued_echoes.push_back({g_tok_queue->last, std::move(passed), std::move(inside)});
    return code;
}

void empty_slot(LookaheadSlot& slot) {
    slot.code = TOK_NONE;
    slot.line = 0;
    slot.blank_after = slot.template_name = slot.glued = false;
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
        first.glued = second.glued;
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
    g_tok_glued = first.glued;
    TokenCode code = static_cast<TokenCode>(first.code);
    shift_slots();
    return code;
}

// The flags after a line marker's file name hold 3: a system header.
bool marks_system_header(std::string_view text) {
    size_t quote = text.rfind('"');
    if (quote == std::string_view::npos) return false;
    for (size_t i = quote + 1; i < text.size(); ++i)
        if (text[i] == '3' && (i + 1 == text.size() || !isdigit(static_cast<unsigned char>(text[i + 1]))) &&
            isblank(static_cast<unsigned char>(text[i - 1])))
            return true;
    return false;
}

// Takes a line marker on: the system-header flag, the exclusion test, the
// line-map record, the output (kept among the held newlines while tokens
// are read ahead).
void line_marker_pass_through(const std::string& text) {
    g_cur_file_system = marks_system_header(text);
    bool kept = out_hold_directive_line(text, true);
    if (!kept) release_queued_echoes();
    src_update_input_flag(g_cur_file);
    uint32_t level = g_stream_hooks.block_level ? *g_stream_hooks.block_level : 0;
    symfile_write_record(0, REC_LINE_AT_FUNCTION, level, g_cur_line, g_stmt_count, g_cur_file);
    if (!kept) out_emit_directive_line(text, true);
}

}  // namespace

void tok_pass_directive_line() {
    std::string text;
    for (;;) {
        TokenCode code = lex_get_token(text);
        if (code == TOK_LINE_DIRECTIVE) {
            line_marker_pass_through(text);
            return;
        }
        if (code != TOK_DIRECTIVE && code != TOK_PRAGMA_LINE) return;
        out_emit_directive_line(text, false);
        if (!lex_directive_continues()) return;
    }
}

void tok_reset_for_file(const std::string& source_name) {
    g_cur_file = source_name;
    g_cur_file_system = false;
    g_tok_text.clear();
    g_cur_line = 1;
    g_tok_glued = false;
    g_stmt_count = 0;
    g_directive_line = 0;
    g_omp_for_pending = false;
    toklist_destroy(g_tok_queue);
    g_tok_queue = toklist_create(true);
    g_tok_queue_taken = 0;
    g_queued_echoes.clear();
    g_peek_read.pending = false;
    g_peek_read.passed.clear();
    g_peek_read.inside = EchoesAfterToken();
    for (LookaheadSlot& slot : g_slots) {
        empty_slot(slot);
        slot.text.clear();
        slot.echoes.clear();
    }
    g_slot_count = 0;
    // Texts held outside the string objects: a token read ahead passes to
    // the current text by exchanging the two.
    g_tok_text.reserve(TEXT_RESERVE);
    g_peeked_text.reserve(TEXT_RESERVE);
    for (LookaheadSlot& slot : g_slots) slot.text.reserve(TEXT_RESERVE);
}

namespace {

// Line markers lexed into a slot are taken on and kept among the newlines
// held before its token (they go out with them): gcc -E writes one between
// the parts of a name that a system header's macro writes ("C" and "::run"
// of void C::run()), and the parts still join across it.
[[gnu::noinline]] void slot_past_line_markers(LookaheadSlot& s) {
    do line_marker_pass_through(s.text);
    while ((s.code = lex_get_token(s.text)) == TOK_LINE_DIRECTIVE);
}

}  // namespace

void slot_lex(int slot) {
    LookaheadSlot& s = g_slots[slot];
    // The newlines passed on the way stay with the token until it is placed.
    s.echoes.clear();
    std::string* outer = out_hold_echoes(&s.echoes);
    bool current_glued = g_tok_glued;  // the lexer sets it for the token it reads
    s.code = lex_get_token(s.text);
    if (s.code == TOK_LINE_DIRECTIVE) [[unlikely]]
        slot_past_line_markers(s);
    out_hold_echoes(outer);
    s.line = g_cur_line;
    s.blank_after = lex_is_followed_by_blank() != 0;
    s.glued = g_tok_glued;
    g_tok_glued = current_glued;
    s.template_name = false;
    if (g_slot_count <= slot) g_slot_count = slot + 1;
}

void slot_echoes_after_token(int slot) {
    std::string& echoes = g_slots[slot].echoes;
    out_echo_after_token(echoes);
    echoes.clear();
}

void slot_shift() { shift_slots(); }

namespace {

// The token in slot 0 follows the token just returned: the newlines before
// it go out after that token is echoed; a splice after it stays with it.
inline TokenCode returned(TokenCode code) {
    if (g_slot_count > 0 && !g_slots[0].echoes.empty()) out_echo_before_next_token(g_slots[0].echoes);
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
            if (out_hold_directive_line(g_tok_text, false)) break;  // it goes out among the held echoes
            release_queued_echoes();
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
        g_cur_line = toknode::line_at(g_tok_queue->first.number);
        g_tok_glued = token.glued;
        // Most often the token was peeked last and its text is still the current one.
        std::string_view text = token.text();
        // (The queue holds its texts apart: clear and append cost less than assign.)
        if (g_tok_text.size() != text.size() ||
            (!text.empty() && std::memcmp(g_tok_text.data(), text.data(), text.size()) != 0)) {
            g_tok_text.clear();
            g_tok_text.append(text);
        }
        if (!g_queued_echoes.empty() && g_queued_echoes.front().node == g_tok_queue->first) {
            place_queued_echoes(g_queued_echoes.front());
            g_queued_echoes.pop_front();
        }
        toklist_pop_front(g_tok_queue);
        ++g_tok_queue_taken;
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
    bool glued = g_tok_glued;
    TokenCode code = read_into_queue(false);
    g_cur_line = saved;
    g_tok_glued = glued;
    return code;
}

TokenCode tok_peek_further() {
    uint32_t saved = g_cur_line;
    bool glued = g_tok_glued;
    TokenCode code = read_into_queue(true);
    g_cur_line = saved;
    g_tok_glued = glued;
    return code;
}

bool tok_read_ahead() { return (g_tok_queue && g_tok_queue->first) || g_slot_count > 0; }

TokenCode tok_peek_keeping_text(TokenCode (*peek)()) {
    // A peek at a queued token changes nothing.
    if (peek == tok_peek && g_tok_queue && g_tok_queue->first) return tok_peek();
    // The peek reads into a text of its own, which keeps the peeked text.
    g_tok_text.swap(g_peeked_text);
    TokenCode code = peek();
    g_tok_text.swap(g_peeked_text);
    return code;
}

TokenCode tok_peek_read() {
    if (g_peek_read.pending) return g_peek_read.code;  // read already, neither kept nor taken yet
    if (g_tok_queue && g_tok_queue->first) return static_cast<TokenCode>(g_tok_queue->first->token.code);
    // What read_into_queue does, but the token is queued only when kept.
    PeekRead& peeked = g_peek_read;
    peeked.line_before = g_cur_line;
    peeked.glued_before = g_tok_glued;
    std::string* outer = out_hold_echoes(&peeked.passed);
    EchoesAfterToken* outer_inside = out_collect_after_token(&peeked.inside);
    peeked.code = tok_read(false);
    peeked.glued = g_tok_glued;
    out_collect_after_token(outer_inside);
    out_hold_echoes(outer);
    peeked.pending = true;
    // A read that queued tokens of its own: this one goes after them, as
    // a peek would put it.
    if (g_tok_queue && g_tok_queue->first) tok_keep_peeked();
    return peeked.code;
}

void tok_keep_peeked() {
    PeekRead& peeked = g_peek_read;
    if (!peeked.pending) return;
    peeked.pending = false;
    g_tok_glued = peeked.glued;
    queue_current(peeked.code);
    if (!peeked.passed.empty() || !peeked.inside.empty()) {
        g_queued_echoes.push_back({g_tok_queue->last, std::move(peeked.passed), std::move(peeked.inside)});
        peeked.passed.clear();
        peeked.inside = EchoesAfterToken();
    }
    g_cur_line = peeked.line_before;
    g_tok_glued = peeked.glued_before;
}

bool tok_peek_pending() { return g_peek_read.pending; }

TokenCode tok_take_peeked() {
    PeekRead& peeked = g_peek_read;
    if (!peeked.pending) return tok_next();
    peeked.pending = false;
    g_tok_glued = peeked.glued;
    if (!peeked.passed.empty() || !peeked.inside.empty()) {
        out_echo_now(peeked.passed);
        out_place_after_token(peeked.inside);
        peeked.passed.clear();
        peeked.inside = EchoesAfterToken();
    }
    return peeked.code;
}

namespace {

// The echo of a token just read: see tok_next_echo.
TokenCode echo_read(TokenCode code) {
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
        out_emit_token(g_tok_text, out_glued(code, g_tok_glued));
        break;
    }
    return code;
}

}  // namespace

TokenCode tok_next_echo() { return echo_read(tok_next()); }

TokenCode tok_echo_current(TokenCode code) { return echo_read(code); }

bool tok_queued() { return g_tok_queue && g_tok_queue->first; }

TokenCode tok_take_peeked_echo() { return echo_read(tok_take_peeked()); }

void report_syntax_error(std::string_view extra) {
    set_error_line(g_cur_line);
    set_error_args(g_cur_file, extra);
    lex_close_input();
    report_error(MSG_SYNTAX_ERROR, REPORT_FATAL);
    fatal_stop();
}
