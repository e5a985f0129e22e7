// The lexer's line level: reading the file, blanks and comments, directive
// lines, line markers and BORLAND line prefixes. Tokens themselves are
// scanned in scanner.cpp over the same character reader.
#include "lexer.h"

#include <cerrno>
#include <cstring>

#include "files.h"
#include "lexer_chars.h"
#include "output.h"
#include "run_commands.h"
#include "token_stream.h"

void lex_count_newline() {
    if (lexchar::g_rd.line_no != UINT32_MAX) ++lexchar::g_rd.line_no;
}

uint32_t lex_line() { return lexchar::g_rd.line_no; }

bool g_lex_glued = false;

namespace lexchar {

Reader g_rd;

namespace {

constexpr size_t FIRST_BLOCK_SIZE = 1 << 18;

[[noreturn]] void report_read_error(int err) {
    set_error_args(g_cur_file, error_text(err));
    set_error_line(g_rd.line_no);
    lex_close_input();
    report_error(MSG_CANNOT_READ, REPORT_FATAL);
    fatal_stop();
}

// Moves the unread rest of the block to its front, grows the block when the
// rest fills it, and reads more. False when the file has no more bytes.
bool refill() {
    Reader& r = g_rd;
    size_t rest = r.block_end - r.block_begin;
    if (r.block_begin > 0) {
        std::memmove(r.block.data(), r.block.data() + r.block_begin, rest);
        r.block_begin = 0;
        r.block_end = rest;
    }
    if (r.block_end == r.block.size()) r.block.resize(r.block.empty() ? FIRST_BLOCK_SIZE : r.block.size() * 2);
    size_t got = std::fread(r.block.data() + r.block_end, 1, r.block.size() - r.block_end, r.input);
    if (got == 0) {
        if (std::ferror(r.input)) report_read_error(errno);
        r.file_done = true;
        return false;
    }
    r.block_end += got;
    return true;
}

// Reads an unsigned decimal number the way strtoul does (leading white space,
// an optional sign), clamped to 32 bits: 0 without digits.
uint32_t parse_line_number(const char* s, size_t n, size_t& i) {
    while (i < n && (is_blank(static_cast<unsigned char>(s[i])) || s[i] == '\n')) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        if (i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9') ++i;
    }
    uint64_t value = 0;
    bool overflow = false;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(s[i] - '0');
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX;
        }
        ++i;
    }
    if (overflow) return UINT32_MAX;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

std::string double_backslashes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out.push_back(c);
        if (c == '\\') out.push_back('\\');
    }
    return out;
}

// A BORLAND line prefix: "NAME N: text" or "/* NAME N: ... /text".
void apply_line_prefix() {
    Reader& r = g_rd;
    std::string_view line(r.line, r.len);
    size_t start = 0;
    if (r.first_line && line.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    bool comment_form = line.substr(start, 3) == "/* ";
    size_t search = start + (comment_form ? 3 : 0);
    bool found = false;
    uint32_t number = 0;
    std::string name;
    std::string_view text;
    size_t colon = line.find(": ", search);
    if (colon != std::string_view::npos) {
        size_t digits = colon;
        while (digits > search && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
        if (digits < colon && digits > search && line[digits - 1] == ' ') {
            size_t i = digits;
            number = parse_line_number(r.line, colon, i);
            name = double_backslashes(line.substr(search, digits - 1 - search));
            size_t text_start = colon + 2;
            if (comment_form) {
                size_t slash = line.find('/', text_start);
                text_start = slash == std::string_view::npos ? std::string_view::npos : slash + 1;
            }
            if (name.size() <= 260 && text_start != std::string_view::npos) {
                found = true;
                text = line.substr(text_start);
                if (text.size() > 1 && text[0] == ' ') text.remove_prefix(1);
            }
        }
    }
    if (!found) {
        if (r.first_line) r.prefix_mode = false;
        return;
    }
    if (name == r.last_marker_name) {
        r.rewritten.assign(text);
    } else {
        r.held_back.assign(text);
        r.has_held_back = true;
        r.rewritten = "#line " + std::to_string(number) + " \"" + name + "\"\n";
    }
    r.line = r.rewritten.data();
    r.len = r.rewritten.size();
}

}  // namespace

bool read_next_line(bool prefixes) {
    Reader& r = g_rd;
    if (!r.open) return false;
    r.pos = 0;
    if (r.has_held_back) {
        r.rewritten.swap(r.held_back);
        r.has_held_back = false;
        r.line = r.rewritten.data();
        r.len = r.rewritten.size();
        return true;
    }
    size_t scanned = 0;  // bytes after block_begin known to hold no newline
    for (;;) {
        size_t avail = r.block_end - r.block_begin;
        const char* start = r.block.data() + r.block_begin;
        const void* nl = avail > scanned ? std::memchr(start + scanned, '\n', avail - scanned) : nullptr;
        if (nl) {
            r.line = start;
            r.len = static_cast<size_t>(static_cast<const char*>(nl) - start) + 1;
            break;
        }
        scanned = avail;
        if (r.file_done || !refill()) {
            if (avail == 0) {
                r.line = "";
                r.len = 0;
                return false;
            }
            r.line = r.block.data() + r.block_begin;
            r.len = avail;
            break;
        }
    }
    r.block_begin += r.len;
    if (prefixes && r.prefix_mode) apply_line_prefix();
    r.first_line = false;
    return true;
}

void advance_slow() {
    Reader& r = g_rd;
    // Most often the line has ended and the block holds the whole next one,
    // which begins with no backslash.
    if (r.pos >= r.len && r.cur != CH_EOI && r.open && !r.has_held_back && !r.prefix_mode) {
        const char* start = r.block.data() + r.block_begin;
        size_t avail = r.block_end - r.block_begin;
        const char* nl = avail ? static_cast<const char*>(std::memchr(start, '\n', avail)) : nullptr;
        if (nl && *start != '\\') {
            r.line = start;
            r.len = static_cast<size_t>(nl - start) + 1;
            r.block_begin += r.len;
            r.first_line = false;
            r.cur = static_cast<unsigned char>(*start);
            r.pos = 1;
            if (r.collecting) collect(static_cast<char>(r.cur));
            return;
        }
    }
    for (;;) {
        if (r.pos < r.len) {
            int c = static_cast<unsigned char>(r.line[r.pos++]);
            if (c == '\\') {
                if (r.microsoft && r.pos + 2 == r.len && r.line[r.pos] == '\r' && r.line[r.pos + 1] == '\n') ++r.pos;
                if (r.splice_on && r.pos < r.len && r.line[r.pos] == '\n') {
                    ++r.pos;
                    echo_splice();
                    continue;
                }
            }
            r.cur = c;
        } else if (r.cur == CH_EOI || !read_next_line(true)) {
            r.cur = CH_EOI;
        } else {
            continue;
        }
        break;
    }
    if (r.collecting) collect(r.cur == CH_EOI ? '\0' : static_cast<char>(r.cur));
}

void echo_splice() {
    if (g_rd.holding_splices) g_rd.splices.push_back({g_rd.text_len, g_rd.line_no});
    lex_count_newline();
    if (g_rd.in_comment)
        out_emit_newline();
    else if (!g_rd.holding_splices)
        out_emit_text("\\\n");
}

namespace {

// The splices passed while the general scanner read a token of `length`
// characters: one within the token goes out before it (the token is echoed
// later, whole), but in a raw string's last piece (`raw_tail`), where the
// line before ends inside the raw string, it stays in the token's text where
// it stood (it can only stand in the suffix); one after its last character
// goes out after it, so that nothing lands inside the token's text.
// Returns the token's line: the line count before the first of those after
// it (the count stops at its largest value, so it is not counted back).
uint32_t place_held_splices(size_t length, bool raw_tail, std::string& text) {
    Reader& r = g_rd;
    uint32_t line = r.line_no;
    bool after = false;
    size_t taken = 0;  // the token's characters already in `text`
    for (const Reader::HeldSplice& splice : r.splices) {
        if (splice.at < length && raw_tail) {
            text.append(r.text.data() + taken, splice.at - taken);
            text.append("\\\n");
            taken = splice.at;
        } else if (splice.at < length) {
            out_emit_text("\\\n");
        } else {
            if (!after) line = splice.line;
            after = true;
            out_splice_after_token();
        }
    }
    r.splices.clear();
    text.append(r.text.data() + taken, length - taken);
    return line;
}

}  // namespace

void report_token_too_long() {
    set_error_args(g_cur_file, "(token too long)");
    set_error_line(g_rd.line_no);
    lex_close_input();
    report_error(MSG_SYNTAX_ERROR, REPORT_FATAL);
    fatal_stop();
}

namespace {

// A newline passed outside a token: counted and echoed.
void echo_newline() {
    lex_count_newline();
    out_emit_newline();
}

void end_of_input() {
    lex_close_input();
    g_rd.cur = CH_EOI;
}

// The rest of a block comment, with the reader on the "*" that opens it.
// A splice inside it, one between the "*" and "/" that end it included, goes
// out as a line end; a splice right after it splices as anywhere else.
void skip_block_comment() {
    Reader& r = g_rd;
    r.in_comment = true;
    advance();
    for (;;) {
        if (r.cur == CH_EOI) break;
        if (r.cur == '*') {
            advance();
            if (r.cur != '/') continue;
            r.in_comment = false;
            advance();
            break;
        }
        if (r.cur == '\n') echo_newline();
        advance();
    }
    r.in_comment = false;
}

// The rest of a line comment, with the reader on its second "/": up to the
// line end that no splice removes.
void skip_line_comment() {
    Reader& r = g_rd;
    r.in_comment = true;
    for (;;) {
        advance();
        if (r.cur == CH_EOI) break;
        if (r.cur == '\n') {
            r.in_comment = false;
            echo_newline();
            advance();
            break;
        }
    }
    r.in_comment = false;
}

// Skips blanks and comments before a token, echoing and counting newlines.
void skip_blanks_and_comments() {
    Reader& r = g_rd;
    r.collecting = false;
    for (;;) {
        int c = r.cur;
        if (c == ' ' || is_blank(c)) {
            take_run(is_blank);
            advance();
        } else if (c == '\n') {
            echo_newline();
            advance();
        } else if (c == '/' && peek_char(1) == '*') {
            advance();
            skip_block_comment();
        } else if (c == '/' && peek_char(1) == '/') {
            advance();
            skip_line_comment();
        } else {
            return;
        }
    }
}

// A comment that a splice parts from its "/" (COMMENT_OVER_SPLICE), with the
// reader on its second character: the splices passed go out as line ends.
void skip_comment_over_splice() {
    Reader& r = g_rd;
    r.collecting = false;
    r.holding_splices = false;
    for (size_t k = 0; k < r.splices.size(); ++k) out_emit_newline();
    r.splices.clear();
    if (r.cur == '*')
        skip_block_comment();
    else
        skip_line_comment();
}

// The line ends with a backslash and a newline (in the MICROSOFT dialect also
// with a carriage return between them, which is dropped from the text).
bool ends_with_splice(std::string& text) {
    size_t n = text.size();
    if (n >= 2 && text[n - 2] == '\\' && text[n - 1] == '\n') return true;
    if (g_rd.microsoft && n >= 3 && text[n - 3] == '\\' && text[n - 2] == '\r' && text[n - 1] == '\n') {
        text.erase(n - 2, 1);
        return true;
    }
    return false;
}

// A line marker: the line number and, when quoted, the file name. The name
// ends at the first quote that no backslash escapes; the current file name
// has the escapes undone (gcc's \\ and \", clang's octal escapes of bytes
// outside ASCII), so that it names the file as the driver does.
void read_line_marker(size_t word_start, bool line_word) {
    Reader& r = g_rd;
    const char* s = r.line;
    size_t n = r.len;
    g_directive_line = r.line_no;
    size_t i = word_start + (line_word ? 4 : 0);
    r.line_no = parse_line_number(s, n, i);
    if (i < n && is_blank(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= n || s[i] != '"') return;
    size_t name_start = ++i;
    std::string file;
    i = line_marker_unescape(std::string_view(s, n), i, file);
    if (i == std::string_view::npos) return;
    r.last_marker_name.assign(s + name_start, i - name_start);
    g_cur_file = std::move(file);
}

// A line marker as it goes out: a "?" after a "?" in the file name becomes
// "\?" (the only place of a marker where a "?" may stand), so that the
// text read again under -trigraphs keeps the name.
void escape_trigraphs_in_marker(std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '?' && i > 0 && text[i - 1] == '?') out += '\\';
        out += text[i];
    }
    text = std::move(out);
}

// After a directive line the reader goes on at the next line; the step is
// taken when the next token is asked for, so that anything echoed on the way
// lands after the directive line in the output.
bool g_line_done = false;

void take_next_line() {
    if (!g_line_done) return;
    g_line_done = false;
    advance();
}

TokenCode continuation_line(std::string& text) {
    Reader& r = g_rd;
    g_line_done = false;
    if (!read_next_line(true)) {
        end_of_input();
        text.clear();
        return TOK_EOF;
    }
    text.assign(r.line, r.len);
    if (text.empty() || text.back() != '\n') {
        r.dir_continuation = true;
    } else {
        if (ends_with_splice(text)) r.dir_continuation = true;
        lex_count_newline();
    }
    r.pos = r.len;
    g_line_done = true;
    return TOK_DIRECTIVE;
}

// A directive line, with the reader on its "#" (or on the "%" of "%:").
TokenCode directive_line(std::string& text, size_t hash_index) {
    Reader& r = g_rd;
    const char* s = r.line;
    size_t n = r.len;
    // The text starts at the line's start when only blanks stand before the
    // "#", else at the "#": tokens before it have been returned already.
    size_t start = 0;
    for (size_t k = 0; k < hash_index; ++k)
        if (!is_blank(static_cast<unsigned char>(s[k]))) {
            start = hash_index;
            break;
        }
    size_t i = hash_index + (s[hash_index] == '%' ? 2 : 1);
    while (i < n && is_blank(static_cast<unsigned char>(s[i]))) ++i;
    size_t word_start = i;
    while (i < n && i - word_start < 9 && !is_blank(static_cast<unsigned char>(s[i])) && s[i] != '\n') ++i;
    std::string_view word(s + word_start, i - word_start);

    text.assign(s + start, n - start);
    // The file's last line may lack its line end; a pragma of the tool there
    // is still one.
    bool final_line = text.back() != '\n';
    // "#pragma" may end the file: nothing follows the word then.
    std::string_view after_word(s + i, n - i);
    bool tool_pragma = word == "pragma" && after_word.size() > 1 && after_word.substr(1, 4) == "ZUB ";
    TokenCode code;
    if (final_line && tool_pragma) {
        code = TOK_PRAGMA_LINE;
    } else if (final_line) {
        code = TOK_DIRECTIVE;
        r.dir_continuation = true;
    } else if (ends_with_splice(text)) {
        code = TOK_DIRECTIVE;
        r.dir_continuation = true;
        lex_count_newline();
    } else if (word == "line" || (!word.empty() && word[0] >= '0' && word[0] <= '9' && !dialect_is_borland())) {
        code = TOK_LINE_DIRECTIVE;
        read_line_marker(word_start, word == "line");
        if (text.find("??") != std::string::npos) escape_trigraphs_in_marker(text);
    } else if (tool_pragma) {
        code = TOK_PRAGMA_LINE;
        lex_count_newline();
    } else {
        code = TOK_DIRECTIVE;
        lex_count_newline();
    }
    r.pos = r.len;
    g_line_done = true;
    return code;
}

}  // namespace
}  // namespace lexchar

using namespace lexchar;

void lex_reset_for_file() {
    lex_close_input();
    Reader& r = g_rd;
    r.cur = CH_EOI;
    r.line_no = 1;
    r.has_pending = false;
    r.prev_code = TOK_NONE;
    r.last_marker_name.clear();
    g_line_done = false;
}

MessageCode lex_open_file(const std::string& path) {
    Reader& r = g_rd;
    lex_close_input();
    r.input = open_tracked_file(path, "r");
    if (!r.input) {
        set_error_args(path, error_text(errno));
        return MSG_CANNOT_OPEN;
    }
    r.open = true;
    r.path = path;
    r.block_begin = r.block_end = 0;
    r.file_done = false;
    r.has_held_back = false;
    r.line = "";
    r.len = r.pos = 0;
    r.last_marker_name = path;
    r.first_line = true;
    r.dir_continuation = false;
    r.raw_continues = false;
    r.microsoft = dialect_is_microsoft();
    r.prefix_mode = dialect_is_borland();
    r.cur = ' ';
    r.line_no = 1;
    r.has_pending = false;
    r.collecting = false;
    r.splice_on = true;
    r.prev_code = TOK_NONE;
    r.holding_splices = false;
    r.splices.clear();
    g_line_done = false;
    advance();
    return MSG_NO_ERROR;
}

void lex_close_input() {
    Reader& r = g_rd;
    if (r.input) close_tracked_file(r.input);
    r.input = nullptr;
    r.open = false;
    g_lex_glued = false;
    r.line = "";
    r.len = r.pos = 0;
    r.has_held_back = false;
    r.dir_continuation = false;
    r.raw_continues = false;
    r.collecting = false;
    // The block of a large file is not kept for the next one.
    if (r.block.size() > FIRST_BLOCK_SIZE) std::vector<char>().swap(r.block);
    r.block_begin = r.block_end = 0;
}

namespace {

// A comment opens at the current character, or may: a "/" before a
// backslash, which may splice a "*" or "/" onto it (a "/" parted by a
// blank from the token before reads the same to a compiler).
bool comment_may_open() {
    int next = peek_char(1);
    return g_rd.cur == '/' && (next == '*' || next == '/' || next == '\\');
}

// A run of glued tokens ends at the token that a blank, a comment, the
// line's end or a directive line ("#" or "%:", which the reader takes for
// one wherever it stands) follows, and so does a directive line or the end
// of input; the token is glued while the run goes on.
[[gnu::noinline]] void set_token_glue(TokenCode code) {
    int c = g_rd.cur;
    bool comment = comment_may_open();
    bool directive = c == '#' || (c == '%' && peek_char(1) == ':');
    if (c == '\n' || c == CH_EOI || c == CH_EOL || is_blank(c) || comment || directive || code == TOK_EOF ||
        code == TOK_DIRECTIVE || code == TOK_LINE_DIRECTIVE || code == TOK_PRAGMA_LINE)
        g_lex_glued = false;
    g_tok_glued = g_lex_glued;
}

// A token that the general scanner reads, collecting its text and holding
// the splices that it passes until its end shows where they go out. A
// comment that a splice parts from its "/" is skipped instead
// (COMMENT_OVER_SPLICE).
TokenCode scan_collected(std::string& text, bool& held_splices, uint32_t& token_line) {
    Reader& r = g_rd;
    if (r.text.empty()) r.text.resize(COLLECT_SIZE);
    r.text_len = 0;
    if (r.cur != CH_EOL) r.text[r.text_len++] = static_cast<char>(r.cur);
    r.collecting = true;
    r.holding_splices = true;
    bool raw_tail = r.raw_continues;
    TokenCode code = scan_token();
    if (code == COMMENT_OVER_SPLICE) {
        skip_comment_over_splice();
        return code;
    }
    r.collecting = false;
    r.holding_splices = false;
    held_splices = !r.splices.empty();
    text.clear();
    if (held_splices)
        token_line = place_held_splices(r.text_len, raw_tail && code != TOK_RAW_STRING_PART, text);
    else
        text.append(r.text.data(), r.text_len);
    return code;
}

[[gnu::noinline]] TokenCode lex_get_token_general(std::string& text) {
    Reader& r = g_rd;
    r.splice_on = true;
    if (r.dir_continuation && r.open) {
        r.dir_continuation = false;
        TokenCode code = continuation_line(text);
        r.has_pending = true;
        if (code == TOK_EOF) r.prev_code = TOK_EOF;
        if (g_lex_glued | g_tok_glued) [[unlikely]]
            set_token_glue(code);
        g_cur_line = r.line_no;
        return code;
    }
    take_next_line();
    if (!r.open) {
        r.cur = CH_EOI;
        r.prev_code = TOK_EOF;
        if (g_lex_glued | g_tok_glued) [[unlikely]]
            set_token_glue(TOK_EOF);
        text.clear();
        g_cur_line = r.line_no;
        return TOK_EOF;
    }
    TokenCode code;
    uint32_t token_line = 0;
    bool held_splices = false;
    do {
        skip_blanks_and_comments();
        if (r.cur == CH_EOI) {
            end_of_input();
            text.clear();
            code = TOK_EOF;
        } else if (r.cur == '#' || (r.cur == '%' && peek_char(1) == ':')) {
            code = directive_line(text, r.pos - 1);
        } else if ((code = scan_token_in_line(text)) == NOT_IN_LINE) {
            code = scan_collected(text, held_splices, token_line);
        }
    } while (code == COMMENT_OVER_SPLICE);
    r.has_pending = true;
    if (code != TOK_DIRECTIVE && code != TOK_LINE_DIRECTIVE && code != TOK_PRAGMA_LINE) r.prev_code = code;
    if (g_lex_glued | g_tok_glued) [[unlikely]]
        set_token_glue(code);
    g_cur_line = held_splices ? token_line : r.line_no;
    return code;
}

}  // namespace

TokenCode lex_get_token(std::string& text) {
    Reader& r = g_rd;
    if (r.dir_continuation || g_line_done || !r.open) [[unlikely]]
        return lex_get_token_general(text);
    r.splice_on = true;
    r.collecting = false;
    // Blanks and newlines before the token, taken from the line in hand.
    const char* line = r.line;
    size_t len = r.len;
    size_t pos = r.pos;
    int c = r.cur;
    for (;;) {
        if (is_blank(c)) {
            while (pos < len && is_blank(static_cast<unsigned char>(line[pos]))) ++pos;
            if (pos < len && line[pos] != '\\') {
                c = static_cast<unsigned char>(line[pos++]);
                continue;
            }
        } else if (c != '\n') {
            break;
        } else {
            r.pos = pos;
            echo_newline();
        }
        // The line ends, or a backslash may splice it.
        r.pos = pos;
        r.cur = c;
        advance_slow();
        line = r.line;
        len = r.len;
        pos = r.pos;
        c = r.cur;
    }
    r.pos = pos;
    r.cur = c;
    TokenCode code = scan_token_in_line(text);
    if (code == NOT_IN_LINE) [[unlikely]]
        return lex_get_token_general(text);
    r.has_pending = true;
    r.prev_code = code;
    // The token's glue, false unless the run goes on: g_tok_glued is false
    // already unless the stream set it for a token of its own.
    if (g_lex_glued | g_tok_glued) [[unlikely]]
        set_token_glue(code);
    g_cur_line = r.line_no;
    return code;
}

int lex_get_raw_char() {
    Reader& r = g_rd;
    r.collecting = false;
    g_lex_glued = false;
    r.splice_on = true;
    if (!r.open) return 0;
    if (g_line_done) {
        take_next_line();
        r.has_pending = false;
    } else if (r.has_pending) {
        r.has_pending = false;
    } else {
        advance();
    }
    if (r.cur == CH_EOI) {
        if (r.open) end_of_input();
        return 0;
    }
    return r.cur == CH_EOL ? '\n' : r.cur;
}

void lex_unget_raw_char() { g_rd.has_pending = true; }

bool lex_directive_continues() { return g_rd.dir_continuation; }

bool lex_input_closed() { return !g_rd.open; }

int lex_peek_nonblank_char() {
    Reader& r = g_rd;
    take_next_line();
    int c = r.has_pending ? r.cur : (r.pos < r.len ? static_cast<unsigned char>(r.line[r.pos]) : 0);
    size_t i = r.has_pending ? r.pos : r.pos + 1;
    while (is_blank(c)) c = i < r.len ? static_cast<unsigned char>(r.line[i++]) : 0;
    if (c == CH_EOI || c == CH_EOL) return 0;
    return c;
}

int lex_is_followed_by_blank() {
    // A comment parts two tokens as a blank does.
    return is_blank(g_rd.cur) || comment_may_open() ? 1 : 0;
}
