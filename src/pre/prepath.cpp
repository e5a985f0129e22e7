// Paths and exclusion patterns.
#include "prepath.h"

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "platform_fs.h"
#include "preerror.h"
#include "files.h"
#include "hash_map.h"
#include "memory.h"
#include "parameters.h"

namespace {

bool posix_current_dir(int, std::string& dir) { return platform_getcwd(dir); }

const PathStyle k_posix_style{false, posix_current_dir, fs_real_path};

PathStyle g_style = k_posix_style;
PathHooks g_hooks;

// Directory caches, filled on first use.
bool g_have_cwd = false;
std::string g_cwd;        // with a separator at its end
std::string g_cur_drive;  // Windows style: letter and ':'
int g_cached_drive = 0;   // the drive whose directory g_drive_cwd holds
std::string g_drive_cwd;  // with a separator at its end

// Reused buffers of the exclusion tests.
std::string g_abs_file_input;
std::string g_abs_file;
std::string g_abs_pattern;
std::string g_canonical_a;
std::string g_canonical_b;
std::string g_file_text;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A character as the file system of the style compares it.
unsigned char fold(char c) {
    if (!g_style.windows) return static_cast<unsigned char>(c);
    if (c == '/') return '\\';
    return static_cast<unsigned char>(upper(c));
}
bool char_equal(char a, char b) { return fold(a) == fold(b); }

[[noreturn]] void no_current_dir() { report_fatal(MSG_NO_CURRENT_DIR, error_text(errno), ""); }

void end_with_separator(std::string& dir) {
    // Appends the style's separator unless one already ends the text, so an empty directory
    // becomes "/" (or "\" in the Windows style).
    if (dir.empty() || !path_is_separator(dir.back())) dir += g_style.windows ? '\\' : '/';
}

// Asks the style once and keeps the answer until path_set_style() clears g_have_cwd; a failing
// callback stops the program with the errno text.
const std::string& current_dir() {
    if (!g_have_cwd) {
        std::string dir;
        if (!g_style.current_dir(0, dir)) no_current_dir();
        if (g_style.windows && g_style.long_form) {
            std::string long_dir;
            if (g_style.long_form(dir, long_dir)) dir = long_dir;
        }
        end_with_separator(dir);
        g_cwd = dir;
        // The drive is the "X:" prefix of the directory; it stays empty for the POSIX style and
        // for a directory without one.
        g_cur_drive = g_style.windows && dir.size() >= 2 && dir[1] == ':' ? dir.substr(0, 2) : std::string();
        g_have_cwd = true;
    }
    return g_cwd;
}

const std::string& current_drive() {
    current_dir();
    return g_cur_drive;
}

const std::string& drive_dir(char letter) {
    // Maps the letter to the callback's drive number, e.g. 'c' or 'C' to 3.
    int drive = upper(letter) - 'A' + 1;
    // Only one drive's directory is kept: asking for another drive replaces it, so alternating
    // drives query the style each time.
    if (g_cached_drive != drive) {
        std::string dir;
        if (!g_style.current_dir(drive, dir)) no_current_dir();
        end_with_separator(dir);
        g_drive_cwd = dir;
        g_cached_drive = drive;
    }
    return g_drive_cwd;
}

// Cuts the buffer back by one level; at the top, the root of the current
// drive (Windows) or "/" stays. False when the top was passed.
bool climb(std::string& buffer) {
    // The search starts before the last character, so a trailing separator is skipped: "/a/b/"
    // becomes "/a/". Without an earlier separator the buffer falls to the root.
    if (buffer.size() >= 2) {
        for (size_t p = buffer.size() - 1; p-- > 0;) {
            if (path_is_separator(buffer[p])) {
                buffer.resize(p + 1);
                return true;
            }
        }
    }
    if (g_style.windows) buffer = current_drive() + "\\";
    else buffer = "/";
    return false;
}

// The position of the first occurrence of text in name from position from.
size_t find_text(std::string_view name, size_t from, std::string_view text) {
    if (text.size() > name.size()) return std::string_view::npos;
    // Compares with char_equal(), so separators and letter case follow the style.
    for (size_t i = from; i + text.size() <= name.size(); ++i) {
        size_t k = 0;
        while (k < text.size() && char_equal(name[i + k], text[k])) ++k;
        if (k == text.size()) return i;
    }
    return std::string_view::npos;
}

// Left-to-right matching of a pattern with '*' wildcards, without
// backtracking; a pattern that ends at a directory matches what lies below it.
bool match_wildcards(std::string_view name, std::string_view pattern) {
    // Each '*' jumps to the first occurrence of the literal text after it and never retries a
    // later one: "*ab" against "abxab" stops at position 0 and then fails on the 'x'.
    size_t i = 0, j = 0;
    bool last_was_separator = false;
    for (;;) {
        // At the end of the pattern the name matches if it also ended, if the pattern ended at a
        // separator, or if the name goes on with a separator: "/src" matches "/src/a.c" but not
        // "/srcx".
        if (j == pattern.size()) {
            if (i == name.size()) return true;
            return (j > 0 && path_is_separator(pattern[j - 1])) || path_is_separator(name[i]);
        }
        if (pattern[j] == '*') {
            if (j + 1 == pattern.size()) return true;
            size_t end = pattern.find('*', j + 1);
            // The literal run between this '*' and the next one or the pattern's end; for "**" it
            // is empty, and find_text() then returns the current position.
            std::string_view text = pattern.substr(j + 1, end == std::string_view::npos ? end : end - j - 1);
            size_t at = find_text(name, i, text);
            if (at == std::string_view::npos) return false;
            i = at;
            ++j;
            continue;
        }
        // A name used up before the pattern matches only if its last character matched a
        // separator.
        if (i == name.size()) return last_was_separator;
        if (!char_equal(name[i], pattern[j])) return false;
        last_was_separator = path_is_separator(name[i]);
        ++i;
        ++j;
    }
}

// Walks the values of a list parameter; true at the first that matches.
bool any_pattern_matches(ParamIndex index, std::string_view file) {
    CfgIterator it;
    for (const std::string* value = cfg_first_value(index, it); value; value = cfg_next_value(it)) {
        // The '?' check comes before the empty test, so an empty value is never fatal. Values
        // after the first match are not checked at all.
        if (value->find('?') != std::string::npos)
            report_fatal(MSG_ILLEGAL_PARAM_VALUE, param_def(index).name, *value);
        if (value->empty()) continue;
        if (match_path_pattern(file, *value)) return true;
    }
    return false;
}

}  // namespace

const PathStyle& posix_path_style() { return k_posix_style; }

// The caches hold forms computed under the old style, so all of them are dropped. Clearing
// g_abs_file forces match_path_pattern() to recompute.
void path_set_style(const PathStyle& style) {
    g_style = style;
    g_have_cwd = false;
    g_cached_drive = 0;
    g_abs_file_input.clear();
    g_abs_file.clear();
    free_path_cache();
}

bool path_is_windows_style() { return g_style.windows; }

bool path_is_separator(char c) { return c == '/' || (g_style.windows && c == '\\'); }

PathHooks& path_hooks() { return g_hooks; }

bool is_pseudo_file(std::string_view name) {
    // Two characters are enough, so "<>" counts as a pseudo file.
    return name.size() >= 2 && name.front() == '<' && name.back() == '>';
}

void make_absolute_path(std::string& buffer, std::string_view path) {
    if (is_pseudo_file(path)) {
        buffer.assign(path);
        return;
    }
    size_t rest = 0;
    // The start picks the base: "C:\x" keeps the root "C:\", "C:x" uses that drive's directory,
    // "\\" starts a share, a leading separator means the root, and anything else the current
    // directory.
    if (g_style.windows && path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && path_is_separator(path[2])) {
        buffer.assign(path.substr(0, 3));
        rest = 3;
    } else if (g_style.windows && path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
        buffer = drive_dir(path[0]);
        rest = 2;
    } else if (g_style.windows && path.size() >= 2 && path_is_separator(path[0]) && path_is_separator(path[1])) {
        buffer.assign(path.substr(0, 2));
        rest = 2;
    } else if (!path.empty() && path_is_separator(path[0])) {
        // In the POSIX style the buffer is empty here, and end_with_separator() then makes it "/".
        buffer = g_style.windows ? current_drive() : std::string();
        rest = 1;
    } else {
        buffer = current_dir();
    }
    end_with_separator(buffer);

    const size_t n = path.size();
    // Runs of separators are skipped, so "a//b" appends "a/" and then "b".
    size_t i = rest;
    while (i < n) {
        if (path_is_separator(path[i])) {
            ++i;
            continue;
        }
        if (path[i] == '.') {
            size_t after = i;
            while (after < n && path[after] == '.') ++after;
            size_t dots = after - i;
            bool whole = after == n || path_is_separator(path[after]);
            if (dots == 1 && whole) {
                i = after;
                continue;
            }
            // In the POSIX style only a whole ".." climbs; "..." or "..x" are kept as names. In
            // the Windows style n dots climb n-1 levels, e.g. "..." climbs two.
            if (dots >= 2 && (g_style.windows || (dots == 2 && whole))) {
                for (size_t level = 1; level < dots; ++level)
                    if (!climb(buffer)) break;
                i = after;
                continue;
            }
        }
        size_t end = i;
        while (end < n && !path_is_separator(path[end])) ++end;
        if (end < n) ++end;  // the separator that ends the component, as written
        // The component keeps its own separator, so a trailing separator in the input stays in the
        // result.
        buffer.append(path.substr(i, end - i));
        i = end;
    }
}

std::string get_absolute_path(std::string_view path) {
    std::string buffer;
    make_absolute_path(buffer, path);
    return buffer;
}

std::string get_absolute_path_without_drive(std::string_view path) {
    std::string abs = get_absolute_path(path);
    // "C:\a" becomes "\a"; a UNC path or a drive-relative form is left as it is.
    if (g_style.windows && abs.size() >= 3 && is_letter(abs[0]) && abs[1] == ':' && path_is_separator(abs[2]))
        abs.erase(0, 2);
    return abs;
}

// The cache is keyed by the path exactly as given, so two spellings of one file are separate
// entries.
void get_canonical_path(std::string& out, const std::string& path) {
    HashMap* cache = path_cache();
    if (cache) {
        void* value = nullptr;
        if (hashmap_get(cache, path.c_str(), &value) == HASHMAP_OK) {
            out.assign(static_cast<const char*>(value));
            return;
        }
    }
    std::string absolute;
    make_absolute_path(absolute, path);
    // Pseudo files, a style without long_form and a failing long_form all yield the absolute form.
    if (is_pseudo_file(path) || !g_style.long_form || !g_style.long_form(absolute, out)) out = std::move(absolute);
    if (cache) {
        char* key = str_dup_nocheck(path.c_str());
        char* value = key ? str_dup_nocheck(out.c_str()) : nullptr;
        // If a copy or the insertion fails, both copies are freed and the result is just not
        // cached; out is already set.
        if (!value || hashmap_put(cache, key, value) != HASHMAP_OK) {
            mem_free(key);
            mem_free(value);
        }
    }
}

bool is_same_file_path(const std::string& a, const std::string& b) {
    // Both sides go through the same canonical form, and the reused buffers mean the call is not
    // reentrant.
    get_canonical_path(g_canonical_a, a);
    get_canonical_path(g_canonical_b, b);
    return path_equal(g_canonical_a, g_canonical_b);
}

int path_compare(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = fold(a[i]), y = fold(b[i]);
        // The first differing folded byte decides. If one path is a prefix of the other, the
        // shorter sorts first: "ab" < "abc".
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool path_equal(std::string_view a, std::string_view b) { return a.size() == b.size() && path_compare(a, b) == 0; }

// The text after the last separator. In the Windows style a name without separators is cut after
// its first ':', so "C:x" gives "x".
std::string_view find_base_name(std::string_view path) {
    for (size_t p = path.size(); p-- > 0;)
        if (path_is_separator(path[p])) return path.substr(p + 1);
    if (g_style.windows) {
        size_t colon = path.find(':');
        if (colon != std::string_view::npos) return path.substr(colon + 1);
    }
    return path;
}

std::string_view find_extension(std::string_view path) {
    std::string_view base = find_base_name(path);
    size_t dot = base.rfind('.');
    // The empty result is taken from base's end so it still points into path. "a.tar.gz" gives
    // ".gz" and ".profile" gives ".profile".
    return dot == std::string_view::npos ? base.substr(base.size()) : base.substr(dot);
}

std::string copy_base_name_without_extension(std::string_view path) {
    std::string_view base = find_base_name(path);
    size_t dot = base.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

std::string copy_directory_part(std::string_view path) {
    for (size_t p = path.size(); p-- > 0;)
        if (path_is_separator(path[p])) return std::string(path.substr(0, p + 1));
    return std::string();
}

bool has_extension(std::string_view name, std::string_view ext) {
    // At least one character, the dot and ext: "x.c" has "c", ".c" does not.
    if (name.size() < ext.size() + 2) return false;
    if (name[name.size() - ext.size() - 1] != '.') return false;
    return path_equal(name.substr(name.size() - ext.size()), ext);
}

bool match_path_pattern(std::string_view file, std::string_view pattern) {
    if (pattern.empty()) return false;
    // "%INCLUDES%" matches every file that is not the current source. Without a hook or a source
    // it matches nothing.
    if (pattern == "%INCLUDES%") {
        const std::string* source = g_hooks.current_source ? g_hooks.current_source() : nullptr;
        if (!source) return false;
        g_file_text.assign(file);
        return !is_same_file_path(g_file_text, *source);
    }
    // "*." matches files without an extension and "*.*" files with one; both look at the base name
    // only.
    if (pattern == "*.") return find_extension(file).empty();
    if (pattern == "*.*") return !find_extension(file).empty();

    // The absolute file name is recomputed only when the file changes, so testing one file against
    // many patterns converts it once.
    if (file != g_abs_file_input || g_abs_file.empty()) {
        g_abs_file_input.assign(file);
        make_absolute_path(g_abs_file, file);
    }
    std::string_view name = g_abs_file;
    // A pattern without a leading '*' is made absolute, so a relative pattern is read against the
    // current directory.
    if (pattern.front() != '*') {
        make_absolute_path(g_abs_pattern, pattern);
        return match_wildcards(name, g_abs_pattern);
    }
    std::string_view tail = pattern.substr(1);
    // A single leading '*' is a suffix test on the absolute name: "*.h" matches any name ending in
    // ".h".
    if (tail.find('*') == std::string_view::npos && name.size() >= tail.size())
        return path_equal(name.substr(name.size() - tail.size()), tail);
    return match_wildcards(name, pattern);
}

bool is_file_excluded(std::string_view file) {
    // NO_EXCLUDE only rescues files from EXCLUDE; a NO_INCLUDE match excludes regardless.
    if (any_pattern_matches(PARAM_EXCLUDE, file) && !any_pattern_matches(PARAM_NO_EXCLUDE, file)) return true;
    return any_pattern_matches(PARAM_NO_INCLUDE, file);
}
