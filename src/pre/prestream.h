// The token stream and the current token: the text, line and file of the
// token last read, the statement count and the line of the last line marker,
// read by every part of the instrumenter and by the symbol-record writer.
#pragma once

#include <cstdint>
#include <string>

extern std::string g_tok_text;       // text of the current token
extern uint32_t g_cur_line;          // input line of the current token; the lexer's line counter
extern std::string g_cur_file;       // file the current input comes from
extern uint32_t g_stmt_count;        // statement count of the current function
extern uint32_t g_directive_line;    // line counter when the last line marker was read
extern bool g_omp_for_pending;       // an OpenMP "for" pragma was read

// Filled in by the symbol file. At every line marker the stream asks whether
// the named file is excluded from instrumentation, and writes the record that
// announces the marker to the line map.
struct StreamHooks {
    bool (*update_input_flag)(const std::string& path) = nullptr;  // true: excluded
    void (*write_record)(int32_t counter, int32_t kind, uint32_t level, uint32_t line, uint32_t statement_count,
                         const std::string& text) = nullptr;
};
StreamHooks& stream_hooks();
