/*
 * Checks zub's run-time counts against two independent sources: gcov's report of a coverage build
 * of the same source, and a trace of condition values that the test program prints. gcov's text
 * becomes a map from line number to GcovLine, the symbol file's record becomes a list of SymLine,
 * and compare_counts walks those records, matching each kind of counter against the gcov line or
 * the traced evaluations of the same line and collecting every mismatch as a text in
 * Comparison::faults. gcov builds are cached by compiler, flags and source text, so the several
 * modes that share one build run it once.
 */
#include "coverage.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "result_cache.h"

namespace testutil {

// ---- gcov's side -------------------------------------------------------

namespace {

// rfind from position 0 can match only at the start, so this is a plain prefix test with no word
// boundary: "callee" would also match "call".
bool starts_with_word(const std::string& text, const char* word) { return text.rfind(word, 0) == 0; }

}  // namespace

// Reads gcov's output line by line as a small state machine: a count line opens the GcovLine that
// later branch lines belong to, "function" lines wait in `pending` until the next count line, and
// branch lines gather in `ways` until something closes the line.
GcovReport parse_gcov_text(const std::string& text, std::string* error) {
    // "   count:  line:source", the count "-" (no code), "#####" or "=====" (never run), or a number that a
    // "*" may follow (a block of the line never ran).
    static const std::regex count_line(R"(^\s*([0-9]+\*?|-|#####|=====|\$\$\$\$\$|%%%%%):\s*([0-9]+):.*$)");
    static const std::regex function_line(R"(^function (\S+) called ([0-9]+) .*$)");
    static const std::regex branch_line(R"(^branch\s+[0-9]+ (taken ([0-9]+)|never executed)( \((fallthrough|throw)\))?.*$)");
    GcovReport report;
    std::vector<GcovFunction> pending;  // "function" lines that wait for their first line
    GcovLine* current = nullptr;
    std::vector<uint64_t> ways;  // the branches after the current count line
    // Branch ways are paired in twos as (taken, other); an odd way left over is dropped. Example:
    // ways 5, 2, 0 give one pair (5, 2).
    auto pair_up = [&] {
        if (current)
            for (size_t i = 0; i + 1 < ways.size(); i += 2) current->branches.emplace_back(ways[i], ways[i + 1]);
        ways.clear();
    };
    std::istringstream in(text);
    std::smatch m;
    for (std::string l; std::getline(in, l);) {
        if (std::regex_match(l, m, count_line)) {
            pair_up();
            unsigned number = static_cast<unsigned>(std::stoul(m[2]));
            // pair_up has already run, so branches of the line before are not lost by skipping the
            // head.
            if (number == 0) continue;  // the head: Source, Graph, Data, Runs
            GcovLine& line = report[number];
            std::string count = m[1];
            if (count != "-") {
                line.executable = true;
                // gcc repeats a line that several functions share once per function, after the line's sum:
                // the largest figure is the sum.
                uint64_t n = std::isdigit(static_cast<unsigned char>(count[0])) ? std::stoull(count) : 0;
                if (n > line.count) line.count = n;
            }
            // A function's record comes before its first line, so the functions attach to the next
            // count line, which is where the body starts.
            for (GcovFunction& f : pending) line.functions.push_back(std::move(f));
            pending.clear();
            current = &line;
        } else if (std::regex_match(l, m, function_line)) {
            pair_up();
            current = nullptr;
            pending.push_back({m[1], std::stoull(m[2])});
        } else if (std::regex_match(l, m, branch_line)) {
            // The throw way is skipped, and the way pushed just before it, the call's return, is
            // removed as well.
            if (m[4] == "throw") {
                // A call that may throw ends its block with two ways, its return (the way before) and the
                // throw: neither is a way of a test.
                if (!ways.empty()) ways.pop_back();
                continue;
            }
            // "never executed" leaves group 2 unmatched and counts as 0.
            ways.push_back(m[2].matched ? std::stoull(m[2]) : 0);
        } else if (starts_with_word(l, "call ") || starts_with_word(l, "unconditional ")) {
            continue;
        } else {
            // A separator or the name of a function's section.
            pair_up();
            // Clearing `current` keeps branches that follow a separator from attaching to the line
            // above it.
            current = nullptr;
        }
    }
    pair_up();
    // `error` is written only when no line was read at all; a partial report passes silently.
    if (report.empty() && error) *error = "no source line in the gcov text";
    return report;
}

// Sums the calls of the functions that start on a line, leaving out the extra symbols a compiler
// emits for one source body so that each call counts once. Example: "_ZN1AC1Ev" has the twin
// "_ZN1AC2Ev" in the set (its "C1E" replaced by "C2E"), so only the C2 variant is counted; Itanium
// thunks (_ZTh, _ZTv, _ZTc) and _GLOBAL__ functions are skipped the same way.
uint64_t body_calls(const GcovLine& line) {
    std::set<std::string> names;
    for (const GcovFunction& f : line.functions) names.insert(f.name);
    auto has_twin = [&](const std::string& name, const char* from, const char* to) {
        size_t at = name.find(from);
        return at != std::string::npos && names.count(std::string(name).replace(at, 3, to)) != 0;
    };
    uint64_t calls = 0;
    for (const GcovFunction& f : line.functions) {
        const std::string& n = f.name;
        bool extra = n.find("D0E") != std::string::npos  // deleting destructor: calls the base-object one
                     || has_twin(n, "C1E", "C2E") || has_twin(n, "D1E", "D2E") || starts_with_word(n, "_ZTh") ||
                     starts_with_word(n, "_ZTv") || starts_with_word(n, "_ZTc") || starts_with_word(n, "_GLOBAL__") ||
                     n.find("4_FUN") != std::string::npos || n.find("8__invoke") != std::string::npos;
        if (!extra) calls += f.calls;
    }
    return calls;
}

namespace {

// The program's output and the .gcov text of a coverage build.
bool gcov_build(const std::string& compiler, const std::vector<std::string>& flags, const std::string& source,
                const std::string& dir, std::string& out, std::string& text, std::string* error) {
    // Puts the step that failed and the command's output into `error`, then returns false for the
    // caller to pass on.
    auto fail = [&](const std::string& why, const RunResult& r) {
        if (error) *error = why + ":\n" + r.out + r.err;
        return false;
    };
    // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole source string is the
    // name.
    std::string name = source.substr(source.rfind('/') + 1);
    std::string object = dir + "/" + name.substr(0, name.rfind('.')) + ".o";
    // Compiled in `dir`: clang writes a source below its current folder with a relative name, which gcov,
    // run in `dir`, would not find.
    RunOptions in_dir;
    in_dir.cwd = dir;
    std::vector<std::string> compile = {compiler, "--coverage", "-O0"};
    compile.insert(compile.end(), flags.begin(), flags.end());
    compile.insert(compile.end(), {"-c", source, "-o", object});
    RunResult r = run(compile, in_dir);
    if (r.status != 0) return fail("the coverage build does not compile", r);
    // Linking runs in the current folder; the object and program paths already carry `dir`.
    r = run({compiler, "--coverage", object, "-o", dir + "/gcov-prog"});
    if (r.status != 0) return fail("the coverage build does not link", r);
    r = run({dir + "/gcov-prog"}, in_dir);
    if (r.status != 0) return fail("the coverage build fails when it runs", r);
    out = r.out;
    // clang writes the data in the format of its own gcov.
    bool llvm = compiler.find("clang") != std::string::npos;
    std::vector<std::string> gcov = llvm ? std::vector<std::string>{"llvm-cov", "gcov"} : std::vector<std::string>{"gcov"};
    // -b and -c make gcov write branch counts as numbers rather than percentages; the .gcov file
    // lands in `dir`, the folder gcov runs in.
    gcov.insert(gcov.end(), {"-b", "-c", "-o", object, source});
    r = run(gcov, in_dir);
    if (r.status != 0) return fail("gcov fails", r);
    text = read_file(dir + "/" + name + ".gcov");
    if (text.empty()) return fail("gcov writes no " + name + ".gcov", r);
    return true;
}

}  // namespace

// The build runs once for the tests of several modes that share it: the
// compiler, the flags and the source's name and text make the key.
GcovReport gcov_counts(const std::string& compiler, const std::vector<std::string>& flags, const std::string& source,
                       const std::string& dir, std::string* out, std::string* error) {
    // The source's text is part of the key, so an edited source misses the cache and is built
    // again.
    std::vector<std::string> parts = {"gcov", compiler_identity(compiler), source, read_file(source)};
    parts.insert(parts.end(), flags.begin(), flags.end());
    std::string key = cache_key(parts);
    std::vector<std::string> values;
    // A cached entry must hold exactly the output and the gcov text; anything else is rebuilt. A
    // failed build returns an empty report and stores nothing.
    if (!cache_load(key, values) || values.size() != 2) {
        values.assign(2, std::string());
        if (!gcov_build(compiler, flags, source, dir, values[0], values[1], error)) return GcovReport{};
        cache_store(key, values);
    }
    if (out) *out = values[0];
    GcovReport report = parse_gcov_text(values[1], error);
    // Only the first 400 characters of the .gcov text are added to the error.
    if (report.empty() && error) *error += " of the .gcov file of " + source + ":\n" + values[1].substr(0, 400);
    return report;
}

// ---- zub's side --------------------------------------------------------

std::vector<SymLine> sym_lines(const symcheck::Record& record) {
    // Each line reads as "kind line statements counter level text"; lines with fewer than five
    // numbers are skipped, and the first line starting with '%' ends the record's numbered lines.
    std::vector<SymLine> lines;
    std::string file = record.id;
    for (const std::string& l : record.lines) {
        if (!l.empty() && l[0] == '%') break;
        SymLine s;
        int used = 0;
        if (std::sscanf(l.c_str(), "%d %u %u %d %u%n", &s.kind, &s.line, &s.statements, &s.counter, &s.level, &used) <
            5)
            continue;
        // %n gives the offset after the level; one separator character is skipped, and a line that
        // ends there keeps an empty text.
        if (static_cast<size_t>(used) < l.size()) s.text = l.substr(used + 1);
        if (s.kind == 50 || s.kind == 51) {
            // #line N "name"
            size_t q = s.text.find('"');
            if (q != std::string::npos) file = s.text.substr(q + 1, s.text.size() - q - 2);
            continue;
        }
        s.file = file;
        lines.push_back(std::move(s));
    }
    return lines;
}

const symcheck::Record* find_record(const symcheck::File& file, const std::string& id, std::string* error) {
    if (!file.error.empty()) {
        if (error) *error = "symbol file: " + file.error;
        return nullptr;
    }
    // Only the first record with the id is looked at: a checksum mismatch there returns null even
    // if a later record with the same id would match.
    for (const symcheck::Record& r : file.records) {
        if (r.id != id) continue;
        if (r.checksum != r.recomputed) {
            if (error) *error = "the checksum of the record of " + id + " does not match its lines";
            return nullptr;
        }
        return &r;
    }
    if (error) *error = "no record of " + id + " in the symbol file";
    return nullptr;
}

const RtFile* find_counts(const std::vector<RtRun>& runs, const std::string& id) {
    // Only the first run of the data file is searched.
    if (runs.empty()) return nullptr;
    for (const RtFile& f : runs[0].files)
        if (f.id == id) return &f;
    return nullptr;
}

// Returns an empty string on success, else the reason. zub.ini makes zub add the run-time's
// include folder to each compile and the built run-time as a library, followed by the caller's
// `more` lines.
std::string write_runtime_config(const ZubWork& work, const std::string& compiler, const std::string& more) {
    std::string why;
    std::string rt = build_runtime(compiler, work.dir(), &why);
    if (rt.empty()) return "the test run-time does not compile:\n" + why;
    work.write("zub.ini", "OPT_ADD_COMPILE = -I" + runtime_dir() + "\nLIBRARY = " + rt + "\n" + more);
    return "";
}

ZubProgram zub_build_and_run(const ZubWork& work, const std::vector<std::string>& options,
                             const std::vector<std::string>& command) {
    ZubProgram p;
    std::vector<std::string> args = options;
    // The symbol file goes after the caller's options and before the build command.
    args.insert(args.end(), {"-n", work.file("prog.sym")});
    args.insert(args.end(), command.begin(), command.end());
    RunResult r = work.zub(args);
    if (r.status != 0) {
        p.error = "the build through zub fails:\n" + r.out + r.err;
        return p;
    }
    r = run({work.file("prog")}, work.options());
    p.out = r.out;
    if (r.status != 0) {
        p.error = "the program fails (" + std::to_string(r.status) + "):\n" + r.err;
        return p;
    }
    p.symbols = symcheck::parse(read_file(work.file("prog.sym")));
    // Without prog.dat, `counts` stays empty and `error` stays empty; read_runtime_data may set
    // `error` even though the program ran.
    if (path_exists(work.file("prog.dat"))) p.counts = read_runtime_data(work.file("prog.dat"), &p.error);
    return p;
}

std::string mode_case_name(const std::string& source, const std::string& compiler, const std::string& mode) {
    // Example: "a.cpp", "g++" and "" give "a.cpp_g++_default", which becomes "a_cpp_gxx_default":
    // '+' turns into 'x' and every other character that is not a letter or digit into '_'.
    std::string n = source + "_" + compiler + "_" + (mode.empty() ? "default" : mode);
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = ch == '+' ? 'x' : '_';
    return n;
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    // With the error_code overload a path that does not exist yields an empty string rather than
    // an exception.
    return std::filesystem::canonical(path, ec).string();
}

// ---- traces of conditions ----------------------------------------------

std::map<unsigned, std::vector<std::string>> parse_condition_trace(const std::string& out) {
    std::map<unsigned, std::vector<std::string>> trace;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        unsigned line = 0, position = 0, value = 0;
        if (std::sscanf(l.c_str(), "C %u %u %u", &line, &position, &value) != 3) continue;
        std::vector<std::string>& evaluations = trace[line];
        if (position == 0 || evaluations.empty()) evaluations.emplace_back();
        std::string& pattern = evaluations.back();
        if (pattern.size() <= position) pattern.resize(position + 1, '_');
        pattern[position] = value ? 'T' : 'F';
    }
    return trace;
}

// ---- the comparison ----------------------------------------------------

namespace {

std::string where(const SymLine& r) {
    return "line " + std::to_string(r.line) + " (kind " + std::to_string(r.kind) + ", counter " +
           std::to_string(r.counter) + (r.text.empty() ? "" : ", " + r.text) + ")";
}

template <class T>
void expect_equal(Comparison& c, const SymLine& r, const char* what, T zub, T oracle) {
    // std::to_string is applied to both values, so T must be an arithmetic type.
    if (zub != oracle)
        c.faults.push_back(where(r) + ": " + what + " " + std::to_string(zub) + ", the oracle says " +
                           std::to_string(oracle));
}

bool counter_in(const SymLine& r, const std::vector<uint64_t>& counts, size_t per, Comparison& c) {
    // `per` is the number of entries per counter, 2 for true/false pairs. Example: tf of size 6,
    // counter 2, per 2: (2 + 1) * 2 = 6 <= 6, so it is inside.
    if (r.counter >= 0 && (static_cast<size_t>(r.counter) + 1) * per <= counts.size()) return true;
    c.faults.push_back(where(r) + ": the counter lies outside the run-time's array");
    return false;
}

bool same_file(const std::string& a, const std::string& b) {
    // Files also match by the part after the last '/', so "/src/x.c" and "x.c" are the same file
    // here.
    return a == b || a.substr(a.rfind('/') + 1) == b.substr(b.rfind('/') + 1);
}

// The letters T, F and _ of a row's text, one per condition.
std::string row_pattern(const std::string& text) {
    std::string p;
    for (char ch : text)
        if (ch == 'T' || ch == 'F' || ch == '_') p += ch;
    return p;
}

}  // namespace

// Every record of `file` is checked only against the gcov line or traced evaluations with its own
// line number (or the line just after, for statements a decision controls); counters outside the
// run-time's arrays are reported as faults and not read, and the counters of each kind that were
// checked are tallied in `c`.
Comparison compare_counts(const std::vector<SymLine>& records, const std::string& file, const RtFile& counts,
                          const GcovReport& gcov, const std::map<unsigned, std::vector<std::string>>& trace) {
    Comparison c;
    auto line_of = [&](unsigned n) -> const GcovLine* {
        auto it = gcov.find(n);
        return it == gcov.end() ? nullptr : &it->second;
    };
    auto evaluations = [&](unsigned n) -> const std::vector<std::string>* {
        auto it = trace.find(n);
        return it == trace.end() ? nullptr : &it->second;
    };
    for (const SymLine& r : records) {
        if (!same_file(r.file, file)) continue;
        const GcovLine* g = line_of(r.line);
        switch (r.kind) {
        case 0:
        case 4: {
            // A function's counter, or the jump counter of a nested body's start.
            const std::vector<uint64_t>& calls = r.kind == 0 ? counts.f : counts.j;
            if (!counter_in(r, calls, 1, c)) break;
            if (!g || g->functions.empty()) {
                c.faults.push_back(where(r) + ": gcov knows no body that starts there");
                break;
            }
            expect_equal(c, r, "calls", calls[r.counter], body_calls(*g));
            ++(r.kind == 0 ? c.functions : c.lambdas);
            break;
        }
        case 14:
        case 15:
            if (!counter_in(r, counts.j, 1, c)) break;
            if (!g || !g->executable) {
                c.faults.push_back(where(r) + ": gcov has no count for the label's line");
                break;
            }
            // A label's entries must equal gcov's execution count for the label's line.
            expect_equal(c, r, "entries", counts.j[r.counter], g->count);
            ++c.cases;
            break;
        case 20: case 21: case 22: case 23: case 24: case 25: {
            if (!counter_in(r, counts.tf, 2, c)) break;
            uint64_t t = counts.tf[2 * r.counter], f = counts.tf[2 * r.counter + 1];
            // A decision whose text has && or || is compared with the condition trace instead of
            // gcov's branches.
            bool several = r.text.find("&&") != std::string::npos || r.text.find("||") != std::string::npos;
            if (!several && g && !g->executable && r.kind == 20) {
                // A decision of the compile (if constexpr) leaves gcov no code on its line: the
                // controlled statement's line counts the true way, an else statement's two
                // lines further down the false way.
                const GcovLine* yes = line_of(r.line + 1);
                // Example layout: decision on line n, controlled statement on n + 1, the else
                // keyword on n + 2 with no code, the else statement on n + 3; the false way is
                // checked only when that layout holds.
                const GcovLine* no = line_of(r.line + 3);
                const GcovLine* word = line_of(r.line + 2);
                if (!yes || !yes->executable) {
                    c.faults.push_back(where(r) + ": gcov has no count for the controlled statement");
                    break;
                }
                expect_equal(c, r, "true", t, yes->count);
                if (word && !word->executable && no && no->executable) expect_equal(c, r, "false", f, no->count);
            } else if (!several) {
                if (!g || g->branches.empty()) {
                    c.faults.push_back(where(r) + ": gcov reports no branch on the decision's line");
                    break;
                }
                uint64_t gt = 0, gf = 0;
                // The pairs of every branch point on the line are summed, so a line with two tests
                // compares their totals.
                for (auto [a, b] : g->branches) gt += a, gf += b;
                // Compilers may lay out a test either way round; the pair must match as a whole.
                if (!((t == gt && f == gf) || (t == gf && f == gt)))
                    c.faults.push_back(where(r) + ": true/false " + std::to_string(t) + "/" + std::to_string(f) +
                                       ", gcov's branches " + std::to_string(gt) + "/" + std::to_string(gf));
            } else {
                const std::vector<std::string>* e = evaluations(r.line);
                if (!e) {
                    c.faults.push_back(where(r) + ": the trace has no evaluation of this decision");
                    break;
                }
                // True plus false must equal the number of evaluations the trace holds for the
                // line.
                expect_equal(c, r, "evaluations", t + f, static_cast<uint64_t>(e->size()));
                // Kinds 24 and 25 skip the check of the true way against the next line's count.
                if (r.kind != 24 && r.kind != 25) {
                    const GcovLine* next = line_of(r.line + 1);
                    if (!next || !next->executable)
                        c.faults.push_back(where(r) + ": gcov has no count for the controlled statement");
                    else
                        expect_equal(c, r, "true", t, next->count);
                }
            }
            ++c.decisions;
            break;
        }
        case 75:
        case 76: {
            if (!counter_in(r, counts.c, 1, c)) break;
            const std::vector<std::string>* e = evaluations(r.line);
            if (!e) {
                c.faults.push_back(where(r) + ": the trace has no evaluation of this decision");
                break;
            }
            std::string p = row_pattern(r.text);
            uint64_t n = 0;
            // Each traced pattern is cut or padded with '_' to the row's length before the
            // comparison. Example: row "TF_" and traced "TF" give "TF_", a match.
            for (std::string s : *e) {
                s.resize(p.size(), '_');
                if (s == p) ++n;
            }
            expect_equal(c, r, "evaluations of the row", counts.c[r.counter], n);
            ++c.rows;
            break;
        }
        // Any other record kind is neither checked nor counted.
        default:
            break;
        }
    }
    return c;
}

}  // namespace testutil
