// The symbol file's format and the record writer.
#include "symbol_file.h"

#include <algorithm>
#include <unordered_map>

#include "memory.h"
#include "options.h"
#include "parameters.h"
#include "platform.h"
#include "platform_fs.h"
#include "prepath.h"
#include "source_records.h"
#include "token_stream.h"

namespace {

// The most bytes of a record's text that a record line keeps; the dropped newlines do not count
// toward it, so a 4000-character text that also holds newlines still keeps all 4000 characters.
constexpr size_t k_text_cut = 4000;

// The single record state: symfile_open_fragment resets it, symfile_write_record and
// symfile_add_pending_number add to it.
SymbolRecordState g_state;

// The four names below stay cached until symfile_forget_names clears this flag, so the next getter
// computes them again from the -n value.
bool g_have_names = false;
std::string g_name;
std::string g_absolute_name;
std::string g_base_name;
std::string g_data_file_name;

// The source cursor: the count is taken when src_first runs, and g_source_valid turns false when
// there are no records or when src_next runs past the last one.
size_t g_source_count = 0;
uint32_t g_source_index = 0;
bool g_source_valid = false;

// Set by src_update_input_flag; symfile_open_fragment resets it to true.
bool g_input_instrumented = true;

std::string g_line;  // the record line being built, reused
// The canonical and the absolute form of the file a line marker names, reused.
std::string g_marker_canonical;
std::string g_marker_file;

// The extension "sym" in any letter case, after at least one character.
bool has_sym_extension(std::string_view name) {
    // At least five characters are needed, so "a.sym" is the shortest match. OR-ing 0x20 makes
    // only 's'/'S', 'y'/'Y' and 'm'/'M' equal their lower-case letters, so "x.SyM" matches.
    if (name.size() < 5 || name[name.size() - 4] != '.') return false;
    std::string_view ext = name.substr(name.size() - 3);
    for (size_t i = 0; i < 3; ++i)
        if ((ext[i] | 0x20) != "sym"[i]) return false;
    return true;
}

// For -n "out/cov" this gives "out/cov.sym" and the absolute form of "out/cov" with ".dat" added.
// For "cov.SYM" the name stays as given, and the last three characters of the absolute data name
// become "dat".
void compute_names() {
    if (g_have_names) return;
    const std::string& value = get_opt_symbol_file();
    bool is_sym = has_sym_extension(value);
    g_name = is_sym ? value : value + ".sym";
    g_absolute_name = get_absolute_path(g_name);
    g_base_name = copy_base_name_without_extension(value);
    g_data_file_name = get_absolute_path(value);
    if (is_sym) g_data_file_name.replace(g_data_file_name.size() - 3, 3, "dat");
    else g_data_file_name += ".dat";
    g_have_names = true;
}

}  // namespace

SymbolRecordState& symfile_state() { return g_state; }

void symfile_init_names() { compute_names(); }

void symfile_forget_names() { g_have_names = false; }

const std::string& symfile_get_name() {
    compute_names();
    return g_name;
}

const std::string& symfile_get_absolute_name() {
    compute_names();
    return g_absolute_name;
}

const std::string& symfile_get_base_name() {
    compute_names();
    return g_base_name;
}

const std::string& symfile_get_data_file_name() {
    compute_names();
    return g_data_file_name;
}

const std::string* src_first() {
    // The cursor names the source that "%INCLUDES%" compares with.
    path_hooks().current_source = src_get_current_name;
    // src_next stops at this snapshot of the count, while src_get_current_name checks again
    // against the current size of the records.
    g_source_count = g_source_records.size();
    g_source_index = 0;
    g_source_valid = g_source_count > 0;
    return src_get_current_name();
}

const std::string* src_next() {
    // Once the cursor is invalid it stays invalid, so every further call returns null until
    // src_first runs again.
    if (g_source_valid && g_source_index + 1 < g_source_count) {
        ++g_source_index;
        return src_get_current_name();
    }
    g_source_valid = false;
    return nullptr;
}

uint32_t src_get_current_index() { return g_source_index; }

const std::string* src_get_current_name() {
    if (!g_source_valid || g_source_index >= g_source_records.size()) return nullptr;
    return &g_source_records[g_source_index].source;
}

// "as_given" returns the path exactly as passed, not its canonical form, and any unknown form
// falls back to the absolute canonical path.
std::string src_make_id_in_form(const std::string& path, std::string_view form) {
    std::string canonical;
    get_canonical_path(canonical, path);
    if (form == "basename") return std::string(find_base_name(canonical));
    if (form == "absolute_without_drive") return get_absolute_path_without_drive(canonical);
    if (form == "as_given") return path;
    return get_absolute_path(canonical);
}

std::string src_make_id(const std::string& path) {
    return src_make_id_in_form(path, cfg_get_value(PARAM_SOURCE_IDENTIFICATION));
}

// The flag becomes the negation of the result, so an excluded file turns off probes until the next
// marker or fragment.
bool src_update_input_flag(const std::string& path) {
    bool excluded = is_file_excluded(path);
    g_input_instrumented = !excluded;
    return excluded;
}

bool src_is_input_instrumented() { return g_input_instrumented; }

void symfile_open_fragment(const std::string& source_id) {
    // Until a line marker names another file, the input is the source itself.
    g_input_instrumented = true;
    linemap_set_last_file(source_id);
    g_state.timestamp = 0;
    g_state.checksum = 0;
    g_state.modification_count = 0;
    g_state.pending_numbers.clear();
    linemap_destroy(g_state.line_map);
    g_state.line_map = linemap_create();

    const InstrumentationMode& m = g_opts.mode;
    // The function bit is always set, and inclusive timing takes precedence over exclusive. For
    // example, decision, multicondition and inclusive timing give 1 + 2 + 4 + 8 = 15.
    uint32_t mode = MODE_FUNCTION;
    if (m.decision) mode += MODE_DECISION;
    if (m.multicondition) mode += MODE_MULTICONDITION;
    if (m.timing_inclusive) mode += MODE_TIMING_INCLUSIVE;
    else if (m.timing_exclusive) mode += MODE_TIMING_EXCLUSIVE;
    g_state.mode = mode;
    g_state.timestamp = get_current_time();

    // The fragment starts as "@id" followed by a provisional header: mode, time stamp, eight zero
    // checksum digits, a modification count of 0, and the constant 0.
    std::string& f = g_state.fragment;
    f.clear();
    f += '@';
    f += source_id;
    f += '\n';
    str_append_number(f, mode);
    f += ' ';
    str_append_number(f, g_state.timestamp);
    f += " 00000000 0 0\n";
}

namespace {

// A "#line N \"name\"" record line of `name` in a symbol file's text.
bool names_file_in_line_record(std::string_view text, std::string_view name) {
    std::string quoted = "\"" + std::string(name) + "\"\n";
    for (size_t at = text.find(quoted); at != std::string_view::npos; at = text.find(quoted, at + 1)) {
        if (at == 0 || text[at - 1] != ' ') continue;
        size_t digits = at - 1;
        while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
        if (digits < at - 1 && digits >= 6 && text.substr(digits - 6, 6) == "#line ") return true;
    }
    return false;
}

}  // namespace

// The entry is cached as false before the file is read, so a symbol file that cannot be opened or
// mapped gives false for that path on every later call.
bool symfile_stored_names_file(const std::string& file) {
    static std::unordered_map<std::string, bool> known;
    std::string canonical, absolute;
    get_canonical_path(canonical, file);
    make_absolute_path(absolute, canonical);
    auto [it, added] = known.try_emplace(absolute, false);
    if (!added) return it->second;
    int fd = fs_open_read(symfile_get_name());
    if (fd < 0) return false;
    FileMap map;
    if (fs_map_read(fd, map)) {
        it->second = names_file_in_line_record(std::string_view(map.data, map.size), absolute);
        fs_unmap(map);
    }
    fs_close(fd);
    return it->second;
}

void symfile_write_record(int32_t counter, int32_t kind, uint32_t level, uint32_t line, uint32_t statement_count,
                          std::string_view text) {
    LineMap* map = g_state.line_map;
    if (!map) return;  // no fragment is open
    // A line marker is only noted in the line map; no record line is written for it.
    if (kind == REC_LINE_AT_FUNCTION) {
        // The marker's file in the "absolute" form of a source identification.
        get_canonical_path(g_marker_canonical, std::string(text));
        make_absolute_path(g_marker_file, g_marker_canonical);
        linemap_note_directive(map, g_directive_line, line, g_marker_file, level, statement_count);
        return;
    }
    // A pending marker becomes a line record only when the current file differs from the last one
    // written. The record is written as REC_LINE_AT_FUNCTION when it precedes a function record.
    if (linemap_has_pending_top(map)) {
        if (linemap_is_new_file(g_cur_file)) {
            linemap_write_record(g_state.fragment, map, kind == REC_FUNCTION ? REC_LINE_AT_FUNCTION : REC_LINE);
            linemap_set_last_file(g_cur_file);
        }
        linemap_unwind(map);
    }

    // Kinds 78 to 81 take their text from the comma list built by symfile_add_pending_number, and
    // that list is cleared after the line is written.
    bool pending = kind >= REC_MC_TRUE_ROWS && kind <= REC_MC_COND_FALSE_ROWS;
    std::string_view body = pending ? std::string_view(g_state.pending_numbers) : text;

    std::string& out = g_line;
    // The line holds kind, line, statement count, counter and level, separated by blanks, then the
    // text if there is one.
    out.clear();
    str_append_number(out, kind);
    out += ' ';
    str_append_number(out, line);
    out += ' ';
    str_append_number(out, statement_count);
    out += ' ';
    str_append_number(out, counter);
    out += ' ';
    str_append_number(out, level);
    if (!body.empty()) {
        // The text without its newlines, up to a zero byte, cut after 4000 characters.
        out += ' ';
        std::string_view rest = body;
        rest = rest.substr(0, rest.find('\0'));
        // The pieces are joined with no separator, so "a\nb" becomes "ab".
        for (size_t kept = 0; !rest.empty() && kept < k_text_cut;) {
            size_t newline = rest.find('\n');
            std::string_view piece = rest.substr(0, std::min(newline, k_text_cut - kept));
            out.append(piece);
            kept += piece.size();
            if (newline == std::string_view::npos) break;
            rest.remove_prefix(newline + 1);
        }
    }
    // A line never ends in a blank, so that it reads back as it was written.
    while (out.back() == ' ') out.pop_back();
    out += '\n';
    g_state.fragment += out;
    if (pending) g_state.pending_numbers.clear();
}

void symfile_add_pending_number(uint32_t n) {
    // Consecutive calls with 3 and then 5 give "3,5".
    if (!g_state.pending_numbers.empty()) g_state.pending_numbers += ',';
    str_append_number(g_state.pending_numbers, n);
}

int64_t symfile_get_timestamp() { return g_state.timestamp; }
uint32_t symfile_get_checksum() { return g_state.checksum; }

const std::string& format_current_time() {
    // The returned reference stays the same across calls, but each call overwrites its contents.
    static std::string text;
    text = platform_date_text(static_cast<time_t>(get_current_time()));
    return text;
}

int64_t get_current_time() { return static_cast<int64_t>(time(nullptr)); }
