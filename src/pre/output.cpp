// The instrumented file: the output fragment list, its head, and writing it.
#include "output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "preerror.h"
#include "files.h"
#include "memory.h"
#include "options.h"
#include "parameters.h"
#include "platform.h"
#include "prepath.h"
#include "symbol_file.h"
#include "counters.h"
#include "token_stream.h"

namespace {

constexpr uint32_t FRAGMENT_LINE = 0xFFFFFFFF;
const char k_banner_title[] = "ZUB++, Test Coverage Analyzer for C/C++, ";
const char k_build_year[] = "2022";
const std::string k_newline = "\n";
const std::string k_splice = "\\\n";
const std::string k_held_splice_after = "\\@";  // a splice after the token, held with its echoes
constexpr char k_held_directive = '#';  // in the echoes after the token: the next held directive line
constexpr char k_kept_directive = '%';  // in held echoes: the next directive line kept among them

struct Output {
    TokenList* fragments = nullptr;
    FILE* file = nullptr;
    std::string path;
    size_t line_length = 0;          // characters appended since the last newline
    // The last line is a directive line that the next line would join: it
    // lacks its newline (the input's last line), or a splice ends it whose
    // continuation the input's end left out (continues).
    bool open_directive = false;
    bool open_backslash = false;  // it lacks its newline and ends in a backslash (blanks may follow it)
    bool continues = false;       // a splice ends it: the next directive line is its continuation
    TokenNode* head_marker = nullptr;  // the zub.h inclusion; the definition block goes before it
    bool has_probes = false;         // set by the probe emitters; decides head marker, definitions and tail
    bool capturing = false;
    // The captured text: its first capture_size characters, in storage of
    // TOKEN_TEXT_MAX characters and 8 more made at the first capture.
    std::string capture;
    size_t capture_size = 0;
    std::string* held = nullptr;  // where echoes go while the reader reads ahead
    std::vector<std::string*> outer_holds;  // the holds that the current one is nested in
    uint32_t hold_releases = 0;             // held echoes sent out by a directive line
    std::string after_token;                // echoes placed after the next echoed token
    // Where the splices read after the token that the reader has just read,
    // and the analyser not yet echoed, begin among them (npos: none).
    size_t splices_of_next = std::string::npos;
    std::vector<HeldDirective> directives_after_token;  // the directive lines among them, in order
    EchoesAfterToken* collect = nullptr;  // where they go while a peeked token is read
    std::deque<HeldDirective> kept_directives;  // directive lines read while echoes are held, in input order
    std::string* pragma_operators = nullptr;  // where kept pragma lines go as _Pragma operators
    // The echo of the last token glued to the next (OUT_GLUED), written
    // without its blank (its fragment is marked glued): anything but line
    // splices written after it before the next token's echo gives the blank
    // back.
    TokenNode* glued_echo = nullptr;
};

Output g_out;
OutputHooks g_output_hooks;


void captured(std::string_view text) {
    if (!g_out.capturing) return;
    size_t used = g_out.capture_size;
    size_t n = std::min(text.size(), TOKEN_TEXT_MAX - used);
    std::memcpy(g_out.capture.data() + used, text.data(), n);
    g_out.capture_size = used + n;
}

// A directive line that lacks its newline (the input's last line), or one
// that a splice ends at the input's end, and text written after it (held
// back until then): the text goes on a line of its own, else it would join
// the directive line; after a splice the newline leaves an empty line that
// ends it. A backslash that ends a directive line without its newline,
// which the compilers take as a character of it, would splice the new line
// onto it: an empty comment stands between them. With `newline` the line
// ends here; else the caller writes the newline.
[[gnu::noinline]] void end_open_directive(bool newline = true) {
    g_out.open_directive = false;
    if (g_out.open_backslash) toklist_append(g_out.fragments, 0, FRAGMENT_LINE, "/**/");
    g_out.open_backslash = g_out.continues = false;
    if (newline) toklist_append_char(g_out.fragments, 0, FRAGMENT_LINE, k_newline, 0);
}

// The fragment before `node`, line splices passed over.
TokenNode* before_splices(TokenNode* node) {
    while (node && node->token.text() == k_splice) node = node->prev;
    return node;
}

// An echo written without its blank gets it back.
void part_joined_echo(TokenNode* node) {
    node->token.glued = 0;
    if (node == toklist_get_tail(g_out.fragments)) ++g_out.line_length;
    toklist_insert_after(g_out.fragments, node, 0, FRAGMENT_LINE, " ");
}

// A ":" is glued to a "::" after it ("a:::b"), and so is a ":" before such
// a ":" ("::::"): read again, each ":" of the chain is read as one only
// while the colons after it stand as they came. Where the chain is parted
// after `node`, it and every ":" of the chain before it get their blank
// back, so that each is read alone; so does a "<:" glued before the chain,
// which a C++ compiler reads as "<" and "::" when no ":" or ">" follows
// them ("<::" and a blank).
void part_colon_chain(TokenNode* node) {
    for (node = before_splices(node); node && node->token.glued && node->token.text() == ":";
         node = before_splices(node->prev))
        part_joined_echo(node);
    if (node && node->token.glued && node->token.text() == "<:") part_joined_echo(node);
}

// A glued echo gets its blank back, and a ":" the chain of colons before
// it too.
void give_blank_back(TokenNode* node) {
    if (node->token.text() == ":")
        part_colon_chain(node);
    else
        part_joined_echo(node);
}

// Something other than the next token's echo (a probe, a line end, a
// directive line) is written after the echo of a token glued to the next:
// the echo gets its blank back, so that the user's text never runs into the
// probe, and so does the chain of colons before it.
[[gnu::noinline]] void part_glued_echo() {
    TokenNode* glued = g_out.glued_echo;
    g_out.glued_echo = nullptr;
    if (before_splices(toklist_get_tail(g_out.fragments)) != glued || !glued->token.glued) return;
    give_blank_back(glued);
}

inline void part_pending_glue() {
    if (g_out.glued_echo) [[unlikely]]
        part_glued_echo();
}

void append(std::string_view text, uint32_t code) {
    if (text != k_splice) part_pending_glue();
    if (g_out.open_directive) [[unlikely]]
        end_open_directive();
    Token* token = toklist_append(g_out.fragments, code, FRAGMENT_LINE, text);
    if (!token) return;
    g_out.line_length += text.size();
    if (!text.empty() && text.back() == '\n') g_out.line_length = 0;
}

void put_directive_line(std::string_view text, uint32_t resync_line);

// A pragma line ("#pragma X", splices and all) as the operator that says the
// same, _Pragma("X") with "\" and "\"" escaped and a blank after it, added
// to `into`; false for any other directive line.
bool add_pragma_operator(std::string_view line, std::string& into) {
    auto blanks = [&](size_t i) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        return i;
    };
    size_t at = blanks(0);
    if (line.substr(at, 1) != "#" && line.substr(at, 2) != "%:") return false;
    at = blanks(at + (line[at] == '#' ? 1 : 2));
    constexpr std::string_view k_pragma = "pragma";
    if (line.substr(at, k_pragma.size()) != k_pragma) return false;
    at += k_pragma.size();
    if (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) return false;
    std::string body;
    for (size_t i = blanks(at); i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\n' || line[i + 1] == '\r')) {
            i += line[i + 1] == '\r' && i + 2 < line.size() && line[i + 2] == '\n' ? 2 : 1;  // a splice
            continue;
        }
        if (c == '\n' || c == '\r') c = ' ';
        if (c == '\\' || c == '"') body.push_back('\\');
        body.push_back(c);
    }
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.pop_back();
    into.append("_Pragma(\"").append(body).append("\") ");
    return true;
}

// The next directive line kept among held echoes, at a line's start when
// echoes went out before it. While pragma operators are asked for, a pragma
// line becomes one and leaves only its line ends here.
[[gnu::noinline]] void put_kept_directive(bool at_line_start) {
    if (g_out.kept_directives.empty()) return;
    if (at_line_start) g_out.line_length = 0;
    const HeldDirective& d = g_out.kept_directives.front();
    if (g_out.pragma_operators && add_pragma_operator(d.text, *g_out.pragma_operators)) {
        for (char c : d.text)
            if (c == '\n') toklist_append_char(g_out.fragments, 0, FRAGMENT_LINE, k_newline, 0);
        if (d.text.find('\n') != std::string::npos) g_out.line_length = 0;
    } else {
        put_directive_line(d.text, d.resync_line);
    }
    g_out.kept_directives.pop_front();
}

// Held-back newlines and splices ("\n", and "\\\n" or "\\@") go out as the
// fragments that the reader would have echoed, and the directive lines kept
// among them in their places.
void emit_echoes(std::string_view echoes) {
    if (g_out.open_directive && !echoes.empty()) end_open_directive();
    for (size_t i = 0; i < echoes.size(); ++i) {
        if (echoes[i] == k_kept_directive) [[unlikely]] {
            part_pending_glue();
            put_kept_directive(i > 0);
            continue;
        }
        bool splice = echoes[i] == '\\';
        if (!splice) part_pending_glue();
        toklist_append_char(g_out.fragments, 0, FRAGMENT_LINE, splice ? k_splice : k_newline, 0);
        i += splice;
    }
    if (!echoes.empty()) g_out.line_length = 0;
}

// A directive line at a line's start: when the output line holds text, a
// newline first and, with a resync line, a "#line" that numbers the
// directive's own line. The resync line is the reader's line after the
// directive: past its line end, or its own line when it is the file's last
// line and lacks one.
void put_directive_line(std::string_view text, uint32_t resync_line) {
    if (g_out.continues) g_out.open_directive = g_out.continues = false;  // the line the splice continues
    if (g_out.line_length != 0) {
        append("\n", 0);
        uint32_t own_line = !text.empty() && text.back() == '\n' ? resync_line - 1 : resync_line;
        if (resync_line != 0) append(str_printf("#line %lu\n", static_cast<unsigned long>(own_line)), 0);
    }
    append(text, 0);
    g_out.line_length = 0;
    if (text.empty()) return;
    size_t last = text.find_last_not_of(" \t\f\v\r");
    g_out.open_backslash = text.back() != '\n' && last != std::string_view::npos && text[last] == '\\';
    g_out.continues = text.ends_with("\\\n");
    g_out.open_directive = text.back() != '\n' || g_out.continues;
}

// The echoes held after the token, with the directive lines among them.
void flush_echoes_and_directives() {
    std::string_view echoes = g_out.after_token;
    size_t start = 0;
    for (const HeldDirective& d : g_out.directives_after_token) {
        size_t at = echoes.find(k_held_directive, start);
        emit_echoes(echoes.substr(start, at - start));
        put_directive_line(d.text, d.resync_line);
        start = at + 1;
    }
    emit_echoes(echoes.substr(start));
    g_out.directives_after_token.clear();
}

inline void flush_after_token() {
    if (g_out.after_token.empty()) return;
    if (g_out.directives_after_token.empty())
        emit_echoes(g_out.after_token);
    else
        flush_echoes_and_directives();
    g_out.after_token.clear();
    g_out.splices_of_next = std::string::npos;
}

std::string symbol_file_base_name() {
    if (g_output_hooks.symbol_file_base_name) return g_output_hooks.symbol_file_base_name();
    std::string name = get_opt_symbol_file();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string source_name() { return g_output_hooks.source_name ? g_output_hooks.source_name() : std::string(); }

// A character that a string literal cannot hold as it is: a control
// character, or a "?" after a "?" (which could begin a trigraph such as
// "??/", a backslash, under -std=c99 or -trigraphs).
bool needs_escape(std::string_view text, size_t i) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    return u < 0x20 || u == 0x7F || (u == '?' && i > 0 && text[i - 1] == '?');
}

// The name inside a quoted directive or string literal: backslashes doubled,
// quotes escaped, a control character (a newline in a file name) as an octal
// escape, so that the directive stays one line, and the second "?" of a
// pair as "\?".
std::string quoted_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(name[i]);
        if (u == '\\' || u == '"') out += '\\';
        if (!needs_escape(name, i)) {
            out += name[i];
        } else if (u == '?') {
            out += "\\?";
        } else {
            const char digits[] = {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + ((u >> 3) & 7)),
                                   static_cast<char>('0' + (u & 7))};
            out.append(digits, sizeof digits);
        }
    }
    return out;
}

// The name inside the banner comment: a "*/" in it (a folder whose name
// ends in '*') would end the comment early.
std::string comment_safe(const std::string& name) { return str_replace_all(name, "*/", "*\\/"); }

void append_banner() {
    const std::string stars(76, '*');
    const std::string frame = "*" + std::string(75, ' ') + "*\n";
    append(str_printf("/%s\n*           %sVersion %-7s        *\n%s", stars.c_str(), k_banner_title,
                  get_version_string(), frame.c_str()),
           0);
    append(str_printf("*                             Instrumented code                             *\n"
                  "%s"
                  "*    Monitor name    : %-49s    *\n"
                  "*    Instrumented at : %-49s    *\n"
                  "*    Source file     : %-49s    *\n",
                  frame.c_str(), comment_safe(symbol_file_base_name()).c_str(),
                  platform_date_text(std::time(nullptr)).c_str(), comment_safe(source_name()).c_str()),
           0);
    append(str_printf("%s"
                  "*   Instruments C and C++ sources for function, decision and condition      *\n"
                  "*   coverage and for timing.               Copyright (c) 1996-%4s Brennick *\n"
                  "%s/\n"
                  "\n",
                  frame.c_str(), k_build_year, stars.c_str()),
           0);
}

void append_mode_definitions() {
    const InstrumentationMode& mode = g_opts.mode;
    append("#define ZUB_FUNCTION\n", 0);
    if (mode.decision) append("#define ZUB_DECISION\n", 0);
    if (mode.multicondition) append("#define ZUB_MULTICONDITION\n", 0);
    if (mode.timing_inclusive) {
        append("#define ZUB_TIMING\n", 0);
        append("#define ZUB_INCLUSIVE_TIMING\n", 0);
    } else if (mode.timing_exclusive) {
        append("#define ZUB_TIMING\n", 0);
        append("#define ZUB_EXCLUSIVE_TIMING\n", 0);
    }
}

[[noreturn]] void report_file_error(MessageCode code, int err) {
    set_error_args(g_out.path, error_text(err));
    report_error(code, REPORT_FATAL);
    fatal_stop();
}

void write_out(const char* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, g_out.file) != size) report_file_error(MSG_CANNOT_WRITE, errno);
}

}  // namespace

OutputHooks& output_hooks() { return g_output_hooks; }

namespace {

// A hold inside another, or the end of one: the outer one is kept until the
// inner one ends.
[[gnu::noinline]] std::string* hold_nested(std::string* into) {
    std::string* outer = g_out.held;
    if (!g_out.outer_holds.empty() && g_out.outer_holds.back() == into)
        g_out.outer_holds.pop_back();  // back to the hold around
    else if (outer && into)
        g_out.outer_holds.push_back(outer);
    g_out.held = into;
    return outer;
}

}  // namespace

std::string* out_hold_echoes(std::string* into) {
    std::string* outer = g_out.held;
    // The common hold: none around it, or none nested in it.
    if ((outer && into) || !g_out.outer_holds.empty()) [[unlikely]]
        return hold_nested(into);
    g_out.held = into;
    return outer;
}

uint32_t out_hold_releases() { return g_out.hold_releases; }

namespace {

// Whether the splices alone (or nothing) written before a token glued to
// the echo before it go out in their place, which a compiler reads the
// same, while the line ends held for the end of the run wait on; but for a
// directive line among them, which numbers the lines after it: it goes
// out before them, as in the input. Where nothing is written (the token
// comes with only the splices after it, which stay after it), it waits
// with the rest: the second ">" of a ">>" parted after a name ("V<9\xCC>"
// and ">") is such a token, and held lines written between the halves
// would leave it to run into a ">" spliced onto the ">>" (">", ">>" for
// ">>", ">").
bool splices_keep_run(std::string_view echoes) {
    return g_out.glued_echo && out_echoes_are_splices(echoes) &&
           (echoes.empty() ||
            (g_out.directives_after_token.empty() && g_out.after_token.find(k_kept_directive) == std::string::npos));
}

}  // namespace

bool out_echoes_are_splices(std::string_view echoes) {
    for (size_t i = 0; i < echoes.size(); i += 2)
        if (echoes[i] != '\\' || i + 1 == echoes.size() || (echoes[i + 1] != '\n' && echoes[i + 1] != '@'))
            return false;
    return true;
}

void out_echo_after_token(std::string_view echoes) {
    (g_out.collect ? g_out.collect->echoes : g_out.after_token).append(echoes);
}

void out_directive_after_token(std::string_view text, bool no_resync) {
    HeldDirective directive{std::string(text), no_resync ? 0 : g_cur_line};
    if (EchoesAfterToken* into = g_out.collect) {
        into->echoes.push_back(k_held_directive);
        into->directives.push_back(std::move(directive));
        return;
    }
    g_out.after_token.push_back(k_held_directive);
    g_out.directives_after_token.push_back(std::move(directive));
}

EchoesAfterToken* out_collect_after_token(EchoesAfterToken* into) {
    EchoesAfterToken* outer = g_out.collect;
    g_out.collect = into;
    return outer;
}

void out_place_after_token(const EchoesAfterToken& collected) {
    g_out.after_token.append(collected.echoes);
    g_out.directives_after_token.insert(g_out.directives_after_token.end(), collected.directives.begin(),
                                        collected.directives.end());
}

// Splices read after the next token, held to follow its echo and marked
// as its own (held lines that go out before it leave them after it).
static void hold_splices_after_token(std::string_view splices) {
    if (g_out.splices_of_next == std::string::npos) g_out.splices_of_next = g_out.after_token.size();
    g_out.after_token.append(splices);
}

void out_splice_after_token() {
    if (g_out.held) {
        g_out.held->append(k_held_splice_after);
        return;
    }
    hold_splices_after_token(k_splice);
}

void out_echo_before_next_token(std::string& echoes) {
    if (g_out.held) return;  // they stay with the token read ahead
    size_t after = echoes.find(k_held_splice_after);
    g_out.after_token.append(echoes, 0, after);
    echoes.erase(0, after);
}

void out_echo_after_token_but_splice(std::string& echoes) {
    size_t after = echoes.find(k_held_splice_after);
    out_echo_after_token(std::string_view(echoes).substr(0, after));
    echoes.erase(0, after);
}

void out_echo_now(std::string_view echoes) {
    if (g_out.held) {
        g_out.held->append(echoes);
        return;
    }
    // The splices after the token stand last.
    size_t after = echoes.find(k_held_splice_after);
    if (!splices_keep_run(echoes.substr(0, after))) flush_after_token();
    emit_echoes(echoes.substr(0, after));
    if (after != std::string_view::npos) hold_splices_after_token(echoes.substr(after));
}

void out_begin_file(const std::string& path) {
    g_out.held = nullptr;
    g_out.outer_holds.clear();
    g_out.after_token.clear();
    g_out.splices_of_next = std::string::npos;
    g_out.directives_after_token.clear();
    g_out.collect = nullptr;
    g_out.kept_directives.clear();
    g_out.pragma_operators = nullptr;
    g_out.glued_echo = nullptr;
    g_out.capturing = false;
    g_out.capture_size = 0;
    toklist_destroy(g_out.fragments);
    g_out.fragments = toklist_create();
    g_out.head_marker = nullptr;
    g_out.has_probes = false;
    g_out.line_length = 0;
    g_out.open_directive = g_out.open_backslash = g_out.continues = false;
    g_out.path = path;
    if (g_out.file) close_tracked_file(g_out.file);
    g_out.file = open_tracked_file(path, "w");
    if (!g_out.file) report_file_error(MSG_CANNOT_CREATE, errno);

    append_banner();
    append_mode_definitions();
    const std::string& timer = cfg_get_value(PARAM_TIMER);
    append(str_printf("#include \"zub.h\"\nZUB_MODULE_HEAD(%s)\n", timer.empty() ? "(void *) 0" : timer.c_str()), 0);
    g_out.head_marker = g_out.fragments->last;
    append(str_printf("#line 1 \"%s\"\n", quoted_name(source_name()).c_str()), 0);
    g_out.line_length = 0;
}

void out_finish_file(const std::string& source_id) {
    if (!g_out.file) return;
    flush_after_token();
    part_pending_glue();  // no token follows
    // A file with probes gets the definition block just before the head
    // marker and the module tail at its end; a file without probes goes out
    // without the head marker.
    std::string definitions;
    if (g_out.has_probes) {
        definitions = out_definition_block(source_id);
        if (g_out.open_directive) end_open_directive(false);  // the tail begins with a newline
        append(out_module_tail(source_id), 0);
    }
    const TokenNode* mark = g_out.has_probes ? g_out.head_marker : nullptr;
    const TokenNode* skip = g_out.has_probes ? nullptr : g_out.head_marker;
    toklist_write_texts(
        g_out.fragments, skip,
        [&](const char* data, size_t size) {
            write_out(data, size);
            return true;
        },
        mark, definitions);
    if (std::fflush(g_out.file) != 0) report_file_error(MSG_CANNOT_WRITE, errno);
    toklist_destroy(g_out.fragments);
    g_out.head_marker = nullptr;
    FILE* file = g_out.file;
    g_out.file = nullptr;
    if (close_tracked_file(file) != 0) report_file_error(MSG_CANNOT_CLOSE, errno);
}

// The two tokens that clang reads as one compound token when nothing stands
// between them: an attribute's closing "]]" and the "({" and "})" of a GNU
// statement expression. Echoed one after the other, they go out without the
// blank between them (clang warns of the blank); no token holds "]", "{" or
// ")", so they stay two tokens wherever they stand.
static void join_compound_token(uint32_t code) {
    std::string_view before = code == TOK_RBRACKET ? "] " : code == TOK_LBRACE ? "( " : "} ";
    TokenNode* tail = toklist_get_tail(g_out.fragments);
    if (!tail || tail->token.text() != before) return;
    tail->token.size -= 1;
    g_out.line_length -= 1;
}

static bool may_join(uint32_t code) { return code == TOK_RBRACKET || code == TOK_LBRACE || code == TOK_RPAREN; }

// The echoes held after a glued echo (see out_emit_token) go out before a
// raw string that spans lines: after its first part they would stand
// inside the string (a line end, a splice), which they do not in the
// input. The glued echo gets its blank back, which a compiler reads the
// same before a raw string's prefix.
// So do held directive lines before a token that holds a line end (a
// literal left open over it): each numbers the lines after it from its
// own, which that line end would put out of step. The splices read after
// the token itself stay after it.
static inline void flush_held_before_token(std::string_view text, uint32_t code) {
    if (g_out.glued_echo && !g_out.after_token.empty()) [[unlikely]]
        if (code == TOK_RAW_STRING_PART ||
            ((!g_out.directives_after_token.empty() || g_out.after_token.find(k_kept_directive) != std::string::npos) &&
             text.find('\n') != std::string_view::npos)) {
            const size_t own = std::min(g_out.splices_of_next, g_out.after_token.size());
            std::string splices = g_out.after_token.substr(own);
            g_out.after_token.resize(own);
            flush_after_token();
            g_out.after_token = std::move(splices);
        }
}

void out_emit_token(std::string_view text, uint32_t code) {
    bool glued = code & OUT_GLUED;
    code &= ~OUT_GLUED;
    flush_held_before_token(text, code);
    if (may_join(code)) join_compound_token(code);
    if ((code == KW_CASE || code == KW_DEFAULT) && g_output_hooks.label_keyword) [[unlikely]]
        g_output_hooks.label_keyword(text);
    if (g_out.open_directive) end_open_directive();
    Token* token = toklist_append_joined(g_out.fragments, code, FRAGMENT_LINE, text,
                                         code == TOK_RAW_STRING_PART || glued ? std::string_view() : std::string_view(" "));
    if (!token) return;
    if (glued) [[unlikely]] {
        // Written without its blank, which the next token's echo does not need.
        token->glued = 1;
        g_out.glued_echo = toklist_get_tail(g_out.fragments);
    }
    std::string_view echoed = token->text();
    if (g_out.capturing) captured(echoed);
    if (!echoed.empty() && echoed.back() == '\n')
        g_out.line_length = 0;
    else
        g_out.line_length += echoed.size();
    // Line ends and directive lines held from before a token glued to the
    // next wait for the end of the run, which a compiler reads as it came
    // only while whole ("V<", a line end, "9\xCC>>>": the name "V<9\xCC>"
    // and the ">>" after it stay on one line). Splices alone go out in their
    // place, which a compiler reads the same, and so does the reader, which
    // looks across no splice for the characters that go on with a token
    // (":::%" and a splice and ":" is ":", "::", "%:" to a compiler).
    if (!g_out.after_token.empty() && (!glued || out_echoes_are_splices(g_out.after_token))) flush_after_token();
    g_out.splices_of_next = std::string::npos;  // the echoes held now follow the token
}

// The echo of `text` with its blank, appended as `token`, captured. A
// short one goes in one 8-byte move (a string's storage holds 16 bytes at
// least, and the capture has room for 8 bytes past its end).
static inline void captured_echo(const std::string& text, const Token* token) {
    size_t used = g_out.capture_size;
    size_t n = text.size() + 1;
    if (n > 8) [[unlikely]] {
        captured(token->text());
        return;
    }
    char* at = g_out.capture.data() + used;
    std::memcpy(at, text.data(), 8);
    at[n - 1] = ' ';
    g_out.capture_size = std::min(used + n, TOKEN_TEXT_MAX);
}

namespace {

// The codes whose echo takes the general way: a raw string's piece, a label
// keyword (its hook), and the closers that may join the token before them.
// A glued token's code (OUT_GLUED added) lies past the table.
struct EchoCodeTable {
    uint64_t bits[OUT_GLUED / 64] = {};
    constexpr EchoCodeTable() {
        for (uint32_t code : {TOK_RAW_STRING_PART, KW_CASE, KW_DEFAULT, TOK_RBRACKET, TOK_LBRACE, TOK_RPAREN})
            bits[code / 64] |= uint64_t(1) << (code % 64);
    }
    constexpr bool plain(uint32_t code) const { return code < OUT_GLUED && !((bits[code / 64] >> (code % 64)) & 1); }
};
constexpr EchoCodeTable k_echo_codes;

// The echo of out_emit_token below when it is not the plain one.
[[gnu::noinline]] void emit_token_general(const std::string& text, uint32_t code) {
    flush_held_before_token(text, code & ~OUT_GLUED);
    if (may_join(code)) join_compound_token(code);
    // Room in the list (a label keyword goes the other way, by its hook; a
    // glued token too: OUT_GLUED is no code of the list).
    if (code != TOK_RAW_STRING_PART && code != KW_CASE && code != KW_DEFAULT && !g_out.open_directive) [[likely]] {
        if (Token* token = toklist_try_append_char(g_out.fragments, code, FRAGMENT_LINE, text, ' ')) [[likely]] {
            if (g_out.capturing) captured_echo(text, token);
            g_out.line_length += text.size() + 1;
            if (!g_out.after_token.empty()) [[unlikely]]
                flush_after_token();
            return;
        }
    }
    out_emit_token(std::string_view(text), code);
}

}  // namespace

void out_emit_token(const std::string& text, uint32_t code) {
    // Most tokens: nothing glued before them, a plain code, and room in the list.
    if (!g_out.glued_echo && !g_out.open_directive && k_echo_codes.plain(code)) [[likely]] {
        if (Token* token = toklist_try_append_char(g_out.fragments, code, FRAGMENT_LINE, text, ' ')) [[likely]] {
            if (g_out.capturing) [[unlikely]]
                captured_echo(text, token);
            g_out.line_length += text.size() + 1;
            if (!g_out.after_token.empty()) [[unlikely]]
                flush_after_token();
            return;
        }
    }
    emit_token_general(text, code);
}

void out_emit_text(std::string_view text) { out_emit_text_code(text, 0); }

void out_emit_text_code(std::string_view text, uint32_t code) {
    if (g_out.held) {
        g_out.held->append(text);
        return;
    }
    if (text != k_splice || !splices_keep_run(text)) flush_after_token();
    captured(text);
    append(text, code);
}

[[gnu::noinline]] static void emit_newline_slow() {
    if (g_out.held) {
        g_out.held->push_back('\n');
        return;
    }
    flush_after_token();
    part_pending_glue();
    // The newline ends a directive line that lacked its own.
    if (g_out.open_directive) end_open_directive(false);
    toklist_append_char(g_out.fragments, 0, FRAGMENT_LINE, k_newline, 0);
    g_out.line_length = 0;
}

void out_emit_newline() {
    if (!g_out.held && g_out.after_token.empty() && !g_out.open_directive && !g_out.glued_echo &&
        toklist_try_append_byte(g_out.fragments, 0, FRAGMENT_LINE, '\n')) [[likely]] {
        g_out.line_length = 0;
        return;
    }
    emit_newline_slow();
}

void out_end_line() {
    flush_after_token();
    if (g_out.line_length != 0) out_emit_newline();
}

namespace {

// What the reads ahead passed goes out now: every hold, or all but the
// innermost (that of the read in progress).
void release_holds(bool innermost) {
    flush_after_token();
    std::string* held = g_out.held;
    if (!held) return;
    g_out.outer_holds.push_back(held);
    g_out.held = nullptr;
    size_t count = g_out.outer_holds.size() - (innermost ? 0 : 1);
    for (size_t i = 0; i < count; ++i) {
        out_echo_now(*g_out.outer_holds[i]);
        g_out.outer_holds[i]->clear();
    }
    g_out.outer_holds.pop_back();
    g_out.held = held;
    ++g_out.hold_releases;
}

}  // namespace

void out_release_outer_holds() { release_holds(false); }

void out_hold_after_token() {
    if (!g_out.held || g_out.after_token.empty() || !g_out.directives_after_token.empty()) return;
    g_out.held->append(g_out.after_token);
    g_out.after_token.clear();
    g_out.splices_of_next = std::string::npos;
}

bool out_hold_directive_line(std::string_view text, bool no_resync) {
    if (!g_out.held) return false;
    // The continuation of a line that a splice ends, read right after it, is
    // kept with it as one line.
    if (!g_out.held->empty() && g_out.held->back() == k_kept_directive && !g_out.kept_directives.empty() &&
        g_out.kept_directives.back().text.ends_with(k_splice)) {
        g_out.kept_directives.back().text.append(text);
        return true;
    }
    g_out.held->push_back(k_kept_directive);
    g_out.kept_directives.push_back({std::string(text), no_resync ? 0 : g_cur_line});
    return true;
}

std::string* out_pragma_operators(std::string* into) {
    std::string* old = g_out.pragma_operators;
    g_out.pragma_operators = into;
    return old;
}

void out_emit_directive_line(std::string_view text, bool no_resync) {
    // What the reads ahead passed before the directive line goes out before it.
    release_holds(true);
    put_directive_line(text, no_resync ? 0 : g_cur_line);
}

void out_begin_capture() {
    if (g_out.capture.size() < TOKEN_TEXT_MAX + 8) [[unlikely]]
        g_out.capture.resize(TOKEN_TEXT_MAX + 8);
    g_out.capturing = true;
    g_out.capture_size = 0;
}

void out_end_capture() {
    g_out.capturing = false;
    if (g_out.capture_size != 0 && g_out.capture[g_out.capture_size - 1] == ' ') --g_out.capture_size;
}

std::string_view out_capture_text() { return {g_out.capture.data(), g_out.capture_size}; }

void out_cut_capture(size_t size) {
    if (size < g_out.capture_size) g_out.capture_size = size;
}

TokenNode* out_get_tail() { return toklist_get_tail(g_out.fragments); }

TokenNode* out_get_before_tail() { return toklist_get_prev(g_out.fragments, out_get_tail()); }

TokenList* out_fragment_list() { return g_out.fragments; }

std::string str_escape_char(char ch, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ch) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

void out_emit_probe(std::string_view text, uint32_t code) {
    // Newlines held back for the next echoed token stay held: they belong
    // after that token (a token peeked, or read ahead to join a name), and
    // going out before the probe they would move it to the next line.
    // Most probes: a text that no token holds, no echo waiting for its blank,
    // no directive line to end, room at the list's end.
    if (!g_out.glued_echo && !g_out.open_directive && text.size() > Token::HELD) [[likely]] {
        if (toklist_try_append_long(g_out.fragments, code, FRAGMENT_LINE, text, 0)) [[likely]] {
            g_out.line_length = text.back() == '\n' ? 0 : g_out.line_length + text.size();
            return;
        }
    }
    append(text, code);
}

void out_emit_static_probe(std::string_view text, uint32_t code) {
    // As out_emit_probe, the text referred to where it is.
    if (!g_out.glued_echo && !g_out.open_directive) [[likely]] {
        if (toklist_try_append_static(g_out.fragments, code, FRAGMENT_LINE, text)) [[likely]] {
            g_out.line_length = text.back() == '\n' ? 0 : g_out.line_length + text.size();
            return;
        }
    }
    append(text, code);
}

TokenNode* out_insert_after(TokenNode* node, std::string_view text, uint32_t code) {
    toklist_insert_after(g_out.fragments, node, code, FRAGMENT_LINE, text);
    TokenNode* inserted = node ? node->next : g_out.fragments->first;
    // Inserted after an echo written without its blank, the text parts it
    // from the token after it: a probe never runs into the user's text.
    if (node && node->token.glued) [[unlikely]] {
        give_blank_back(node);
        if (g_out.glued_echo == node) g_out.glued_echo = nullptr;
    }
    return inserted;
}

void out_set_has_probes() { g_out.has_probes = true; }

bool out_has_probes() { return g_out.has_probes; }

std::string out_string_literal(std::string_view text) { return quoted_name(text); }

uint32_t out_name_checksum(std::string_view source_id) {
    uint32_t h = 0x55D43;
    for (char c : source_id) {
        h += h;
        if (h > 0xFFFFF) h = (h & 0xFFFFF) + 1;
        if (c == '/') c = '\\';
        uint32_t d = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        if (d >= 'A' && d <= 'Z') d += 'a' - 'A';
        h ^= d;
    }
    return h;
}

std::string out_data_file_name() {
    const std::string& value = cfg_get_value(PARAM_DATAFILE);
    if (value.empty() || value == "%DEFAULT%") return symfile_get_data_file_name();
    return has_extension(value, "dat") ? value : value + ".dat";
}

namespace {

unsigned long time_size() {
    const InstrumentationMode& mode = g_opts.mode;
    return mode.timing_inclusive || mode.timing_exclusive ? ctr_get_count_f() : 0;
}

}  // namespace

std::string out_definition_block(const std::string& source_id) {
    uint32_t crc = out_name_checksum(source_id);
    int64_t stamp = symfile_get_timestamp();
    uint32_t fid = (static_cast<uint32_t>(stamp) & 0xFFF) | (crc << 12);
    return str_printf("#define ZUB_FN         \"%s\"\n"
                      "#define ZUB_FNBASE     \"%s\"\n"
                      "#define ZUB_FNCRC      %#X\n"
                      "#define ZUB_TS         %lld\n"
                      "#define ZUB_FP         %#lX\n"
                      "#define ZUB_FID        %#lX\n"
                      "#define ZUB_F_SIZE     %lu\n"
                      "#define ZUB_J_SIZE     %lu\n"
                      "#define ZUB_TF_SIZE    %lu\n"
                      "#define ZUB_C_SIZE     %lu\n"
                      "#define ZUB_TIME_SIZE  %lu\n",
                      out_string_literal(source_id).c_str(),
                      out_string_literal(find_base_name(source_name())).c_str(), crc,
                      static_cast<long long>(stamp), static_cast<unsigned long>(symfile_get_checksum()),
                      static_cast<unsigned long>(fid), static_cast<unsigned long>(ctr_get_count_f()),
                      static_cast<unsigned long>(ctr_get_count_j()), static_cast<unsigned long>(ctr_get_count_tf()),
                      static_cast<unsigned long>(ctr_get_count_c()), time_size());
}

std::string out_module_tail(const std::string& source_id) {
    return str_printf("\nZUB_MODULE_TAIL(\"%s\",\"%s\",%lld,%#lX,%lu,%lu,%lu,%lu,%lu)\n",
                      out_string_literal(source_id).c_str(), out_string_literal(out_data_file_name()).c_str(),
                      static_cast<long long>(symfile_get_timestamp()),
                      static_cast<unsigned long>(symfile_get_checksum()), static_cast<unsigned long>(ctr_get_count_f()),
                      static_cast<unsigned long>(ctr_get_count_j()), static_cast<unsigned long>(ctr_get_count_tf()),
                      static_cast<unsigned long>(ctr_get_count_c()), time_size());
}
