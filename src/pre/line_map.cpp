// The line map.
#include "line_map.h"

#include <algorithm>

#include "memory.h"
#include "prepath.h"
#include "symbol_file.h"

namespace {

constexpr size_t k_stack_growth = 30;
constexpr size_t k_initial_names = 10;
constexpr size_t k_name_cut = 3980;

std::string g_last_file;

constexpr uint32_t k_none = UINT32_MAX;

bool is_entered(const LineMapEntry& e) { return e.new_line == 1; }

void push(LineMap* map) {
    std::vector<LineMapEntry>& stack = map->entries;
    if (stack.size() == stack.capacity()) stack.reserve(stack.capacity() + k_stack_growth);
    stack.emplace_back();
}

uint32_t intern(LineMap* map, const std::string& name) {
    std::vector<std::string>& names = map->names;
    if (!name.empty()) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<uint32_t>(i);
    }
    if (names.size() == names.capacity()) {
        size_t cap = names.capacity();
        size_t step = cap / 10;
        if (cap + step < 100) step = 100;
        names.reserve(cap + step);
    }
    names.push_back(name);
    return static_cast<uint32_t>(names.size() - 1);
}

// From the top down, the first entered entry naming file; k_none when none.
uint32_t find_entered(const LineMap* map, uint32_t file) {
    for (size_t i = map->entries.size(); i-- > 0;) {
        const LineMapEntry& e = map->entries[i];
        if (is_entered(e) && e.file == file) return static_cast<uint32_t>(i);
    }
    return k_none;
}

bool names_file(const LineMap* map, uint32_t file) {
    for (const LineMapEntry& e : map->entries)
        if (e.file == file) return true;
    return false;
}

// Pops the entries of the top's file down to its entered entry, keeping that
// entry or not. A top file that was never entered (its lines come from a
// "#line" of a generator) loses only its own run of entries.
void pop_to_entered(LineMap* map, bool keep) {
    std::vector<LineMapEntry>& stack = map->entries;
    uint32_t file = stack.back().file;
    uint32_t entered = find_entered(map, file);
    if (entered == k_none) {
        while (!stack.empty() && stack.back().file == file) stack.pop_back();
        return;
    }
    stack.resize(keep ? entered + 1 : entered);
}

}  // namespace

LineMap* linemap_create() {
    auto* map = new LineMap;
    map->names.reserve(k_initial_names);
    return map;
}

void linemap_destroy(LineMap* map) { delete map; }

void linemap_set_last_file(const std::string& name) { g_last_file = name; }
const std::string& linemap_last_file() { return g_last_file; }

bool linemap_is_new_file(const std::string& name) { return !is_same_file_path(name, g_last_file); }

void linemap_note_directive(LineMap* map, uint32_t directive_line, uint32_t new_line, const std::string& file,
                            uint32_t level, uint32_t stmt_count) {
    std::vector<LineMapEntry>& stack = map->entries;
    uint32_t name = intern(map, file);
    if (new_line == 1 && !stack.empty() && stack.front().file == name) stack.clear();

    for (;;) {
        if (stack.empty()) {
            push(map);
            break;
        }
        const LineMapEntry& top = stack.back();
        if (top.file == name) {
            if (is_entered(top)) push(map);
            break;
        }
        // A marker with line 1 enters a file; so does one naming a file that
        // is nowhere on the stack (a generator's "#line 10 \"p.y\"").
        if (new_line == 1 || !names_file(map, name)) {
            push(map);
            break;
        }
        pop_to_entered(map, false);  // a return into an enclosing file
    }

    LineMapEntry& entry = stack.back();
    entry.directive_line = directive_line;
    entry.new_line = new_line;
    entry.file = name;
    entry.level = level;
    entry.stmt_count = stmt_count;
    // Due unless the fragment names this file already.
    entry.written = linemap_is_new_file(file) ? 0 : 1;
}

bool linemap_has_pending_top(const LineMap* map) { return !map->entries.empty() && !map->entries.back().written; }

void linemap_write_record(std::string& fragment, LineMap* map, int32_t kind) {
    std::vector<LineMapEntry>& stack = map->entries;
    uint32_t index = static_cast<uint32_t>(stack.size() - 1);
    uint32_t entered = find_entered(map, stack.back().file);
    if (entered != k_none && !stack[entered].written) index = entered;
    LineMapEntry& e = stack[index];

    bool at_function = kind == REC_LINE_AT_FUNCTION;
    uint32_t line = is_entered(e) ? e.directive_line : (e.new_line > 0 ? e.new_line - 1 : 0);
    str_append_number(fragment, kind);
    fragment += ' ';
    str_append_number(fragment, line);
    fragment += ' ';
    str_append_number(fragment, at_function ? 0 : e.stmt_count);
    fragment += " 0 ";
    str_append_number(fragment, at_function ? 0 : e.level);
    fragment += " #line ";
    str_append_number(fragment, e.new_line);
    fragment += " \"";
    std::string_view name = map->names[e.file];
    fragment.append(name.substr(0, std::min(name.find('\0'), k_name_cut)));
    fragment += "\"\n";
    e.written = 1;
}

void linemap_unwind(LineMap* map) {
    std::vector<LineMapEntry>& stack = map->entries;
    if (stack.empty()) return;
    uint32_t entered = find_entered(map, stack.back().file);
    if (entered == 0) return;  // the main file
    if (entered == k_none) return;
    stack.resize(entered + 1);
}
