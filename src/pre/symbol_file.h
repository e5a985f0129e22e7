// The symbol file's format and the record writer: the names of the symbol
// file and of the run-time data file, the cursor over the command's source
// files, the source identification, the instrument flag of the file the
// reader is in, and the fragment that collects the record of one source file
// until it is merged into the shared symbol file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "line_map.h"

// The identification line and the end line of the symbol file.
inline constexpr std::string_view SYMFILE_STAMP = "ZUB++ sym 9";
inline constexpr std::string_view SYMFILE_END_LINE = "END OF SYMBOLFILE";

// The bits of a record header's first number.
enum SymbolRecordMode : uint32_t {
    MODE_FUNCTION = 1,
    MODE_DECISION = 2,
    MODE_MULTICONDITION = 4,
    MODE_TIMING_INCLUSIVE = 8,
    MODE_TIMING_EXCLUSIVE = 16,
};

// The kinds of record lines.
enum SymbolRecordKind : int32_t {
    REC_FUNCTION = 0,
    REC_FUNCTION_END = 1,
    REC_FUNCTION_END_NR = 2,
    REC_BLOCK_END = 3,
    REC_NESTED = 4,
    REC_NESTED_END = 5,
    REC_NESTED_END_NR = 6,
    REC_GOTO = 10,
    REC_CONTINUE = 11,
    REC_BREAK = 12,
    REC_RETURN = 13,
    REC_CASE = 14,
    REC_DEFAULT = 15,
    REC_NO_DEFAULT = 16,
    REC_DECISION_IF = 20,
    REC_DECISION_ELSE_IF = 21,
    REC_DECISION_WHILE = 22,
    REC_DECISION_FOR = 23,
    REC_DECISION_DO = 24,
    REC_TERNARY = 25,
    REC_CONST_IF = 30,
    REC_CONST_ELSE_IF = 31,
    REC_CONST_WHILE = 32,
    REC_CONST_FOR = 33,
    REC_CONST_DO = 34,
    REC_TERNARY_CONST = 35,
    REC_ELSE = 40,
    REC_DO_START = 41,
    REC_SWITCH = 42,
    REC_FUNCTION_TRY = 43,
    REC_LABEL = 45,
    REC_LINE_AT_FUNCTION = 50,
    REC_LINE = 51,
    REC_PRAGMA_COUNT = 55,
    REC_PRAGMA_ANNOTATION = 56,
    REC_TRY = 60,
    REC_SEH_TRY = 61,
    REC_THROW = 62,
    REC_CATCH = 63,
    REC_EXCEPT = 64,
    REC_FINALLY = 65,
    REC_LEAVE = 66,
    REC_MC_END_IF = 70,
    REC_MC_END_ELSE_IF = 71,
    REC_MC_END_WHILE = 72,
    REC_MC_END_FOR = 73,
    REC_MC_END_DO = 74,
    REC_MC_TRUE_ROW = 75,
    REC_MC_FALSE_ROW = 76,
    REC_MC_CONDITION = 77,
    REC_MC_TRUE_ROWS = 78,
    REC_MC_FALSE_ROWS = 79,
    REC_MC_COND_TRUE_ROWS = 80,
    REC_MC_COND_FALSE_ROWS = 81,
    REC_MC_EXPR = 85,
    REC_PARAMS = 90,
    REC_LOOP_WHILE_DECL = 100,
    REC_LOOP_FOR_DECL = 101,
    REC_LOOP_RANGE = 102,
    REC_LOOP_FOR_EACH = 103,
    REC_LOOP_FOREACH = 104,
};

// The kind of a decision (REC_DECISION_IF to REC_DECISION_DO) with a
// constant condition, and of the end of its multiple conditions.
constexpr uint32_t rec_constant_kind(uint32_t decision) { return decision + (REC_CONST_IF - REC_DECISION_IF); }
constexpr uint32_t rec_mc_end_kind(uint32_t decision) { return decision + (REC_MC_END_IF - REC_DECISION_IF); }

// The record of the current source file. The fragment is kept in memory:
// its "@" line, the provisional header and the record lines written so far.
struct SymbolRecordState {
    std::string fragment;
    uint32_t mode = 0;
    int64_t timestamp = 0;
    uint32_t checksum = 0;
    uint32_t modification_count = 0;
    std::string pending_numbers;  // for the next record of kind REC_MC_TRUE_ROWS to REC_MC_COND_FALSE_ROWS
    LineMap* line_map = nullptr;  // from the opening of the fragment to the start of its merge
};
SymbolRecordState& symfile_state();

// Names. The first call of any getter computes them from -n.
void symfile_init_names();
void symfile_forget_names();  // the next getter computes them again (a test that sets another -n)
const std::string& symfile_get_name();           // the -n value, ".sym" added unless it has that extension
const std::string& symfile_get_absolute_name();  // its absolute form, for progress lines
const std::string& symfile_get_base_name();      // the -n value without directory and extension
const std::string& symfile_get_data_file_name(); // absolute, with the extension "dat"

// The cursor over the command's source-file records. Null: no record.
const std::string* src_first();
const std::string* src_next();
uint32_t src_get_current_index();
const std::string* src_get_current_name();

// The name of a source file in the symbol file, in the form SOURCE_IDENTIFICATION
// names ("as_given", "basename", "absolute_without_drive", else "absolute").
std::string src_make_id(const std::string& path);
std::string src_make_id_in_form(const std::string& path, std::string_view form);

// Whether the file the reader is in (named by the last line marker) gets probes.
bool src_update_input_flag(const std::string& path);  // true: the file is excluded
bool src_is_input_instrumented();

// Whether the stored symbol file holds a #line record of `file` (as a line
// marker names it): an earlier compile recorded code of that file. Read
// once per file and process; false when the symbol file cannot be read.
bool symfile_stored_names_file(const std::string& file);

// The record of one source file: open, write records, then merge (merge.h).
void symfile_open_fragment(const std::string& source_id);
void symfile_write_record(int32_t counter, int32_t kind, uint32_t level, uint32_t line, uint32_t statement_count,
                          std::string_view text);
void symfile_add_pending_number(uint32_t n);
int64_t symfile_get_timestamp();
uint32_t symfile_get_checksum();

// The local date and time as asctime writes it, without the newline.
const std::string& format_current_time();
int64_t get_current_time();
