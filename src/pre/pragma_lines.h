// The tool's own pragma lines, "#pragma ZUB <keyword> [argument]": skip and
// endskip regions, count, append, init, quit, testcase and annotation. Each
// is replaced by exactly one output line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum PragmaKeyword : uint32_t {
    PRAGMA_SKIP = 0,
    PRAGMA_ENDSKIP = 1,
    PRAGMA_COUNT = 2,
    PRAGMA_APPEND = 3,
    PRAGMA_INIT = 4,
    PRAGMA_QUIT = 5,
    PRAGMA_TESTCASE = 6,
    PRAGMA_ANNOTATION = 7,
    PRAGMA_NONE = 8,
};

// Handles one TOK_PRAGMA_LINE (the whole line with its newline).
void pragma_handle_line(std::string_view text);
// A pragma line where no pragma may stand (inside a decision): warning 3
// and an empty line in its place.
void pragma_misplaced_line(std::string_view text);
// 21 parsed, 3 bad.
uint32_t pragma_parse_line(std::string_view line, PragmaKeyword* keyword, std::string* argument);
PragmaKeyword pragma_find_keyword(std::string_view word);
// The per-file start: a pragma line that a copied run of tokens meets
// (tok_next_echo) comes here; inside a function body it is misplaced.
void pragma_reset_for_file();
