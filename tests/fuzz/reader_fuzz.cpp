// Fuzzes the source reader and the parse driver over preprocessed text.
//
// The input's first byte chooses the language (its low two bits: 0 C++, 1 C,
// 2 Objective-C) and the dialect (the next two: 0 ANSI, 1 MICROSOFT,
// 2 BORLAND); the rest is the preprocessed file. An input that the reader
// refuses (a fatal message) is passed over. Otherwise:
//
// 1. The reader's tokens of the file are read (code, text and input line),
//    with the raw tokens that each name the stream joins is made of, as the
//    name joining records them (g_tok_parts).
// 2. The parse driver writes the instrumented file, as zub does (an input
//    that the analyser refuses is passed over).
// 3. The instrumented file, read again, gives every raw token of step 1
//    (RawToken: a token, or a part of a joined name) once and in order, each on
//    its own input line, but the tool's pragma lines, which the instrumenter
//    replaces (is_replaced_token) or keeps (also one that the reading here
//    passed over inside a look-ahead: passed_pragma), and a ">>" that closes a
//    template argument list, which may come out as its two ">" or, parted
//    by the reading here and not by the analyser, whole; the only tokens it
//    may add are those of the probes (is_inserted_token, a probe with its
//    arguments). The analyser, which knows the templates that the reading
//    here does not, may join a name otherwise (shorter, cut by probes, or
//    longer, over a directive line): the raw tokens stay the same.
//    Lines are compared only in a file that got no probe; a part of a name
//    joined on either side may come out on the line of the name's first
//    part (or of the part before it, where the analyser's name begins
//    later, and the rest of its input line with it), and a template
//    argument on a later line than its name on the name's line or a line
//    spliced onto it (a literal over line ends by the line where it begins;
//    template_argument_lines). A run of glued tokens that comes out parted
//    otherwise compares by the tokens that a compiler reads of its text
//    (compiler_tokens, glued_run_respelled). A fallthrough attribute written "[ [fallthrough]]"
//    comes out renamed (is_renamed_fallthrough), a directive line that ends
//    the input without a line end with one, after an empty comment where it
//    ends in a backslash (is_completed_last_line), and one written after
//    another line's end after a blank (is_reindented_directive). An
//    input with an assembler keyword (or a word spelled as one, which the
//    analyser may read as the keyword: is_assembler_word) is passed over
//    when a quote after the keyword is read otherwise by the assembler copy,
//    as in a literal over line ends
//    (has_quote_copied_otherwise_after_assembler), or when it has a "#"
//    after other text on its line (has_hash_inside_line). So is an input
//    with a splice between two characters that a compiler may read in one
//    token ("%:", "::", "..": has_punctuator_over_splice), one where the
//    lexer takes a "#"
//    after other text on its line for a line marker
//    (has_line_marker_inside_line), one with a literal whose suffix
//    spells a literal's prefix, which a splice may have made a suffix
//    (has_prefix_suffix_over_splice), and one in BORLAND's line-prefix form
//    with a literal left open over a line end or a splice (the prefix of
//    the next line becomes a line marker inside the literal, or joined to
//    the line before: has_prefix_marker_after_open_line).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "lexer.h"
#include "lexer_chars.h"
#include "name_table.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

struct Tok {
    uint32_t code;
    std::string text;
    uint32_t line;
    uint32_t end_line;  // the line of its last part: a joined name may span lines
    bool glued = false;  // no blank parts it from the next token (lex_token_glued)
    std::vector<TokenPart> parts;  // the raw tokens of a joined name (g_tok_parts)
};

// A raw token that the lexer reads, as the reading here compares them: a
// token of the stream's, or one of the parts of a name that it joined
// (TokenPart). Where the analyser, which knows the templates that the
// reading here does not, joins a name otherwise (shorter, cut by probes, or
// longer, over a directive line), the raw tokens still come out the same.
struct RawToken {
    uint32_t code;  // the token's, or the raw token's (TOK_IDENT for a word) when joined
    std::string text;
    uint32_t line;
    bool glued;
    size_t tok;      // its token's index
    bool joined;     // one of the parts of a joined name
    bool first;      // its token's first
    bool half_shift = false;  // the first ">" of a ">>" that the reading parted to close a list
};

const char* const k_source = "src.c";

// A joined name keeps a blank that follows one of its parts in the input, its
// last part included: "A::B c" reads as "A::B " and "c". The echo follows
// every token with a blank, so that the name at the end of a line, "A::B",
// reads back as "A::B ". That blank is the input's spacing, not the token's.
std::string token_text(TokenCode code) {
    std::string_view text = g_tok_text;
    if (code != TOK_RAW_STRING_PART && code != TOK_PRAGMA_LINE && text.size() > 1 && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

// The line of a token's last part: its first line, on by the line ends
// passed inside it (a joined name's), and the directive lines among them
// ("#" in the echoes), each by its own line ends; a line marker numbers
// the line after it.
uint32_t last_line(uint32_t line, const EchoesAfterToken& inside) {
    size_t next = 0;  // the next of inside.directives
    for (char c : inside.echoes) {
        if (c == '\n') ++line;
        if (c != '#' || next == inside.directives.size()) continue;
        const HeldDirective& d = inside.directives[next++];
        std::string_view text = d.text;
        text.remove_prefix(std::min(text.find_first_not_of("# \t"), text.size()));
        if (text.starts_with("line")) text.remove_prefix(4);
        text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
        if (d.resync_line == 0 && !text.empty() && text[0] >= '0' && text[0] <= '9')
            line = static_cast<uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 10));
        else
            line += static_cast<uint32_t>(std::ranges::count(d.text, '\n'));
    }
    return line;
}

// The line of a joined name's last part, told by the token read after it
// (in the stream's first look-ahead slot, the line ends passed before it
// held with it): its line less those line ends. Where a line marker stands
// among the line ends inside the name ("%" in the echoes: its text stays
// with the output), the count above cannot tell the numbering after it.
uint32_t name_last_line(uint32_t line, const EchoesAfterToken& inside) {
    const uint32_t counted = last_line(line, inside);
    if (inside.echoes.find('%') == std::string::npos || g_slot_count == 0) return counted;
    const LookaheadSlot& next = g_slots[0];
    const auto between = static_cast<uint32_t>(std::ranges::count(next.echoes, '\n'));
    if (next.echoes.find_first_of("#%") != std::string::npos || next.text.find('\n') != std::string::npos ||
        between > next.line)
        return counted;
    return next.line - between;
}

// Every token that the stream gives for the file, as the parse driver reads
// them, with its line as the line markers count it, and the line of its last
// part (see name_last_line).
// The list lives outside the run: a fatal stop leaves the run's frames.
void read_tokens(const std::string& path, std::vector<Tok>& tokens) {
    tokens.clear();
    static std::vector<TokenPart> parts;
    parts.clear();
    g_tok_parts = &parts;
    out_begin_file(fuzz::scratch_file("read.c"));
    parse_reset_for_file(k_source);
    if (lex_open_file(path) != MSG_NO_ERROR) fuzz::fail("cannot open " + path);
    for (;;) {
        // As a peek reads: what is passed before the token read after it
        // stays with that token.
        std::string passed;
        std::string* outer_held = out_hold_echoes(&passed);
        EchoesAfterToken inside;
        EchoesAfterToken* outer = out_collect_after_token(&inside);
        TokenCode code = tok_next();
        out_collect_after_token(outer);
        out_hold_echoes(outer_held);
        if (code == TOK_EOF) break;
        if (code == TOK_LEX_ERROR) report_syntax_error("");
        tokens.push_back({code, token_text(code), g_cur_line, name_last_line(g_cur_line, inside), g_tok_glued, {}});
        if (parts.size() > 1) {
            // A joined name's last line is its last part's (a line splice
            // inside the name counts as the line end it is).
            tokens.back().end_line = parts.back().line;
            tokens.back().parts.swap(parts);
        }
        parts.clear();
    }
    g_tok_parts = nullptr;
    out_end_line();
    out_finish_file(k_source);
}

// The tokens that the instrumenter writes of its own, between the input's:
// the probe macros (ZUB_...) with their arguments (numbers, strings, commas,
// parentheses, the "(void *) 0" of the module head), the braces, the
// "default" and the colon of a default that it adds to a switch, and the
// fall-through annotation between labels that only its probes part.
bool is_inserted_token(const RawToken& t) {
    // The probes, and the _Pragma operators around a nested body's row variable.
    if ((t.code == TOK_IDENT || t.code == TOK_TYPE_NAME) && (t.text.starts_with("ZUB_") || t.text == "_Pragma"))
        return true;
    if (t.code == TOK_IDENT && t.text == "fallthrough") return true;
    switch (t.code) {
    case TOK_LPAREN: case TOK_RPAREN: case TOK_COMMA: case TOK_INT: case TOK_STRING: case TOK_STAR: case KW_ATTRIBUTE:
    case KW_VOID: case TOK_LBRACE: case TOK_RBRACE: case TOK_SEMICOLON: case TOK_COLON: case KW_DEFAULT:
        return true;
    default:
        return false;
    }
}
// The input's tokens that the instrumenter replaces by text of its own: the
// tool's pragma lines.
bool is_replaced_token(const RawToken& t) { return t.code == TOK_PRAGMA_LINE; }

template <typename T>
std::string describe(const T& t) {
    return "{" + std::to_string(t.code) + ", \"" + fuzz::escaped(t.text) + "\", line " + std::to_string(t.line) + (t.glued ? ", glued" : "") + "}";
}

// A ">>" that closes a template argument list comes out as its two ">" (the
// first ends the name before it): the same to a C++11 compiler. The first
// stands on the name's line when the list spans lines (in_list).
bool is_split_shift(const RawToken& in, const std::vector<RawToken>& out, size_t j, bool in_list) {
    return in.code == TOK_SHR && j + 1 < out.size() && out[j].code == TOK_GREATER &&
           out[j + 1].code == TOK_GREATER && (out[j].line == in.line || in_list) &&
           (out[j + 1].line == in.line || in_list);
}

// A text's tokens as a compiler reads them: views of the text.
using Spelling = std::vector<std::string_view>;
Spelling compiler_tokens(std::string_view text, size_t limit = std::string_view::npos);
bool is_word_char(char c);

// The raw tokens of a token: a joined name's parts, else the token itself.
std::vector<TokenPart> raw_parts(const Tok& t) {
    if (!t.parts.empty()) return t.parts;
    return {{t.code, t.text, t.line, t.glued}};
}

// A template argument list read as the analyser reads one (see
// template_argument_lines), a token at a time.
struct ListReading {
    uint32_t depth = 0;
    uint32_t opener = 0, closer = 0, groups = 0;  // the group open inside the list
    bool closed = false;                           // the token before closed the list

    // Takes in the token (code, text) after the token `before`; false when
    // the list ended before it. A ";" or brace ends the list but as the
    // first token after its "<" (first).
    bool step(uint32_t code, std::string_view text, std::string_view before, bool first) {
        if (closed) return text.starts_with("::") || before == "::" || before == "~";
        if (groups > 0) {
            if (code == opener) ++groups;
            else if (code == closer) --groups;
        } else if (code == TOK_LESS) {
            ++depth;
        } else if (code == TOK_GREATER || code == TOK_SHR) {
            depth -= std::min<uint32_t>(depth, code == TOK_SHR ? 2 : 1);
            closed = depth == 0;
        } else if ((code == TOK_SEMICOLON || code == TOK_LBRACE || code == TOK_RBRACE) && !first) {
            return false;
        } else if (code == TOK_LPAREN || code == TOK_LBRACKET || code == TOK_QUESTION) {
            opener = code;
            closer = code == TOK_LPAREN ? TOK_RPAREN : code == TOK_LBRACKET ? TOK_RBRACKET : TOK_COLON;
            groups = 1;
        }
        return true;
    }

    // Takes in a name that the reading here joined: the analyser reads its
    // raw tokens one by one ("?" and "f<(?)" of "V<a?t.template f<(?)": the
    // "?" of f's list keeps the group of the first open past its ")"; in
    // "V<a?t.template f<(:?)" the ":" closes it and the "?" opens another).
    bool step_name(const Tok& name, std::string_view before) {
        // After the list, a name that goes on from it goes on whole.
        if (closed) return step(TOK_IDENT, name.text, before, false);
        std::string last(before);
        for (const TokenPart& part : raw_parts(name)) {
            if (!step(part.code == TOK_SHR && part.text == ">" ? TOK_GREATER : part.code, part.text, last, false))
                return false;
            last = part.text;
        }
        return true;
    }
};

// The lines of the file read again that end in a line splice, in order: a
// compiler reads the line after each as the same line. And those of the
// input.
std::vector<uint32_t> g_spliced_lines, g_spliced_input_lines;

// A line marker as the lexer reads it: the offset of its line in the file,
// the number that it gives the line after it, whether other text stands
// before it on its line, and whether a BORLAND line prefix made it (the
// line's own text is then the line that it numbers).
struct LineMarker {
    size_t offset;
    uint32_t next_line;
    bool inside_line;
    bool from_prefix;
};
std::vector<LineMarker> read_line_markers(const std::string& path);

// The lines of the text `written` that end in a splice, in order, numbered
// as the reader numbers them: each of its line `markers` numbers the line
// after it (a line that looks like one inside a literal or comment over
// line ends is none).
std::vector<uint32_t> spliced_lines(std::string_view written, const std::vector<LineMarker>& markers) {
    std::vector<uint32_t> spliced;
    size_t marker = 0;
    uint32_t line = 1;
    for (size_t k = 0; k < written.size();) {
        size_t end = written.find('\n', k);
        if (end == std::string_view::npos) end = written.size();
        const std::string_view text = written.substr(k, end - k);
        while (marker < markers.size() && markers[marker].offset < k) ++marker;
        const bool is_marker = marker < markers.size() && markers[marker].offset == k;
        k = end + 1;
        if (is_marker) {
            line = markers[marker].next_line;
            if (!markers[marker].from_prefix) continue;
        }
        if (text.ends_with('\\')) spliced.push_back(line);
        ++line;
    }
    std::ranges::sort(spliced);
    return spliced;
}

// Whether line `later` goes on line `line` over splices only (the lines of
// the file read again, or of the input).
bool spliced_onto(uint32_t line, uint32_t later, const std::vector<uint32_t>& spliced = g_spliced_lines) {
    if (later < line || later - line > spliced.size()) return false;
    for (uint32_t n = line; n < later; ++n)
        if (!std::ranges::binary_search(spliced, n)) return false;
    return true;
}

// The line where a token begins: a literal over line ends (a raw string's
// piece) has the line of its end.
template <typename T>
uint32_t first_line(const T& t) {
    if (t.code != TOK_STRING && t.code != TOK_CHAR && t.code != TOK_RAW_STRING_PART) return t.line;
    const auto ends = static_cast<uint32_t>(std::ranges::count(t.text, '\n'));
    return t.line >= ends ? t.line - ends : t.line;
}

// The tokens after out[start] that stand in the template argument list
// `list`, read up to the end of out[start], on the line where out[start]
// ends (or a line spliced onto it): up to the end of the list's name or of
// the line. With first, the token after out[start] is the first after the
// list's "<", and stands in it whatever it is.
void mark_argument_list(const std::vector<Tok>& out, size_t start, std::vector<bool>& lines, ListReading list,
                        bool first) {
    const uint32_t line = out[start].end_line;
    lines[start] = true;
    for (size_t j = start + 1; j < out.size() && spliced_onto(line, first_line(out[j])); ++j) {
        const Tok& t = out[j];
        const bool name = t.code == TOK_IDENT || t.code == TOK_TYPE_NAME;
        if (!(name ? list.step_name(t, out[j - 1].text)
                   : list.step(t.code, t.text, out[j - 1].text, first && j == start + 1)))
            return;
        lines[j] = true;
    }
}

// The lists that a name joined here with its list may leave open after it:
// its own, one level open, and the list of each "<" after a word among its
// parts (one that the lexer reads with a "#" too: "f#<"), which the
// analyser may take for a template's ("f<(:} V<?)" holds V's list with its
// "?" open: the analyser reads V's list to the end of the input). A name
// that ends in a list's "<" ("f<(:) V<") has the token after it stand in
// that list whatever it is.
void mark_lists_in_name(const std::vector<Tok>& out, size_t j, std::vector<bool>& lines) {
    const std::vector<TokenPart> parts = raw_parts(out[j]);
    auto code = [&](size_t p) { return parts[p].code == TOK_SHR && parts[p].text == ">" ? TOK_GREATER : parts[p].code; };
    ListReading own;
    own.depth = 1;
    mark_argument_list(out, j, lines, own, parts.back().code == TOK_LESS);
    for (size_t p = 1; p < parts.size(); ++p) {
        const bool after_word = parts[p - 1].code == TOK_IDENT || is_word_char(parts[p - 1].text.back());
        if (parts[p].code != TOK_LESS || !after_word) continue;
        ListReading list;
        bool open = list.step(TOK_LESS, parts[p].text, parts[p - 1].text, false);
        for (size_t q = p + 1; open && q < parts.size(); ++q)
            open = list.step(code(q), parts[q].text, parts[q - 1].text, q == p + 1);
        if (open) mark_argument_list(out, j, lines, list, p + 1 == parts.size());
    }
}

// For each token read again: whether it stands in a template argument list
// ("<" right after a name, up to its ">" included) on the name's line. The
// analyser writes a name with its arguments as one token (the symbol table
// tells it which names are templates, as the reading here does not know), so
// the arguments of a list that spans lines come out on the name's line; the
// tokens after the name keep their own. As in the analyser, a "(", "[" or "?" in the list runs to
// its own ")", "]" or ":" (counting only its own kind, in the parts of a
// joined name too, see ListReading::step_name) across ">", ";" and
// braces (a lambda in an argument), to the end of the file when none comes;
// the token right after the list's first "<" stands in it whatever it is.
// The name goes on after its list ("V<a>::b", "V<a>::~V"), joined by the
// analyser as a qualified name that takes the line of its first part: the
// parts after the list that stand on its line count as the list's. Every
// "<" after a name may open a list, one inside a group of another's too
// ("u<(V<[)>": u may be no template, V one whose "[" runs on). A name that
// the reading here joins with its list ("f<V<>" of "f<\nV<>x") may stand
// before more of the analyser's list: a "<" in it that opens a list of a
// template that the reading here does not know (V) leaves that list open
// to the analyser, which writes the tokens after it on the name's line:
// the line of that "<", the last line of the name read again when the
// analyser's name began on a later line than the one joined here
// ("f<(:v>", a line end, "V<[)" of "f<(:v>\nV<[)\na)": the analyser's list
// of V runs to the end of the input, the line ends inside it go out after
// it, and "a)" comes out on V's line). A list's "<" stands on the line
// where its name ends (a name joined over a line end: "::", a line end, "V<").
std::vector<bool> template_argument_lines(const std::vector<Tok>& out) {
    std::vector<bool> lines(out.size(), false);
    for (size_t j = 0; j < out.size(); ++j) {
        const bool name = out[j].code == TOK_IDENT || out[j].code == TOK_TYPE_NAME;
        if (name && out[j].text.find('<') != std::string::npos) {
            mark_lists_in_name(out, j, lines);
        } else if (j > 0 && out[j].code == TOK_LESS && out[j - 1].end_line == out[j].line &&
                   (out[j - 1].code == TOK_IDENT || out[j - 1].code == TOK_TYPE_NAME)) {
            ListReading list;
            list.step(TOK_LESS, out[j].text, out[j - 1].text, false);
            mark_argument_list(out, j, lines, list, true);
        }
    }
    // The line ends held from before a run of glued tokens go out after the
    // run, which a compiler reads whole: a token glued to one in a list
    // stands on the list's line too ("V<", a line end, "9\xCC>>>": the ">>"
    // and ">" after V's list come out on V's line), or begins on the line
    // where that one ends, a literal over line ends ("V<", a line end,
    // "\x9BR", a literal over a line end and one more glued to it), or on a
    // line spliced onto it (a word over a splice after that literal).
    for (size_t j = 1; j < out.size(); ++j)
        if (lines[j - 1] && out[j - 1].glued && spliced_onto(out[j - 1].line, first_line(out[j]))) lines[j] = true;
    return lines;
}

// A character of a word or number.
bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '@' || static_cast<unsigned char>(c) >= 0x80;
}

// The length of the UTF-8 sequence that begins text[k], or 0 when none
// does (a stray byte).
size_t utf8_length(std::string_view text, size_t k) {
    const auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    const unsigned lead = byte(k);
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || lead > 0xF4) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(k + i) & 0xC0) != 0x80) return 0;
    return length;
}

// The prefixes of a string or character literal: any other word before a
// quote is a token of its own ("m\"\"" is "m" and "\"\"").
bool is_literal_prefix(std::string_view word) {
    constexpr std::string_view k_prefixes[] = {"L", "u", "U", "u8", "R", "LR", "uR", "UR", "u8R"};
    return std::ranges::find(k_prefixes, word) != std::end(k_prefixes);
}

// A text's tokens as a compiler reads them (max munch): words and numbers
// (a byte of no UTF-8 character stands apart, as a stray one, and so does
// "@", which no compiler takes into a word, and a backslash that begins no
// complete universal character name: "\\u" reads "\\" and "u"), literals
// with their prefixes and suffixes, as they stand, punctuators; blanks part
// them. A number goes on with a "'" only before a word character ("1'000";
// "5':'" is "5" and "':'"). "f:: ~X" and "f::~X" read "f", "::", "~", "X".
// Only the tokens that begin before `limit` are read.
Spelling compiler_tokens(std::string_view text, size_t limit) {
    constexpr std::string_view k_punctuators[] = {
        "%:%:", "<<=", ">>=", "...", "->*", "<=>", "::", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&",
        "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "##", ".*", "<:", ":>", "<%", "%>", "%:"};
    // The length of the word character at k, 0 when none stands there.
    auto word = [&](size_t k) -> size_t {
        if (k >= text.size()) return 0;
        if (static_cast<unsigned char>(text[k]) >= 0x80) return utf8_length(text, k);
        if (is_word_char(text[k]) && text[k] != '@') return 1;
        if (text[k] != '\\' || k + 1 >= text.size() || (text[k + 1] != 'u' && text[k + 1] != 'U')) return 0;
        const size_t length = text[k + 1] == 'u' ? 6 : 10;  // \\uXXXX, \\UXXXXXXXX
        if (k + length > text.size()) return 0;
        for (size_t i = k + 2; i < k + length; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return 0;
        return length;
    };
    auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    Spelling tokens;
    for (size_t k = 0; k < text.size() && k < limit;) {
        const char c = text[k];
        if (c == ' ' || c == '\n' || c == '\t') {
            ++k;
            continue;
        }
        const size_t start = k;
        const bool number = digit(k) || (c == '.' && digit(k + 1));
        if (word(k) || number) {
            for (size_t length; (length = word(k)) > 0 ||
                                (number && k < text.size() && (text[k] == '.' || (text[k] == '\'' && word(k + 1)) ||
                                                               ((text[k] == '+' || text[k] == '-') &&
                                                                std::string_view("eEpP").find(text[k - 1]) != std::string_view::npos)));)
                k += std::max<size_t>(length, 1);
        }
        if (k < text.size() && (text[k] == '"' || text[k] == '\'') &&
            (k == start || (!number && is_literal_prefix(text.substr(start, k - start))))) {
            // a literal, its prefix before it; a quote that no other
            // closes stands alone, as a compiler reads it
            const size_t open = k;
            const char quote = text[k++];
            while (k < text.size() && text[k] != quote) k += text[k] == '\\' ? 2 : 1;
            if (k >= text.size()) {
                k = open + 1;
            } else {
                ++k;
                while (size_t length = word(k)) k += length;  // its suffix
            }
        }
        if (k == start) {
            size_t length = 1;
            for (std::string_view p : k_punctuators)
                if (p[0] == c && text.substr(k, p.size()) == p) {
                    length = p.size();
                    break;
                }
            k += length;
        }
        tokens.emplace_back(text.substr(start, k - start));
    }
    return tokens;
}

// The text of toks[k] with the tokens glued to it (RawToken::glued: written
// without a blank between them, "=>" "=" of "=>=", which a compiler reads
// "=" ">="), k moved on to the last of them.
std::string glued_text(const std::vector<RawToken>& toks, size_t& k) {
    std::string text = toks[k].text;
    while (toks[k].glued && k + 1 < toks.size()) text += toks[++k].text;
    return text;
}

// Each ">>" of spelling from `from` on as its two ">", the second marked
// ">>": the analyser writes a ">>" that closes an argument list as two
// (see is_split_shift), which reads the same to a C++11 compiler.
void split_shifts(Spelling& spelling, size_t from) {
    for (size_t k = from; k < spelling.size(); ++k)
        if (spelling[k] == ">>") spelling.insert(spelling.begin() + static_cast<std::ptrdiff_t>(k++), ">");
}

// Whether the piece of the input's spelling (split_shifts) reads as the
// piece read again: the second ">" of a ">>" may come out on its own.
bool same_piece(std::string_view in, std::string_view out) { return in == out || (in == ">>" && out == ">"); }

// The probes that take no arguments (object-like macros in
// tests/runtime/zub.h): a "(" after one of them is the input's.
bool is_object_like_probe(std::string_view name) {
    constexpr std::string_view k_names[] = {
        "ZUB_BLOCK_END", "ZUB_BLOCK_START", "ZUB_CATCH_END", "ZUB_CTRCATCH_END_NR", "ZUB_EXTERN_C",
        "ZUB_FEND_NR",   "ZUB_LAMBDA_END_NR", "ZUB_LOOP_END", "ZUB_MAIN_END", "ZUB_MAIN_START",
        "ZUB_MULTI",     "ZUB_MULTI_TMP",   "ZUB_M_START",   "ZUB_PRAGMA_APPEND", "ZUB_PRAGMA_INIT",
        "ZUB_PRAGMA_QUIT", "ZUB_STMT_END",  "ZUB_TRY_END"};
    return std::ranges::find(k_names, name) != std::end(k_names);
}

// The head of the glued input run in[i..end] that the output writes as a
// run of its own, parted from the rest (by a probe: "{" ZUB_FSTART(...)
// "}" of "{}"), where a compiler reads the run's tokens apart as well: the
// out parts from j, up to one that no part is glued to, that spell the
// input parts from i to a token boundary of the run. The indexes after
// both, or i and j when none do. (The lines are checked as for the whole
// run, by its caller's rule, part by part.)
std::pair<size_t, size_t> run_head_respelled(const std::vector<RawToken>& in, size_t i, size_t end,
                                             const std::vector<RawToken>& out, size_t j) {
    std::string run;
    for (size_t e = i; e <= end; ++e) run += in[e].text;
    const size_t run_length = run.size();
    std::string out_text, in_text;
    size_t out_length = 0, e = i, in_length = in[i].text.size();
    in_text = in[i].text;
    for (size_t k = j; k < out.size() && out_length < run_length; ++k) {
        out_text += out[k].text;
        out_length += out[k].text.size();
        while (e < end && in_length < out_length) {
            in_text += in[++e].text;
            in_length += in[e].text.size();
        }
        if (out[k].glued) continue;
        if (in_length != out_length || e == end) {
            out_text += ' ';
            continue;
        }
        // (Of the whole run, the tokens that begin within the head.)
        const Spelling whole = compiler_tokens(run, in_text.size());
        Spelling head = compiler_tokens(in_text), got = compiler_tokens(out_text);
        if (head.size() > whole.size() || !std::equal(head.begin(), head.end(), whole.begin())) return {i, j};
        split_shifts(head, 0);
        split_shifts(got, 0);
        if (head.size() != got.size()) return {i, j};
        for (size_t m = 0; m < head.size(); ++m)
            if (!same_piece(head[m], got[m])) return {i, j};
        return {e + 1, k + 1};
    }
    return {i, j};
}

// A run of glued input tokens (no blank between them: RawToken::glued) reads
// to a compiler as its whole text, which the analyser may write parted
// where the lexer's tokens part it: ":::>>>" is "::", ":>", ">>" to a
// compiler; the analyser closes a list "V<?:" with the first ">" of the
// lexer's ">>" and writes "V<?:::>", a blank, ">>", which reads the same.
// The out parts from j that spell the run that begins at in[i] (a ">>"
// may come out as two ">", see split_shifts), each on a line of the run
// or where on_line allows, or on a later line than the first of them
// (the line ends held before a glued run go out after it, and a literal
// over a line end in the run numbers the parts after it by its own): the
// indexes after both, or i and j when they do not. The last of them may be glued to a part after it ("::" of
// "::V", where the input has a blank before "V"), which a compiler reads
// apart from it then.
template <typename OnLine>
std::pair<size_t, size_t> glued_run_respelled(const std::vector<RawToken>& in, size_t i, const std::vector<RawToken>& out,
                                              size_t j, OnLine on_line) {
    // A run begins at in[i], or goes on there where the output parted it
    // before (a probe, "}" ZUB_FEND(...) ":::" of "}::", a splice, ":").
    if (!in[i].glued || (i > 0 && in[i - 1].glued && (j == 0 || out[j - 1].glued))) return {i, j};
    size_t end = i;
    const std::string run = glued_text(in, end);
    const uint32_t first_line = in[i].line, last_line = in[end].line;
    // The out parts of the run's length, a blank after each not glued.
    std::string text;
    size_t length = 0, k = j;
    for (; k < out.size() && length < run.size(); ++k) {
        // The line ends held before the run go out after it: the run
        // stays on the line where it begins, or where its part before came
        // out (the ";" glued after "..", a splice and "." that end a list
        // written on its name's line).
        const uint32_t low = k == j ? first_line : std::min(first_line, out[j].line);
        const bool with_part_before = k > j && out[k].line == out[k - 1].line;
        if ((out[k].line < low || out[k].line > last_line) && !on_line(in[end], k) && !with_part_before)
            return {i, j};
        text += out[k].text;
        if (!out[k].glued) text += ' ';
        length += out[k].text.size();
    }
    if (length != run.size()) return run_head_respelled(in, i, end, out, j);
    Spelling want = compiler_tokens(run);
    size_t want_length = 0;  // the run's text but for the blanks between its tokens
    for (std::string_view t : want) want_length += t.size();
    split_shifts(want, 0);
    for (size_t after = k - 1; out[after].glued && after + 1 < out.size();) text += out[++after].text;
    Spelling got = compiler_tokens(text);
    // The tokens that spell the run's text end where it ends.
    size_t spelled = 0, n = 0;
    while (n < got.size() && spelled < want_length) spelled += got[n++].size();
    if (spelled != want_length) return {i, j};
    got.resize(n);
    split_shifts(got, 0);
    if (got.size() != want.size()) return run_head_respelled(in, i, end, out, j);
    for (size_t m = 0; m < want.size(); ++m)
        if (!same_piece(want[m], got[m])) return run_head_respelled(in, i, end, out, j);
    return {end + 1, k};
}

// A fallthrough attribute inside "[" "[" written apart, which the
// instrumenter renames ("fallthrough_disabled_by_zub"): a probe may come
// between it and the case label that it must stand before.
bool is_renamed_fallthrough(const RawToken& in, const RawToken& out) {
    return in.code == TOK_IDENT && out.code == TOK_IDENT && (in.text == "fallthrough" || in.text == "clang::fallthrough") &&
           out.text == in.text + "_disabled_by_zub";
}

bool is_directive_line(const RawToken& t) { return t.code == TOK_PRAGMA_LINE || t.code == TOK_DIRECTIVE; }

// A directive line's text from its "#": the blanks before it are no part of
// what it says.
std::string_view directive_body(std::string_view text) {
    return text.substr(std::min(text.find_first_not_of(" \t\f\v"), text.size()));
}

// A directive line that ends the input without a line end comes out with
// one when the module tail follows it; after a backslash, which the line
// holds as a character of its own, an empty comment stands before the line
// end, else the backslash would splice the next line onto it.
bool is_completed_last_line(const RawToken& in, const RawToken& out) {
    std::string_view in_text = directive_body(in.text), out_text = directive_body(out.text);
    if (!is_directive_line(in) || in_text.ends_with('\n') || !out_text.starts_with(in_text)) return false;
    std::string_view added = out_text.substr(in_text.size());
    return added == "\n" || (in_text.ends_with('\\') && added == "/**/\n");
}

// Whether out is the directive line in, written after another line's end:
// the blank that separates tokens in an instrumented file stands before its
// "#" ("{#pragma ZUB ", a line end, "#pragma ZUB " goes out with " #pragma").
bool is_reindented_directive(const RawToken& in, const RawToken& out) {
    return is_directive_line(in) && out.code == in.code && directive_body(out.text) == directive_body(in.text);
}

// Whether the assembler copy reads a quote in token t (after token before)
// otherwise than the reading here: the copy takes a quote after a
// backslash for no quote, a raw string for an ordinary literal, a quote
// inside a number ("1'000") for an opening one, and ends a literal with the
// line. A literal that it reads the same runs from its first quote to the
// next one of its kind, on its line, that no backslash stands before.
// (A token, Tok, or a part of a joined name, RawToken.)
template <class Token>
bool is_quote_copied_otherwise(const Token& before, const Token& t) {
    const size_t open = t.text.find_first_of("\"'");
    if (open == std::string::npos) return false;
    if (t.code != TOK_STRING && t.code != TOK_CHAR) return true;
    if (open == 0 && before.text.ends_with('\\')) return true;
    for (size_t k = open + 1; k < t.text.size(); ++k) {
        if (t.text[k] == '\n') return true;
        if (t.text[k] == t.text[open] && t.text[k - 1] != '\\') return k + 1 != t.text.size();
    }
    return true;
}

// An assembler keyword, or a word spelled as one, alone or as a part of a
// joined name: where the reading here takes it for a name (in a template
// argument list that it does not know for one, "V<?t.template f<(:}[asm"),
// the analyser may read the keyword.
bool spells_assembler_keyword(uint32_t code, std::string_view text) {
    return code == KW_ASM || text == "asm" || text == "_asm" || text == "__asm" || text == "__asm__";
}

bool is_assembler_word(const Tok& t) {
    if (t.code == KW_ASM) return true;
    for (const TokenPart& part : raw_parts(t))
        if (spells_assembler_keyword(part.code, part.text)) return true;
    return false;
}

// Whether a token that the assembler copy reads otherwise than the reading
// here (is_quote_copied_otherwise) comes after an assembler keyword. The
// instrumenter copies assembler text as it stands (a block in the MICROSOFT
// and BORLAND dialects, the body of a function declared with the keyword,
// "asm f() { ... }", in every dialect), its literals as the compilers read
// assembler text, and ends a line's copy with the line, quote or no quote;
// the text after it then goes out as tokens, which the reading here,
// unaware of assembler, may pair into other literals than the input's or
// find unended. Looked at token by token, and part by part for a keyword
// and a literal inside one joined name (a list that the reading here joins,
// "f<(:{i(i asm", a backslash, then a literal: the analyser copies from the
// keyword on and reads the quote after the backslash for no quote).
bool has_quote_copied_otherwise_after_assembler(const std::vector<Tok>& in, const std::vector<RawToken>& parts) {
    bool assembler = false;
    for (size_t k = 1; k < in.size(); ++k) {
        assembler = assembler || is_assembler_word(in[k - 1]);
        if (assembler && is_quote_copied_otherwise(in[k - 1], in[k])) return true;
    }
    assembler = false;
    for (size_t k = 1; k < parts.size(); ++k) {
        assembler = assembler || spells_assembler_keyword(parts[k - 1].code, parts[k - 1].text);
        if (assembler && is_quote_copied_otherwise(parts[k - 1], parts[k])) return true;
    }
    return false;
}

// Whether a "#" (or its digraph "%:") stands after other text on its line.
// The reader takes it for a directive line, the compilers do not; in copied
// assembler text the instrumenter keeps it as the compilers read it, and
// the lines after it may then be numbered otherwise by the reader than in
// the input (a comment opened after it runs on over the next lines).
bool has_hash_inside_line(std::string_view text) {
    bool text_before = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const bool hash = c == '#' || (c == '%' && k + 1 < text.size() && text[k + 1] == ':');  // or its digraph
        if (c == '\n') text_before = false;
        else if (hash && text_before) return true;
        else if (c != ' ' && c != '\t') text_before = true;
    }
    return false;
}

std::vector<LineMarker> read_line_markers(const std::string& path) {
    out_begin_file(fuzz::scratch_file("lex.c"));
    parse_reset_for_file(k_source);
    if (lex_open_file(path) != MSG_NO_ERROR) fuzz::fail("cannot open " + path);
    std::vector<LineMarker> markers;
    std::string text;
    for (TokenCode code; (code = lex_get_token(text)) != TOK_EOF;) {
        if (code != TOK_LINE_DIRECTIVE) continue;
        const lexchar::Reader& r = lexchar::g_rd;
        const std::string_view line(r.line, r.len);
        const size_t first = line.find_first_not_of(" \t\v\f\r");
        const bool inside = first != std::string_view::npos && line[first] != '#' && line.substr(first, 2) != "%:";
        // The block holds the file's bytes up to where the file stands; a
        // line that a prefix rewrote begins after the line end before the
        // reader's place in it.
        const bool from_prefix = r.line < r.block.data() || r.line >= r.block.data() + r.block_end;
        size_t start = static_cast<size_t>(r.line - r.block.data());
        if (from_prefix) {
            const std::string_view taken(r.block.data(), r.block_begin > 0 ? r.block_begin - 1 : 0);
            const size_t newline = taken.rfind('\n');
            start = newline == std::string_view::npos ? 0 : newline + 1;
        }
        const auto read = static_cast<size_t>(std::ftell(r.input));
        markers.push_back({read - (r.block_end - start), r.line_no, inside, from_prefix});
    }
    lex_close_input();
    out_end_line();
    out_finish_file(k_source);
    return markers;
}

// Whether the lexer takes a "#" (or "%:") after other text on its line for a
// line marker, as it takes one wherever it stands. A compiler reads a
// stray "#" there: the input is no C or C++. The instrumenter writes the
// marker on a line of its own, and the lines after it are numbered by the
// marker when read again, not as in the input.
bool has_line_marker_inside_line(const std::vector<LineMarker>& markers) {
    return std::ranges::any_of(markers, &LineMarker::inside_line);
}

// Whether a BORLAND line prefix may follow a literal left open over the
// line end before it, or a splice: the reader takes the prefix for a line
// marker, which the file written then holds inside the literal, or which
// the splice joins to the line before it.
bool has_prefix_marker_after_open_line(const std::vector<Tok>& in, std::string_view text,
                                       const std::vector<LineMarker>& markers) {
    if (!std::ranges::any_of(markers, &LineMarker::from_prefix)) return false;
    const bool literal_over_line_end = std::ranges::any_of(in, [](const Tok& t) {
        return (t.code == TOK_STRING || t.code == TOK_CHAR) && t.text.find('\n') != std::string::npos;
    });
    return literal_over_line_end || text.find("\\\n") != std::string_view::npos;
}

// Whether one or more splices part two characters that a compiler may read
// in one token: a "%" or ":" before a ":", a "." before a ".". A compiler
// reads "%:" there (a "#" inside a line), "::" or ":::", "..."; the lexer,
// which looks across no splice for them, reads the characters apart. The
// analyser may write the run without its splices (in a name, or a
// template argument list written on its name's line), which the lexer
// then reads otherwise: "%:" for a directive line, ":::" as ":" and "::"
// where a probe may come between them, and a run that the line ends held
// inside a name that ends in it then part (".", a line end, "..", where
// ".", "..", a splice and "." came in).
bool has_punctuator_over_splice(std::string_view text) {
    for (size_t k = text.find_first_of("%:."); k != std::string_view::npos; k = text.find_first_of("%:.", k + 1)) {
        size_t at = k + 1, splices = 0;
        for (;; ++splices) {
            if (text.substr(at, 2) == "\\\n") at += 2;
            else if (text.substr(at, 3) == "\\\r\n") at += 3;
            else break;
        }
        if (splices == 0 || at >= text.size()) continue;
        if (text[k] == '.' ? text[at] == '.' : text[at] == ':') return true;
    }
    return false;
}

// Whether a literal's suffix spells a literal's prefix ("R" of ""R) in an
// input with a backslash. The lexer reads a word right before a quote after
// a literal as the next literal's prefix ("a"L"b" is two literals), but as
// the literal's suffix when a splice parts the word from that quote or
// stands inside it (""R, a splice, "" or ""u, a splice, 8""); the analyser
// may write such a run without its splices (a template argument written on
// its name's line), which the lexer then reads otherwise (""R"": "" and an
// unclosed raw string): a compiler reads the two texts the same.
bool has_prefix_suffix_over_splice(const std::vector<RawToken>& parts, std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return false;
    for (const RawToken& t : parts) {
        if (t.code != TOK_STRING && t.code != TOK_CHAR) continue;
        const size_t quote = t.text.find_last_of("\"'");
        if (quote == std::string::npos) continue;
        const std::string_view suffix = std::string_view(t.text).substr(quote + 1);
        for (std::string_view prefix : {"u8", "u", "U", "L", "S", "R", "u8R", "uR", "UR", "LR"})
            if (suffix == prefix) return true;
    }
    return false;
}

// The raw tokens of a list of tokens (RawToken), a joined name's parts in its
// place.
std::vector<RawToken> parts_of(const std::vector<Tok>& toks) {
    std::vector<RawToken> parts;
    for (size_t k = 0; k < toks.size(); ++k) {
        const Tok& t = toks[k];
        if (t.parts.empty()) {
            parts.push_back({t.code, t.text, t.line, t.glued, k, false, true, false});
            continue;
        }
        for (size_t p = 0; p < t.parts.size(); ++p) {
            const TokenPart& part = t.parts[p];
            const bool half = part.code == TOK_SHR && part.text == ">";
            parts.push_back({half ? TOK_GREATER : part.code, part.text, part.line, part.glued, k, true, p == 0, half});
        }
    }
    return parts;
}

// Whether the input spells a probe with arguments itself ("ZUB_FSTART(s)"):
// the probes are told from the input's tokens by their prefix, and passed
// over with their arguments.
bool spells_probe_call(const std::vector<RawToken>& in) {
    for (size_t k = 0; k + 1 < in.size(); ++k)
        if (in[k].text.starts_with("ZUB_") && in[k + 1].code == TOK_LPAREN) return true;
    return false;
}

// The out parts after an inserted one at out[j]: a probe with its
// arguments, or the part itself.
size_t after_inserted(const std::vector<RawToken>& out, size_t j) {
    if (!out[j].text.starts_with("ZUB_") || is_object_like_probe(out[j].text) || j + 1 == out.size() ||
        out[j + 1].code != TOK_LPAREN)
        return j + 1;
    for (int depth = 0; ++j < out.size();) {
        depth += out[j].code == TOK_LPAREN ? 1 : out[j].code == TOK_RPAREN ? -1 : 0;
        if (depth == 0) return j + 1;
    }
    return j;
}

// Every raw input token (RawToken) comes out once, in order, on its line;
// whatever else comes out is inserted by the instrumenter. A pragma line of
// the tool is replaced when the instrumenter knows it and kept as it stands
// when not.
void check_tokens_kept(const std::vector<Tok>& in_toks, const std::vector<Tok>& out_toks, std::string_view input) {
    const std::vector<bool> argument_lines = template_argument_lines(out_toks);
    const std::vector<RawToken> in = parts_of(in_toks), out = parts_of(out_toks);
    // Out part j may stand on another line than input part p: a template
    // argument from another line (or after a line marker) written on the
    // name's line, or a part of a name joined on either side, which goes
    // out on the line of the name's first part, the line ends (and line
    // markers) inside it after the name.
    // A part of a name joined on either side may also stand on the line of
    // the part before it: the analyser may begin its name at a later part
    // than the reading here ("::" and "I" of "I", a line end, "::", a line
    // end, "I", where the first "I" went out in copied assembler text).
    // The rest of an input line after a part that came out on an earlier
    // line may follow it there: a name that the analyser began after copied
    // assembler text ("::", a line end, "I.template") goes out with its line
    // end after the member template that follows it; a name joined over a
    // line end ("\xD3", a line end, "::\x9BR") with the literal over line
    // ends glued to it, which begins on the name's line. A word over a
    // splice ends on a later line than it begins ("::", a line end,
    // "\x9BR\"\"\xFF", a splice, "\xCA"), on either side.
    uint32_t moved_line = 0;  // the input line of the last part that came out on an earlier one
    auto moved_up = [&](const RawToken& p, size_t j) {
        return argument_lines[out[j].tok] ||
               (moved_line != 0 && j > 0 && spliced_onto(moved_line, first_line(p), g_spliced_input_lines) &&
                spliced_onto(out[j - 1].line, first_line(out[j]))) ||
               (out[j].joined && !out[j].first && out[j].line == out_toks[out[j].tok].line) ||
               (out[j].joined && !out[j].first && out[j].line == out[j - 1].line) ||
               (p.joined && !p.first && out[j].line == in_toks[p.tok].line);
    };
    auto kept = [&](size_t i, size_t j) {
        const bool same_text = out[j].text == in[i].text || is_renamed_fallthrough(in[i], out[j]) ||
                               is_completed_last_line(in[i], out[j]) || is_reindented_directive(in[i], out[j]);
        // A word joined on one side only is a keyword or type name on the other.
        const bool same_code = out[j].code == in[i].code ||
                               (in[i].joined != out[j].joined && !in[i].text.empty() && is_word_char(in[i].text[0]));
        // A splice, line end or line marker between two glued parts goes
        // out after the run: the second stays on the first one's line.
        const bool run_on = i > 0 && in[i - 1].glued && j > 0 && out[j].line == out[j - 1].line;
        return same_code && same_text && (out[j].line == in[i].line || moved_up(in[i], j) || run_on);
    };
    auto both_lists = [&] {
        std::string text = "\nread:";
        for (size_t k = 0; k < in.size() && k < 100; ++k) text += " " + describe(in[k]);
        text += "\nread again:";
        for (size_t k = 0; k < out.size() && k < 100; ++k) text += " " + describe(out[k]);
        return text;
    };
    // A tool's pragma line that the reading here passed over inside a
    // look-ahead (an echo then, no token) and the instrumenter, reading
    // without that look-ahead, kept as it stands (the input's last line,
    // ending in a backslash, with the empty comment written after it).
    auto passed_pragma = [&](size_t j) {
        if (out[j].code != TOK_PRAGMA_LINE) return false;
        std::string_view text = directive_body(out[j].text);
        if (text.ends_with('\n')) text.remove_suffix(1);
        if (text.ends_with("\\/**/") && input.ends_with(text.substr(0, text.size() - 4))) return true;
        return input.find(text) != std::string_view::npos;
    };
    size_t j = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        while (j < out.size() && !kept(i, j) && passed_pragma(j)) ++j;
        if (is_replaced_token(in[i])) {
            // Its text stands before the next kept input token's (a pragma
            // line that goes out as nothing takes no later pragma line's text).
            size_t next = i + 1;
            while (next < in.size() && is_replaced_token(in[next])) ++next;
            size_t k = j;
            while (k < out.size() && !kept(i, k) && !(next < in.size() && kept(next, k)) && is_inserted_token(out[k]))
                k = after_inserted(out, k);
            if (k < out.size() && kept(i, k)) j = k + 1;
            continue;
        }
        // (A part that a probe may write, ":", may also respell a glued run.
        // A pragma line passed over here may follow a probe written before
        // it: "{#pragma ZUB ", a line end, "()::?a:b" goes out with the
        // condition's probe before the pragma line.)
        for (;;) {
            if (j < out.size() && !kept(i, j) && passed_pragma(j))
                ++j;
            else if (j < out.size() && !kept(i, j) && is_inserted_token(out[j]) &&
                     glued_run_respelled(in, i, out, j, moved_up).second == j)
                j = after_inserted(out, j);
            else
                break;
        }
        if (j == out.size())
            fuzz::fail("input token " + std::to_string(i) + " " + describe(in[i]) + " is lost" + both_lists(), input);
        if (auto [next_in, next_out] = glued_run_respelled(in, i, out, j, moved_up); next_out > j) {
            i = next_in - 1;
            j = next_out;
            continue;
        }
        if (is_split_shift(in[i], out, j, argument_lines[out[j].tok] || out[j].joined)) {
            j += 2;
            continue;
        }
        // A ">>" that the reading here parted to close a list, and the
        // analyser did not, comes out as the input's ">>".
        if (in[i].half_shift && i + 1 < in.size() && in[i + 1].code == TOK_GREATER && out[j].code == TOK_SHR &&
            (out[j].line == in[i].line || moved_up(in[i], j))) {
            ++i;
            ++j;
            continue;
        }
        if (!kept(i, j))
            fuzz::fail("input token " + std::to_string(i) + " " + describe(in[i]) + " comes out as " +
                           describe(out[j]) + both_lists(),
                       input);
        if (out[j].line < in[i].line) moved_line = in[i].line;
        ++j;
    }
    for (; j < out.size(); j = after_inserted(out, j))
        if (!is_inserted_token(out[j]) && !passed_pragma(j))
            fuzz::fail("token " + describe(out[j]) + " comes out of nothing" + both_lists(), input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const Language k_languages[] = {LANG_CXX, LANG_C, LANG_OBJC, LANG_CXX};
    static const char* const k_dialects[] = {"ANSI", "MICROSOFT", "BORLAND", "ANSI"};
    Language language = k_languages[data[0] & 3];
    std::string dialect = k_dialects[(data[0] >> 2) & 3];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string input = fuzz::scratch_file("in.i");
    const std::string instrumented = fuzz::scratch_file("out.c");
    fuzz::write_file(input, text);
    cfg_create_store();
    cfg_parse_assignment("DIALECT_C=" + dialect);
    cfg_parse_assignment("DIALECT_CXX=" + dialect);
    lang_set(language);
    output_hooks().source_name = [] { return std::string(k_source); };

    static std::vector<Tok> in, out;
    if (has_punctuator_over_splice(text)) return 0;
    if (!fuzz::run_stoppable([&] { read_tokens(input, in); })) return 0;
    std::vector<LineMarker> in_markers;
    fuzz::run_stoppable([&] { in_markers = read_line_markers(input); });
    const bool marker_inside_line = has_line_marker_inside_line(in_markers);
    g_spliced_input_lines = spliced_lines(text, in_markers);
    if (has_prefix_marker_after_open_line(in, text, in_markers)) return 0;
    const std::vector<RawToken> in_parts = parts_of(in);
    if (marker_inside_line || has_prefix_suffix_over_splice(in_parts, text) || spells_probe_call(in_parts)) return 0;
    const bool assembler = std::any_of(in.begin(), in.end(), is_assembler_word);
    if (assembler && (has_quote_copied_otherwise_after_assembler(in, in_parts) || has_hash_inside_line(text))) return 0;

    bool instrumented_ok = fuzz::run_stoppable([&] {
        out_begin_file(instrumented);
        MessageCode result = parse_preprocessed_file(input, k_source);
        if (result != MSG_NO_ERROR) report_error(result, REPORT_FATAL);
        out_finish_file(k_source);
    });
    // The analyser may refuse what the reader takes (message 26 for text that
    // is no C or C++).
    if (!instrumented_ok) return 0;

    auto read_again = [&] {
        read_tokens(instrumented, out);
        g_spliced_lines = spliced_lines(fuzz::read_file(instrumented), read_line_markers(instrumented));
    };
    if (!fuzz::run_stoppable(read_again)) fuzz::fail("the instrumented file cannot be read again", text);
    // A file that got probes keeps its tokens in order; a file without probes
    // also keeps each on its line (the echo is exact).
    bool probes = std::any_of(out.begin(), out.end(), [](const Tok& t) { return t.text.starts_with("ZUB_"); });
    // (Line 0 is a line like any other after a line marker "# 0".)
    auto forget_lines = [](std::vector<Tok>& toks) {
        for (Tok& t : toks) {
            t.line = t.end_line = 0;
            for (TokenPart& part : t.parts) part.line = 0;
        }
    };
    // Inline assembler that the MICROSOFT and BORLAND dialects copy raw: the
    // analyser may begin a name after the copied text at another part than
    // the reading here, and hold the line ends inside it to after it ("asm=A::",
    // a line end, "I.template", a line end, "::e" goes out as "I.template::e"),
    // so such a file too is held to the order of its tokens only.
    bool raw_assembler = assembler && (dialect == "MICROSOFT" || dialect == "BORLAND");
    if (probes || raw_assembler) {
        forget_lines(in);
        forget_lines(out);
    }
    check_tokens_kept(in, out, text);
    return 0;
}
