// Qualified names and template arguments. To look beyond the current token
// this reads raw tokens into the stream's two look-ahead slots, which the
// stream delivers afterwards.
#include "qualified_names.h"

#include <algorithm>
#include <iterator>

#include "preerror.h"
#include "keywords.h"
#include "output.h"
#include "token_stream.h"

SymbolEntry* g_last_symbol = nullptr;
SymbolEntry* g_qualifier_symbol = nullptr;
std::string g_qualifier_text;
SymbolEntry* g_lookahead_scope = nullptr;

namespace {

// The name in slot 0 when it follows a name joined with the word template
// ("x.template", "T::template"): a dependent member template, whose "<"
// opens its argument list although the name table cannot know it. Empty
// otherwise; the next name read takes it (and drops it).
std::string g_template_member;

bool is_keyword(std::string_view word) { return tok_lookup_keyword(word) != TOK_NONE; }

// The scope where names are looked up: the analyser's current scope.
SymbolEntry* lookup_scope() {
    const StreamHooks& hooks = stream_hooks();
    return hooks.lookup_scope ? *hooks.lookup_scope : nullptr;
}

// A name of the instrumenter's own (a probe macro, the module head or tail):
// it is never part of a qualified name, so that the instrumented file, read
// again, keeps a probe apart from a "::" that the user's text leaves open
// before or after it ("if (ns::)", an input that ends in "::").
bool is_probe_name(std::string_view word) { return word.starts_with("ZUB_"); }

// A slot's text, with one blank after it when a blank follows it in the
// input; the name is glued to the next token when its last part is.
void append_slot(int slot) {
    slot_joined(slot);
    const LookaheadSlot& s = g_slots[slot];
    if (s.code != TOK_EOF) tok_record_part(s.code, s.text, s.line, s.glued);
    tok_append_text(g_slots[slot].text);
    if (g_slots[slot].blank_after) tok_append_text(" ");
    g_tok_glued = g_slots[slot].glued;
}

// A probe in slot 0: it ends a template argument list left open before it
// (at the end of the input, where the module tail follows).
bool is_probe_text(const LookaheadSlot& s) { return s.code == TOK_IDENT && is_probe_name(s.text); }

void empty_slots() {
    for (LookaheadSlot& s : g_slots) {
        s.text.clear();
        s.code = TOK_NONE;
        s.line = 0;
        s.blank_after = false;
        s.template_name = false;
        s.echoes.clear();
    }
    g_slot_count = 0;
}

// With one slot filled, the next token is lexed into slot 0; with two, slot 1 moves up.
void next_slot_token() {
    if (g_slot_count >= 2)
        slot_shift();
    else
        tok_read_lookahead(0);
}

// A name whose "<" opens template arguments: a class template (following
// typedefs), a variable template or a concept.
bool collects_after(const SymbolEntry* entry) {
    return sym_is_template_name(entry) || sym_is_class_template(entry, true);
}

// What the template-argument reader knows about the tokens it appended.
struct ArgListState {
    uint32_t prev = TOK_LESS;
    bool prev_template_like = false;  // its template-name flag, or the token before it was "template"
    bool prev_template_word = false;  // it is the word "template"
    int depth = 1;
    bool parted = false;  // a directive line stands between it and the next token
};

// Two tokens that a line end or a directive line parts in the input keep a
// blank between them in the name when they could run together ("1" and
// "and", "-" and "-", a word and a string); a comma, parenthesis or brace
// needs none, nor does a bracket, "<" or ">" but where it begins or ends a
// longer operator ("<" and ":" read as "<:", "-" and ">" as "->", "<" and
// "?" as the reader's "<?").
bool needs_blank_between(std::string_view text, std::string_view next) {
    constexpr std::string_view k_apart = "(){},; ";
    constexpr std::string_view k_brackets = "[]<>";
    constexpr std::string_view k_joining[] = {"<:", "<%", "<<", "<=", "<?", ">>", ">=", ">?",
                                              "->", "%>", ":>", "=>", "[["};
    if (text.empty() || next.empty()) return false;
    const char pair[] = {text.back(), next.front()};
    if (k_apart.find(pair[0]) != std::string_view::npos || k_apart.find(pair[1]) != std::string_view::npos)
        return false;
    if (k_brackets.find(pair[0]) == std::string_view::npos && k_brackets.find(pair[1]) == std::string_view::npos)
        return true;
    return std::find(std::begin(k_joining), std::end(k_joining), std::string_view(pair, 2)) != std::end(k_joining);
}

// Appends slot 0's token (a blank first when asked) and reads the next one.
void append_arg_token(ArgListState& st, bool blank_before) {
    LookaheadSlot& s = g_slots[0];
    // (A splice before or after the token, held with its echoes, parts
    // nothing: "\"x\"\xD5" and a splice and "\x9B" is one literal to a compiler.)
    bool parted = st.parted || !out_echoes_are_splices(s.echoes);
    st.parted = false;
    // A ":" right after the digraph "<:" would make "<::" of it, which reads
    // back as "<" and "::" where no ":" or ">" follows.
    bool after_digraph = s.text.starts_with(':') && std::string_view(g_tok_text).ends_with("<:");
    // A ":" never follows a "::" unparted (":::" reads as ":" and "::"): in
    // the input a splice stood between them, and a blank stands there now.
    bool after_scope = s.text.starts_with(':') && st.prev == TOK_SCOPE;
    // One blank parts two tokens: the blank of the token before, which a
    // blank after it in the input gives, is enough ("V<a b>" reads the same
    // with "a" and "b" on two lines).
    bool blank = blank_before || after_digraph || after_scope || (parted && needs_blank_between(g_tok_text, s.text));
    if (blank && !g_tok_text.ends_with(' ')) tok_append_text(" ");
    append_slot(0);
    bool template_like = s.template_name || st.prev_template_word;
    st.prev_template_word = s.code == TOK_IDENT && (s.text == "template" || s.text.rfind("template ", 0) == 0);
    st.prev_template_like = template_like;
    st.prev = s.code;
    next_slot_token();
}

// A directive line met inside a template argument list: it is kept, a
// pragma line of the tool is dropped (its output line stays). Each goes out
// after the name, among the newlines passed inside it, so that the name
// stays on the line it starts on (a line marker is among them already: the
// slot keeps it with the newlines before its token). True when the token
// was one of these.
bool pass_directive(ArgListState& st) {
    LookaheadSlot& s = g_slots[0];
    if (s.code == TOK_DIRECTIVE || s.code == TOK_PRAGMA_LINE) slot_joined(0);
    switch (s.code) {
    case TOK_DIRECTIVE:
        out_directive_after_token(s.text, false);
        break;
    case TOK_PRAGMA_LINE:
        out_echo_after_token("\n");
        break;
    default:
        return false;
    }
    st.parted = true;
    next_slot_token();
    return true;
}

// A string or character literal left open over a line end (which no compiler
// takes), or a raw string that spans lines, ends the name before it: joined,
// its line ends would stand before the line markers and line ends held after
// the name, and the tokens after it would be numbered as if on earlier lines.
// So does a literal left open at the end of the input (a lexical error),
// which would take in the blank and line end written after the name: the
// analyser meets the error itself.
bool is_open_literal(const LookaheadSlot& s) {
    return s.code == TOK_RAW_STRING_PART || s.code == TOK_LEX_ERROR ||
           ((s.code == TOK_STRING || s.code == TOK_CHAR) && s.text.find('\n') != std::string::npos);
}

// A ":" that follows the joined text's last ":" with nothing between them
// in the input: to a compiler the two stand in one "::" (a run of colons
// reads "::" "::" ... and a last ":" when odd), so the name goes on through
// the run rather than end inside it, and the run goes out as it came.
bool continues_colon_run(const ArgListState& st) {
    const LookaheadSlot& s = g_slots[0];
    return s.code == TOK_COLON && !st.parted && s.echoes.empty() && g_tok_text.ends_with(':');
}

// "(", "[" or "?" and everything up to its matching ")", "]" or ":".
void append_group(ArgListState& st) {
    uint32_t opener = g_slots[0].code;
    uint32_t closer = opener == TOK_LPAREN ? TOK_RPAREN : opener == TOK_LBRACKET ? TOK_RBRACKET : TOK_COLON;
    int count = 0;
    do {
        uint32_t c = g_slots[0].code;
        if (c == TOK_EOF || is_open_literal(g_slots[0]) || is_probe_text(g_slots[0])) return;
        if (pass_directive(st)) continue;
        if (c == opener) ++count;
        if (c == closer) --count;
        // ":" and "::" stay together, a run of colons unparted: a compiler
        // reads it by longest match ("?a?:::" is "?", "a", "?", "::", ":").
        bool blank = ((c == TOK_IDENT || c == TOK_LESS || c == TOK_GREATER) && st.prev == c) ||
                     (c == TOK_SCOPE && st.prev == TOK_LESS);
        append_arg_token(st, blank);
    } while (count > 0);
}

bool ends_collection(uint32_t code) {
    switch (code) {
    case TOK_LBRACE:
    case TOK_RBRACE:
    case TOK_RPAREN:
    case TOK_RBRACKET:
    case TOK_COLON:
    case TOK_SEMICOLON:
    case TOK_EOF:
        return true;
    default:
        return false;
    }
}

TokenCode finish(TokenCode code, uint32_t saved_line) {
    g_cur_line = saved_line;
    return code;
}

}  // namespace

void qual_reset_for_file() {
    g_last_symbol = nullptr;
    g_qualifier_symbol = nullptr;
    g_qualifier_text.clear();
    g_lookahead_scope = nullptr;
    g_template_member.clear();
}

void tok_append_text(std::string_view text) {
    if (g_tok_text.size() + text.size() > JOINED_TEXT_MAX) {
        set_error_args(g_cur_file, "");
        set_error_line(g_cur_line);
        report_error(MSG_CAPACITY, REPORT_FATAL);
        fatal_stop();
    }
    g_tok_text.append(text);
}

void tok_read_lookahead(int slot) {
    slot_lex(slot);
    LookaheadSlot& s = g_slots[slot];
    if (s.code == TOK_IDENT) {
        const SymbolName* name = sym_find_name(s.text);
        SymbolEntry* scope = lookup_scope();
        SymbolEntry* e = sym_lookup_in(name, scope, false);
        if (!e && g_lookahead_scope) e = sym_lookup_in(name, g_lookahead_scope, false);
        if (!e && scope) e = sym_lookup_scope_using_in(name, scope);
        if (!e && g_lookahead_scope) e = sym_lookup_scope_using_in(name, g_lookahead_scope);
        if (!e) e = sym_lookup_global_using_in(name);
        g_lookahead_scope = e;
        if (e) {
            s.template_name = e->kind == st_template || sym_is_class_template(e, false);
        } else if (SymbolEntry* f = sym_lookup_function_in(name, scope, false)) {
            s.template_name = sym_is_function_template(f);
        } else {
            s.template_name = s.text == "static_cast";
        }
    } else if (s.code != TOK_SCOPE) {
        g_lookahead_scope = nullptr;
    }
}

void tok_collect_template_args() {
    if (g_slot_count == 0) tok_read_lookahead(0);
    if (g_slots[0].code != TOK_LESS) return;
    ArgListState st;
    append_arg_token(st, false);
    st.prev = TOK_LESS;
    st.prev_template_like = false;
    st.prev_template_word = false;
    // The token after "<" is appended whatever it is (but an open literal or
    // a probe); every later token is looked at first (below), so "f<a)" ends
    // before the ")".
    for (;;) {
        LookaheadSlot& s = g_slots[0];
        if (is_open_literal(s) || is_probe_text(s)) return;
        bool after_greater = st.prev == TOK_GREATER || st.prev == TOK_SHR;
        switch (s.code) {
        case TOK_GREATER:
            --st.depth;
            append_arg_token(st, after_greater);
            break;
        case TOK_LESS:
            if (st.prev_template_like) ++st.depth;
            append_arg_token(st, st.prev == TOK_LESS);
            break;
        case TOK_SHR: {
            if (st.depth >= 2) {
                st.depth -= 2;
                append_arg_token(st, after_greater);
                break;
            }
            // ">>" closing this list: its first ">" ends the name, the second
            // is the next token and keeps a splice that follows the ">>".
            // Parted from the token before, it keeps a blank where the two
            // would run together ("-" and ">" read as "->").
            bool blank = after_greater || ((st.parted || !out_echoes_are_splices(s.echoes)) && needs_blank_between(g_tok_text, ">"));
            // The ">" after it is a token apart, but inside a run of glued
            // tokens, where a compiler may read the two ">" otherwise
            // (":::>>>" is "::", ":>", ">>"; "V<9\xCC>>>" closes V's list
            // with ">" and reads ">" again), the two stay as they came.
            bool glued = g_tok_glued && !blank;
            out_echo_after_token_but_splice(s.echoes);
            tok_append_text(blank ? " >" : ">");
            tok_record_part(TOK_SHR, ">", s.line, glued);  // the first half of the ">>"
            g_tok_glued = glued;
            s.code = TOK_GREATER;
            s.text.assign(1, '>');
            s.line = g_cur_line;
            return;
        }
        case TOK_USHR:
            if (st.depth >= 3) {
                st.depth -= 3;
                append_arg_token(st, after_greater);
            } else {
                append_arg_token(st, false);
            }
            break;
        case TOK_LPAREN:
        case TOK_LBRACKET:
        case TOK_QUESTION:
            append_group(st);
            break;
        case TOK_SCOPE:
            append_arg_token(st, st.prev == TOK_LESS);
            break;
        case TOK_IDENT:
            append_arg_token(st, st.prev == TOK_IDENT);
            break;
        default:
            if (!pass_directive(st)) append_arg_token(st, false);
            break;
        }
        // An empty list "<>" is complete at its ">" like any other.
        if (st.depth < 1) return;
        if (ends_collection(g_slots[0].code) && !continues_colon_run(st)) return;
    }
}

TokenCode qual_global_name_step() {
    uint32_t saved = g_cur_line;
    tok_record_part(TOK_SCOPE, g_tok_text, g_cur_line, g_tok_glued);
    if (g_slot_count == 0) slot_lex(0);
    if (g_slots[0].code != TOK_IDENT || is_probe_name(g_slots[0].text)) return finish(TOK_SCOPE, saved);
    TokenCode keyword = tok_lookup_keyword(g_slots[0].text);
    if (keyword == TOK_NONE) g_last_symbol = sym_lookup(g_slots[0].text, nullptr, true);
    append_slot(0);
    slot_shift();
    TokenCode code = keyword == TOK_NONE ? tok_join_qualified_name(TOK_GLOBAL_NAME) : keyword;
    return finish(code, saved);
}

namespace {
TokenCode join_components(TokenCode code, uint32_t saved);
TokenCode join_name(TokenCode code, bool after_template);
}  // namespace

TokenCode tok_join_qualified_name(TokenCode code) {
    g_qualifier_text.clear();
    g_qualifier_symbol = nullptr;
    if (code == TOK_IDENT) tok_record_part(TOK_IDENT, g_tok_text, g_cur_line, g_tok_glued);
    bool after_template = !g_template_member.empty() && g_template_member == g_tok_text;
    if (!g_template_member.empty()) g_template_member.clear();
    if (code == TOK_IDENT) {
        g_last_symbol = nullptr;
        TokenCode keyword = tok_lookup_keyword(g_tok_text);
        if (keyword != TOK_NONE) return keyword;
    }
    if (lang_is_c() || is_probe_name(g_tok_text)) return code;
    return join_name(code, after_template);
}

namespace {

// A name outside C: what the name table knows of it, its template
// arguments, and the components joined to it. (Apart, so that a C name and
// a keyword take the short way above.)
[[gnu::noinline]] TokenCode join_name(TokenCode code, bool after_template) {
    uint32_t saved = g_cur_line;
    // The first name.
    if (code == TOK_GLOBAL_NAME) {
        if (g_last_symbol) {
            code = TOK_TYPE_NAME;
            if (collects_after(g_last_symbol)) tok_collect_template_args();
        } else {
            code = TOK_IDENT;
            std::string_view name(g_tok_text);
            name.remove_prefix(2);
            if (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            if (sym_is_function_template(sym_lookup_function(name, nullptr, true))) tok_collect_template_args();
        }
    } else {
        const SymbolName* name = sym_find_name(g_tok_text);
        SymbolEntry* scope = lookup_scope();
        SymbolEntry* e = sym_lookup_in(name, scope, false);
        if (!e) e = sym_lookup_scope_using_in(name, scope);
        if (!e) e = sym_lookup_global_using_in(name);
        g_last_symbol = e;
        if (e) {
            code = TOK_TYPE_NAME;
            if (after_template || collects_after(e)) tok_collect_template_args();
        } else if (after_template || sym_is_function_template(sym_lookup_function_in(name, scope, false))) {
            tok_collect_template_args();
        }
    }

    // Read ahead: most names end at the token that follows.
    if (g_slot_count == 0) slot_lex(0);
    if (g_slot_count == 1 && g_slots[0].code != TOK_SCOPE && g_slots[0].code != TOK_ARROW &&
        g_slots[0].code != TOK_DOT)
        return finish(code, saved);
    return join_components(code, saved);
}

// Joins while "::" and a name (or "->"/"." and the word template, right
// after the first name) follow, then a destructor name, "A::operator" or
// "A::*".
[[gnu::noinline]] TokenCode join_components(TokenCode code, uint32_t saved) {
    if (g_slot_count == 1 && (g_slots[0].code == TOK_SCOPE || g_slots[0].code == TOK_ARROW || g_slots[0].code == TOK_DOT)) {
        slot_lex(1);
        g_qualifier_text = g_slots[1].text;
    }
    bool first = true;
    while (g_slot_count == 2) {
        const LookaheadSlot& sep = g_slots[0];
        const LookaheadSlot& name = g_slots[1];
        bool join;
        if (sep.code == TOK_SCOPE)
            join = name.code == TOK_IDENT && !is_probe_name(name.text) &&
                   (!is_keyword(name.text) || name.text == "template");
        else
            join = first && (sep.code == TOK_ARROW || sep.code == TOK_DOT) && name.code == TOK_IDENT &&
                   name.text == "template";
        if (!join) break;
        append_slot(0);
        slot_joined(1);
        tok_record_part(g_slots[1].code, g_slots[1].text, g_slots[1].line, g_slots[1].glued);
        tok_append_text(g_slots[1].text);
        g_qualifier_text = g_slots[1].text;
        if (g_slots[1].blank_after) tok_append_text(" ");
        g_tok_glued = g_slots[1].glued;
        std::string component;
        component.swap(g_slots[1].text);
        empty_slots();
        if (SymbolEntry* found = sym_lookup(component, g_last_symbol, true)) {
            g_qualifier_symbol = g_last_symbol;
            g_last_symbol = found;
            code = TOK_TYPE_NAME;
            if (collects_after(found)) tok_collect_template_args();
        } else {
            code = TOK_IDENT;
            if (sym_is_function_template(sym_lookup_function(component, g_last_symbol, true)))
                tok_collect_template_args();
        }
        first = false;
        if (g_slot_count == 0) slot_lex(0);
        if (g_slot_count == 1) {
            if (component == "template" && g_slots[0].code == TOK_IDENT) g_template_member = g_slots[0].text;
            if (g_slots[0].code != TOK_SCOPE) break;
            slot_lex(1);
            g_qualifier_text = g_slots[1].text;
        }
    }

    // A destructor name, "A::operator" or "A::*".
    if (g_slot_count == 2 && g_slots[0].code == TOK_SCOPE) {
        const LookaheadSlot& next = g_slots[1];
        if (next.code == TOK_TILDE) {
            append_slot(0);
            append_slot(1);
            empty_slots();
            slot_lex(0);
            if (g_slots[0].code == TOK_IDENT && !is_probe_text(g_slots[0])) {
                append_slot(0);
                empty_slots();
            }
            return finish(TOK_IDENT, saved);
        }
        if (next.code == TOK_IDENT && next.text == "operator") {
            append_slot(0);
            append_slot(1);
            empty_slots();
            return finish(KW_OPERATOR, saved);
        }
        if (next.code == TOK_STAR) {
            append_slot(0);
            append_slot(1);
            empty_slots();
            return finish(TOK_STAR, saved);
        }
    }
    return finish(code, saved);
}

}  // namespace
