// The line map: the include stack behind the "#line" records of a symbol
// fragment. It follows the line markers of the preprocessed text and writes a
// "#line" record just before the next record that comes from another file
// than the one the fragment named last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One include state.
struct LineMapEntry {
    uint32_t directive_line = 0;  // the reader's line counter at the marker
    uint32_t file = 0;            // index of the name in the map's name table
    uint32_t new_line = 0;        // the marker's line number; 1: the file is entered here
    uint32_t stmt_count = 0;
    uint32_t level = 0;
    uint8_t written = 0;          // 1 when no "#line" record is due for this entry
};

struct LineMap {
    std::vector<std::string> names;     // interned absolute names (grows by a tenth, at least to 110)
    std::vector<LineMapEntry> entries;  // the stack; bottom at 0 (grows by 30)
};

// The stack of a new map is empty; its name table holds 10 names before it grows.
LineMap* linemap_create();
void linemap_destroy(LineMap* map);

// The file that the fragment named last.
void linemap_set_last_file(const std::string& name);
const std::string& linemap_last_file();
bool linemap_is_new_file(const std::string& name);

void linemap_note_directive(LineMap* map, uint32_t directive_line, uint32_t new_line, const std::string& file,
                            uint32_t level, uint32_t stmt_count);
bool linemap_has_pending_top(const LineMap* map);
// Appends the "#line" record of the current include state to the fragment.
void linemap_write_record(std::string& fragment, LineMap* map, int32_t kind);
void linemap_unwind(LineMap* map);
