// Fall-through comments: the comments before a run of labels in the source,
// written before the same run in the instrumented file.
#include "fallthrough_comments.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "output.h"
#include "platform_fs.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

// A source file that a line marker names, read once per run when a label
// keyword of it is first met; one that cannot be read stays empty.
struct SourceFile {
    std::string text;
    std::vector<FtcItem> items;
};
std::unordered_map<std::string, SourceFile> g_sources;

// A larger file is no source that a compiler reads.
constexpr size_t k_max_source_size = size_t(1) << 28;

// The label keywords echoed so far on the current line of the current file.
std::string g_count_file;
uint32_t g_count_line = 0;
uint32_t g_count = 0;

// --- scanning ------------------------------------------------------------------

bool is_word_start(unsigned char c) { return isalpha(c) || c == '_' || c == '$' || c >= 0x80; }
bool is_word_char(unsigned char c) { return isalnum(c) || c == '_' || c == '$' || c >= 0x80; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

// The scanner's place in the text.
struct Scan {
    std::string_view t;
    size_t i = 0;
    uint32_t line = 1;
    std::vector<FtcItem> items;

    char at(size_t k) const { return k < t.size() ? t[k] : '\0'; }
    // A backslash that a newline follows (blanks between, as gcc allows).
    size_t splice_end(size_t k) const {
        if (at(k) != '\\') return 0;
        size_t e = k + 1;
        while (e < t.size() && is_blank(t[e])) ++e;
        return at(e) == '\n' ? e + 1 : 0;
    }
    void add(FtcKind kind, uint32_t from_line, size_t begin) {
        items.push_back({kind, from_line, static_cast<uint32_t>(begin), static_cast<uint32_t>(i)});
    }
};

// "/* ... */" from its "/": to its end, or to the end of the text.
void block_comment(Scan& s) {
    size_t end = s.t.find("*/", s.i + 2);
    end = end == std::string_view::npos ? s.t.size() : end + 2;
    s.line += static_cast<uint32_t>(std::count(s.t.begin() + s.i, s.t.begin() + end, '\n'));
    s.i = end;
}

// "// ..." from its "/": to the newline that no splice escapes.
void line_comment(Scan& s) {
    while (s.i < s.t.size() && s.t[s.i] != '\n') {
        if (size_t e = s.splice_end(s.i)) {
            ++s.line;
            s.i = e;
        } else {
            ++s.i;
        }
    }
}

// A directive line from its "#": to the newline that no splice or comment
// holds back.
void directive(Scan& s) {
    while (s.i < s.t.size() && s.t[s.i] != '\n') {
        if (size_t e = s.splice_end(s.i)) {
            ++s.line;
            s.i = e;
        } else if (s.t[s.i] == '/' && s.at(s.i + 1) == '*') {
            block_comment(s);
        } else if (s.t[s.i] == '/' && s.at(s.i + 1) == '/') {
            line_comment(s);
        } else {
            ++s.i;
        }
    }
}

// A string or character literal from its quote: to the closing quote, or to
// the line's end when it stays open.
void quoted(Scan& s) {
    char quote = s.t[s.i++];
    while (s.i < s.t.size() && s.t[s.i] != quote && s.t[s.i] != '\n') {
        if (size_t e = s.splice_end(s.i)) {
            ++s.line;
            s.i = e;
        } else {
            s.i += s.t[s.i] == '\\' && s.i + 1 < s.t.size() && s.t[s.i + 1] != '\n' ? 2 : 1;
        }
    }
    if (s.at(s.i) == quote) ++s.i;
}

// A raw string from its quote: R"delim( ... )delim".
void raw_string(Scan& s) {
    size_t open = s.t.find('(', s.i);
    if (open == std::string_view::npos || open - s.i > 17) {
        quoted(s);
        return;
    }
    std::string close = ")" + std::string(s.t.substr(s.i + 1, open - s.i - 1)) + "\"";
    size_t end = s.t.find(close, open);
    end = end == std::string_view::npos ? s.t.size() : end + close.size();
    s.line += static_cast<uint32_t>(std::count(s.t.begin() + s.i, s.t.begin() + end, '\n'));
    s.i = end;
}

// A word, and a raw string that it prefixes (R, LR, uR, UR, u8R).
void word(Scan& s) {
    size_t begin = s.i;
    uint32_t line = s.line;
    while (s.i < s.t.size() && is_word_char(static_cast<unsigned char>(s.t[s.i]))) ++s.i;
    std::string_view w = s.t.substr(begin, s.i - begin);
    bool raw_prefix = w == "R" || w == "LR" || w == "uR" || w == "UR" || w == "u8R";
    if (raw_prefix && s.at(s.i) == '"') {
        raw_string(s);
        s.add(FTC_OTHER, line, begin);
        return;
    }
    s.add(FTC_WORD, s.line, begin);
}

// A number, as the preprocessor reads one (exponent signs and digit
// separators included).
void number(Scan& s) {
    size_t begin = s.i;
    while (s.i < s.t.size()) {
        char c = s.t[s.i];
        char next = s.at(s.i + 1);
        if ((c == '+' || c == '-') && strchr("eEpP", s.t[s.i - 1]))
            ++s.i;
        else if (c == '\'' && isalnum(static_cast<unsigned char>(next)))
            ++s.i;
        else if (is_word_char(static_cast<unsigned char>(c)) || c == '.')
            ++s.i;
        else
            break;
    }
    s.add(FTC_OTHER, s.line, begin);
}

// --- the run of labels ------------------------------------------------------------

std::string_view item_text(std::string_view text, const FtcItem& item) {
    return text.substr(item.begin, item.end - item.begin);
}

bool is_label_keyword(std::string_view w) { return w == "case" || w == "default"; }

// The item before `index`, comments passed over: one that ends a statement
// or a label, so that a name and ":" after it make a label (not the end of
// "case N:" or "case ns::N:").
bool label_may_follow(std::string_view text, const std::vector<FtcItem>& items, size_t index) {
    while (index > 0 && items[index - 1].kind == FTC_COMMENT) --index;
    if (index == 0) return true;
    const FtcItem& before = items[index - 1];
    if (before.kind == FTC_COLON || before.kind == FTC_DIRECTIVE) return true;
    std::string_view t = item_text(text, before);
    return before.kind == FTC_OTHER && (t == ";" || t == "{" || t == "}");
}

// The items of `line`: the first index, and one past the last.
std::pair<size_t, size_t> line_items(const std::vector<FtcItem>& items, uint32_t line) {
    auto first = std::lower_bound(items.begin(), items.end(), line,
                                  [](const FtcItem& item, uint32_t l) { return item.line < l; });
    auto last = std::upper_bound(first, items.end(), line,
                                 [](uint32_t l, const FtcItem& item) { return l < item.line; });
    return {static_cast<size_t>(first - items.begin()), static_cast<size_t>(last - items.begin())};
}

// --- the instrumented file --------------------------------------------------------

// A fragment that the search for the labels passes over: newlines, probes
// and other inserted text, directive lines.
bool is_passed_over(const TokenNode* node) {
    uint32_t code = node->token.code;
    return code == 0 || code == TOK_LINE_DIRECTIVE || code == TOK_DIRECTIVE || code == TOK_PRAGMA_LINE;
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.remove_suffix(1);
    return t;
}

// The fragment of the first user label of the run, the labels echoed last
// in the output: each a name and ":" as the source spells them. None when
// the output does not show them so.
TokenNode* first_label_fragment(const std::vector<std::string_view>& labels) {
    TokenNode* node = out_get_tail();
    for (size_t k = labels.size(); k-- > 0;) {
        while (node && is_passed_over(node)) node = node->prev;
        if (!node || node->token.code != TOK_COLON) return nullptr;
        node = node->prev;
        while (node && is_passed_over(node)) node = node->prev;
        if (!node || (node->token.code != TOK_IDENT && node->token.code != TOK_TYPE_NAME) ||
            trimmed(node->token.text()) != labels[k])
            return nullptr;
        if (k > 0) node = node->prev;
    }
    return node;
}

const SourceFile& source_file(const std::string& path) {
    auto [it, added] = g_sources.try_emplace(path);
    if (added && fs_read_regular_file(path, k_max_source_size, it->second.text))
        it->second.items = ftc_scan_source(it->second.text);
    return it->second;
}

// The hook of the output: a case or default keyword is about to be echoed.
void label_keyword(std::string_view keyword) {
    if (lang_is_csharp() || lang_is_java() || g_cur_file_system) return;
    if (g_cur_line != g_count_line || g_cur_file != g_count_file) {
        g_count_file = g_cur_file;
        g_count_line = g_cur_line;
        g_count = 0;
    }
    ++g_count;
    const SourceFile& source = source_file(g_cur_file);
    FtcLabelRun run = ftc_label_run(source.text, source.items, g_cur_line, g_count, trimmed(keyword));
    if (run.comments.empty()) return;
    std::string text;
    for (std::string_view comment : run.comments) text += ftc_comment_copy(comment) + " ";
    if (run.user_labels.empty()) {
        out_emit_probe(text, 0);
        return;
    }
    if (TokenNode* first = first_label_fragment(run.user_labels)) out_insert_after(first->prev, text, 0);
}

}  // namespace

void ftc_reset_for_file() {
    g_count_file.clear();
    g_count_line = 0;
    g_count = 0;
    output_hooks().label_keyword = label_keyword;
}

std::vector<FtcItem> ftc_scan_source(std::string_view text) {
    Scan s;
    s.t = text;
    bool line_start = true;  // only blanks since the last newline
    while (s.i < text.size()) {
        char c = text[s.i];
        uint32_t line = s.line;
        size_t begin = s.i;
        if (c == '\n') {
            ++s.line;
            ++s.i;
            line_start = true;
            continue;
        }
        if (is_blank(c)) {
            ++s.i;
            continue;
        }
        if (size_t e = s.splice_end(s.i)) {
            ++s.line;
            s.i = e;
            continue;
        }
        bool first_on_line = line_start;
        line_start = false;
        if (c == '/' && s.at(s.i + 1) == '*') {
            block_comment(s);
            s.add(FTC_COMMENT, line, begin);
            line_start = first_on_line;  // a comment does not end the blanks before a "#"
        } else if (c == '/' && s.at(s.i + 1) == '/') {
            line_comment(s);
            s.add(FTC_COMMENT, line, begin);
        } else if (c == '#' && first_on_line) {
            directive(s);
            s.add(FTC_DIRECTIVE, line, begin);
        } else if (c == '"' || c == '\'') {
            quoted(s);
            s.add(FTC_OTHER, line, begin);
        } else if (isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && isdigit(static_cast<unsigned char>(s.at(s.i + 1))))) {
            number(s);
        } else if (is_word_start(static_cast<unsigned char>(c))) {
            word(s);
        } else if (c == ':' && s.at(s.i + 1) == ':') {
            s.i += 2;
            s.add(FTC_OTHER, line, begin);
        } else {
            ++s.i;
            s.add(c == ':' ? FTC_COLON : FTC_OTHER, line, begin);
        }
    }
    return std::move(s.items);
}

FtcLabelRun ftc_label_run(std::string_view text, const std::vector<FtcItem>& items, uint32_t line, uint32_t n,
                          std::string_view keyword) {
    FtcLabelRun run;
    auto [first, last] = line_items(items, line);
    size_t at = last;
    for (size_t k = first, seen = 0; k < last && at == last; ++k)
        if (items[k].kind == FTC_WORD && is_label_keyword(item_text(text, items[k])) && ++seen == n) at = k;
    if (at == last || item_text(text, items[at]) != keyword) return run;
    run.found = true;
    // Back over the user labels before the keyword; the comments between
    // two labels of the run count for nothing.
    size_t start = at;
    for (;;) {
        size_t c = start;
        while (c > 0 && items[c - 1].kind == FTC_COMMENT) --c;
        if (c < 2 || items[c - 1].kind != FTC_COLON || items[c - 2].kind != FTC_WORD) break;
        std::string_view name = item_text(text, items[c - 2]);
        if (is_label_keyword(name) || !label_may_follow(text, items, c - 2)) break;
        run.user_labels.insert(run.user_labels.begin(), name);
        start = c - 2;
    }
    for (size_t c = start; c > 0 && items[c - 1].kind == FTC_COMMENT; --c)
        run.comments.insert(run.comments.begin(), item_text(text, items[c - 1]));
    return run;
}

std::string ftc_comment_copy(std::string_view comment) {
    bool block = comment.starts_with("/*");
    std::string_view body = comment.substr(2);
    if (block && body.ends_with("*/")) body.remove_suffix(2);
    // The lines of the comment; a spliced line comment loses its backslashes.
    std::vector<std::string_view> lines;
    for (size_t from = 0;;) {
        size_t end = body.find_first_of("\r\n", from);
        std::string_view piece = body.substr(from, end == std::string_view::npos ? body.size() - from : end - from);
        if (!block && end != std::string_view::npos) {
            while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
            if (!piece.empty() && piece.back() == '\\') piece.remove_suffix(1);
        }
        lines.push_back(piece);
        if (end == std::string_view::npos) break;
        from = end + (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n' ? 2 : 1);
    }
    // A blank parts every "/" and "*" that meet, so that no "/*" or "*/"
    // forms inside (nor with the closing "*/").
    std::string out = lines.size() > 1 ? "/*|" : "/*";
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) out += " | ";
        for (char c : lines[k]) {
            char prev = out.back();
            if ((prev == '/' && c == '*') || (prev == '*' && c == '/')) out += ' ';
            out += c;
        }
    }
    if (out.back() == '/') out += ' ';
    return out + "*/";
}
