// The count oracle of the end-to-end coverage tests. A program is built once
// with the compiler's own coverage (--coverage, read back with gcov or
// llvm-cov gcov) and once through zub with the test run-time; the counts that
// the run-time writes, joined to the symbol file's records by their counter
// indices, must equal the calls and branch counts that gcov reports for the
// same lines.
//
// The programs follow a few rules that make a line a key: every function
// definition and every lambda starts on a line of its own, each decision
// stands on its own line with its controlled statement alone on the next
// line, each case label stands with its first statement alone on its line,
// and a decision's line calls nothing that may throw where an exception has a
// way out (llvm-cov gcov lists such a call's return and unwinding among the
// line's branches, unmarked).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2eutil.h"
#include "rtdata.h"
#include "symcheck.h"
#include "testutil.h"

namespace testutil {

// ---- gcov's side -------------------------------------------------------

struct GcovFunction {
    std::string name;  // mangled (C++) or plain (C)
    uint64_t calls = 0;
};

// One source line as gcov reports it.
struct GcovLine {
    bool executable = false;
    uint64_t count = 0;
    std::vector<GcovFunction> functions;  // the functions that start on this line
    // Branch pairs of the line (the two ways out of one test): the first is
    // the way into the controlled statement, the second the way past it.
    // Pairs of several instances of one template are listed one by one;
    // a call's two ways out, its return and its throw, are left out.
    std::vector<std::pair<uint64_t, uint64_t>> branches;
};

using GcovReport = std::map<unsigned, GcovLine>;  // by line number

// Parses the text of a .gcov file written with branch counts (-b -c), by
// gcc's gcov or by llvm-cov gcov.
GcovReport parse_gcov_text(const std::string& text, std::string* error = nullptr);

// The calls of the user's own bodies that start on a line: template
// instances are added up; a deleting destructor, the complete-object copy of
// a constructor or destructor whose base-object copy is listed too, thunks,
// the static invoker of a lambda and global initialisers are left out.
uint64_t body_calls(const GcovLine& line);

// Builds `source` with `compiler` and --coverage in `dir`, runs the program
// there (its standard output in *out) and reads gcov's counts of the source.
// An empty report with the reason in *error when a step fails.
GcovReport gcov_counts(const std::string& compiler, const std::vector<std::string>& flags, const std::string& source,
                       const std::string& dir, std::string* out, std::string* error);

// ---- zub's side --------------------------------------------------------

// One record line of a symbol-file record, with the file it belongs to (the
// record's own source until a #line record names another).
struct SymLine {
    int kind = 0;
    unsigned line = 0;
    unsigned statements = 0;
    int counter = 0;
    unsigned level = 0;
    std::string text;
    std::string file;
};

std::vector<SymLine> sym_lines(const symcheck::Record& record);

// The record of `id` in the symbol file at `path`, checked for its layout and
// checksum; null with the reason in *error.
const symcheck::Record* find_record(const symcheck::File& file, const std::string& id, std::string* error);

// The run-time's counts of one file in a data file's first run.
const RtFile* find_counts(const std::vector<RtRun>& runs, const std::string& id);

// Writes the work folder's zub.ini: the test run-time's header folder for
// the compile of every instrumented file, its library (built for the family
// of `compiler`) for every link, and `more` lines. "" or the reason it failed.
std::string write_runtime_config(const ZubWork& work, const std::string& compiler, const std::string& more = "");

// A program built through zub with the test run-time and run.
struct ZubProgram {
    std::string error;     // empty when the build and the run succeeded
    std::string out;       // the program's standard output
    symcheck::File symbols;
    std::vector<RtRun> counts;
};

// Runs `zub <options> -n prog.sym <command>` in the work folder (after
// write_runtime_config), then ./prog, and reads prog.sym and prog.dat.
ZubProgram zub_build_and_run(const ZubWork& work, const std::vector<std::string>& options,
                             const std::vector<std::string>& command);

// A test name for a source built with a compiler in a mode ("f", "" for the
// default, "m"): "<source>_<compiler>_<mode>" with '+' as 'x' and every
// other character that is no letter or digit as '_'.
std::string mode_case_name(const std::string& source, const std::string& compiler, const std::string& mode);

// The canonical path of a file, as zub names a source in the symbol file.
std::string canonical(const std::string& path);

// ---- traces of conditions ----------------------------------------------

// A program's trace of its conditions: lines "C <line> <position> <0|1>", one
// for each elementary condition evaluated, the conditions of a decision
// numbered from 0 left to right. Position 0 starts a new evaluation.
// For each line, the evaluations as patterns of "T", "F" and "_" (not
// evaluated), one letter per condition.
std::map<unsigned, std::vector<std::string>> parse_condition_trace(const std::string& out);

// ---- the comparison ----------------------------------------------------

struct Comparison {
    std::vector<std::string> faults;  // one line per count that differs
    size_t functions = 0, decisions = 0, cases = 0, rows = 0, lambdas = 0;  // how many were compared
};

// Compares the counts of the records in `file` (a source's records that stand
// in the source itself) with gcov's and with the trace:
// - kind 0: the function counter against the body calls of its line;
// - kind 4: the nested body's jump counter against the calls of its line;
// - kinds 20-24 and 25 of one condition: true and false against the line's
//   branch pairs (an if constexpr, which leaves no code on its line: against
//   the counts of the lines of its statement and of its else statement);
//   of several conditions (with a trace): true against the count of the next
//   line, true + false against the evaluations;
// - kinds 14 and 15: the label's jump counter against its line's count;
// - kinds 75 and 76: each row's condition counter against the evaluations
//   of the trace with the row's pattern.
Comparison compare_counts(const std::vector<SymLine>& records, const std::string& file, const RtFile& counts,
                          const GcovReport& gcov, const std::map<unsigned, std::vector<std::string>>& trace);

}  // namespace testutil
