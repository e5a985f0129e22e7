// The final text: the second run's output mended.
#include "final_text.h"

#include <algorithm>
#include <cerrno>

#include "files.h"
#include "output.h"
#include "platform_fs.h"
#include "preerror.h"
#include "run_commands.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A marker of the form "# 12 "name" flags", which alone takes flags.
bool is_numbered_marker(std::string_view line) {
    size_t i = line.find('#') + 1;
    while (i < line.size() && is_blank(line[i])) ++i;
    return i < line.size() && is_digit(line[i]);
}

// The quoted text of a marker with a backslash before every "?" that follows
// a "?" (a trigraph would form there under -trigraphs).
void append_without_trigraphs(std::string& out, std::string_view quoted) {
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '?' && i > 0 && quoted[i - 1] == '?') out += '\\';
        out += quoted[i];
    }
}

// A line marker, its name replaced by `replacement` when that is not null,
// and with `system` the flag 3 added when it lacks it: the lines after it
// are of a system header, whose code draws no warning.
void append_marker(std::string& out, std::string_view line, size_t open, size_t close,
                   const std::string* replacement, bool system = false) {
    out.append(line.substr(0, open + 1));
    if (replacement) out += out_string_literal(*replacement);
    else append_without_trigraphs(out, line.substr(open + 1, close - open - 1));
    std::string_view flags = line.substr(close + 1);
    size_t end = flags.find_last_not_of(" \t\r\n") + 1;  // npos + 1 is 0
    bool has_3 = (" " + std::string(flags.substr(0, end)) + " ").find(" 3 ") != std::string::npos;
    if (!system || has_3 || flags.substr(0, end).find_first_not_of(" \t0123456789") != std::string_view::npos) {
        out.append(line.substr(close));
        return;
    }
    out += '"';
    out.append(flags.substr(0, end));
    out += " 3";
    out.append(flags.substr(end));
}

// A line of the head without its comments: a comment is one blank, the line
// ends of a comment over several lines stay (the lines after it keep their
// numbers). `in_comment` carries a comment from one line to the next.
void append_without_comments(std::string& out, std::string_view line, bool& in_comment) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (in_comment) {
            if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                in_comment = false;
                out += ' ';
                i += 2;
                continue;
            }
            if (c == '\n') out += c;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            in_comment = true;
            i += 2;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            if (line.back() == '\n') out += '\n';
            return;
        } else if (c == '"' || c == '\'') {
            // A literal, whatever it holds, up to its closing quote.
            size_t end = i + 1;
            while (end < line.size() && line[end] != c && line[end] != '\n') end += line[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, line.size());
            out.append(line.substr(i, end - i));
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
}

// A #define or #undef line, which the second run writes with -g3 (gcc) for
// the debug information's macros.
bool is_macro_line(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size() || line[i] != '#') return false;
    ++i;
    while (i < line.size() && is_blank(line[i])) ++i;
    std::string_view word = line.substr(i, 6);
    return word == "define" || word.substr(0, 5) == "undef";
}

// The line of `text` that starts at `at`, with its line end.
std::string_view line_at(std::string_view text, size_t at) {
    size_t end = text.find('\n', at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
}

}  // namespace

std::string mended_final_text(std::string_view text, const std::string& instrumented_file,
                              const std::string& source) {
    std::string out;
    out.reserve(text.size() + 256);
    // The head: its markers name the instrumented file (the run-time header's
    // include among them) until the one that the instrumented file's first
    // #line gives, which names the source.
    size_t at = 0;
    bool in_comment = false, seen_marker = false;
    while (at < text.size()) {
        std::string_view line = line_at(text, at);
        at += line.size();
        size_t open = 0, close = 0;
        std::string name;
        if (!in_comment && is_macro_line(line)) {
            // The macros of the head are the second run's own (the
            // predefined ones again, the run-time header's); those of the
            // user's text follow it, from the first run.
            if (line.back() == '\n') out += '\n';
            continue;
        }
        if (in_comment || !line_marker_name(line, name, &open, &close)) {
            append_without_comments(out, line, in_comment);
            continue;
        }
        // Not the marker of the working folder ("dir//", -g), which must
        // stay as it is.
        bool system = seen_marker && is_numbered_marker(line) && !name.ends_with("//");
        seen_marker = true;
        if (name == source) {
            append_marker(out, line, open, close, nullptr);
            break;
        }
        // The head is zub's text and the run-time header's: after the first
        // marker, which names the compiler's main file, every marker makes
        // its lines those of a system header, so that the compiler says
        // nothing of the header's code or of ZUB_MODULE_HEAD, whatever the
        // user's warning options.
        append_marker(out, line, open, close, name == instrumented_file ? &source : nullptr, system);
    }
    // The rest: the user's text, as the instrumented file holds it, with its
    // markers; a trigraph can only form in a marker's name.
    std::string_view rest = text.substr(at);
    if (rest.find("??") == std::string_view::npos) {
        out.append(rest);
        return out;
    }
    for (at = 0; at < rest.size();) {
        std::string_view line = line_at(rest, at);
        at += line.size();
        size_t open = 0, close = 0;
        std::string name;
        if (line.find("??") != std::string_view::npos && line_marker_name(line, name, &open, &close))
            append_marker(out, line, open, close, nullptr);
        else
            out.append(line);
    }
    return out;
}

void mend_final_text(const std::string& path, const std::string& instrumented_file, const std::string& source) {
    int fd = fs_open_read(path);
    if (fd < 0) report_fatal(MSG_CANNOT_OPEN, path, error_text(errno));
    FileMap map;
    if (!fs_map_read(fd, map)) {
        int err = errno;
        fs_close(fd);
        report_fatal(MSG_CANNOT_READ, path, error_text(err));
    }
    std::string text = mended_final_text(std::string_view(map.data, map.size), instrumented_file, source);
    fs_unmap(map);
    fs_close(fd);
    write_text_file(text, path);
}
