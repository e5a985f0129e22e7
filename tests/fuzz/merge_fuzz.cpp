// Fuzzes the merge of a record into a symbol file that may be damaged.
//
// The input's first byte chooses the source merged (its low two bits: a.c,
// b.c, c.c or d.c), the lock (the next two: the operating system's lock,
// none, a lock file) and whether the symbol file is missing (bit 4); the
// second byte chooses the record's lines (how many, and whether they are the
// ones the seeds store for that source, so that a merge finds its record
// unchanged). The rest is the symbol file. Then:
//
// - a merge that fails (a fatal message) leaves the file byte for byte as it
//   was, and nothing beside it: no new file, no lock file;
// - a merge that succeeds leaves a sound symbol file (its layout and every
//   checksum) that holds the merged record, and every complete record of the
//   old file (up to its end line) but the one it replaced, unchanged and in
//   its order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "counters.h"
#include "fuzz_support.h"
#include "merge.h"
#include "options.h"
#include "parameters.h"
#include "symbol_file.h"
#include "symcheck.h"

namespace {

const char* const k_sources[] = {"a.c", "b.c", "c.c", "d.c"};

std::string g_sym;  // the symbol file

// A record as the old file holds it, its lines without their newlines.
struct OldRecord {
    std::string id;
    std::vector<std::string> lines;  // the record lines and the trailer, without trailing blanks
};

bool starts_record(const std::string& line) { return !line.empty() && line[0] == '@'; }

std::string without_trailing_blanks(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The complete records of a symbol file, read as leniently as can be: after
// the two head lines and up to the end line, each "@" line that is followed
// by a header of five numbers and, before any other "@" line, a trailer.
std::vector<OldRecord> complete_records(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) break;  // a torn last line is no part of a record
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    std::vector<OldRecord> records;
    if (lines.size() < 2 || without_trailing_blanks(lines[0]) != SYMFILE_STAMP) return records;
    size_t end = lines.size();
    for (size_t i = 2; i < lines.size(); ++i)
        if (without_trailing_blanks(lines[i]) == SYMFILE_END_LINE) {
            end = i;
            break;
        }
    for (size_t i = 2; i < end; ++i) {
        if (!starts_record(lines[i]) || i + 1 >= end) continue;
        unsigned mode, checksum, count, zero, extra;
        long long stamp;
        std::string header = without_trailing_blanks(lines[i + 1]);
        if (std::sscanf(header.c_str(), "%u %lld %8X %u %u %u", &mode, &stamp, &checksum, &count, &zero, &extra) != 5)
            continue;
        OldRecord r{lines[i].substr(1), {}};
        size_t j = i + 2;
        for (; j < end && !starts_record(lines[j]); ++j) {
            r.lines.push_back(without_trailing_blanks(lines[j]));
            if (!lines[j].empty() && lines[j][0] == '%') break;
        }
        if (j < end && !starts_record(lines[j])) {
            records.push_back(std::move(r));
            i = j;
        }
    }
    return records;
}

// The record lines and the trailer of a fragment.
std::vector<std::string> fragment_lines(const std::string& fragment) {
    std::vector<std::string> lines;
    size_t pos = fragment.find('\n');
    pos = fragment.find('\n', pos + 1) + 1;  // past the "@" line and the header
    while (pos < fragment.size()) {
        size_t nl = fragment.find('\n', pos);
        lines.push_back(fragment.substr(pos, nl - pos));
        if (lines.back()[0] == '%') break;
        pos = nl + 1;
    }
    return lines;
}

// A record as one text, its record lines and trailer after its name.
std::string describe(const std::string& id, const std::vector<std::string>& lines) {
    std::string text = "@" + fuzz::escaped(id) + "\n";
    for (const std::string& l : lines) text += "  " + fuzz::escaped(l) + "\n";
    return text;
}

// The file's bytes; absent (false) when there is no file.
bool read_if_there(const std::string& path, std::string& bytes) {
    if (!fuzz::file_exists(path)) return false;
    bytes = fuzz::read_file(path);
    return true;
}

// The names in the scratch folder but the symbol file.
std::string other_files() {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(fuzz::scratch()))
        if (e.path().filename() != "m.sym") names += " " + e.path().filename().string();
    return names;
}

void remove_other_files() {
    for (const auto& e : std::filesystem::directory_iterator(fuzz::scratch()))
        if (e.path().filename() != "m.sym") std::filesystem::remove_all(e.path());
}

// The merged record's lines: a few jumps with texts of the source.
void write_fragment(const std::string& id, unsigned lines_byte) {
    ctr_reset();
    g_opts.mode = InstrumentationMode{};
    g_opts.mode.decision = (lines_byte & 0x10) == 0;
    symfile_open_fragment(id);
    unsigned records = lines_byte & 3;
    for (unsigned r = 0; r < records; ++r) {
        int32_t jump = ctr_new_jump();
        std::string text = (lines_byte & 0x20) ? "changed " + id : "text of " + id;
        symfile_write_record(jump, REC_BREAK, 1, 10 + r, r, text);
    }
    ctr_new_function();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialize(argc, argv);
    cfg_create_store();
    g_opts.symbol_file = fuzz::scratch_file("m");
    g_sym = symfile_get_name();  // the names are made once, from -n
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string id = k_sources[data[0] & 3];
    static const char* const k_waits[] = {nullptr, "0", "1", nullptr};
    const char* wait = k_waits[(data[0] >> 2) & 3];
    bool missing = (data[0] & 0x10) != 0;
    std::string old(reinterpret_cast<const char*>(data) + 2, size - 2);

    remove_other_files();
    std::filesystem::remove(g_sym);
    if (!missing) fuzz::write_file(g_sym, old);
    if (wait) setenv("ZUB_LOCK_MAX_WAIT", wait, 1);
    else unsetenv("ZUB_LOCK_MAX_WAIT");

    static std::string before, after;
    before.clear();
    bool had_file = read_if_there(g_sym, before);
    bool merged = fuzz::run_stoppable([&] {
        write_fragment(id, data[1]);
        symfile_merge_fragment(id, 20);
    });

    std::string left = other_files();
    if (!left.empty()) fuzz::fail(std::string(merged ? "a merge" : "a failed merge") + " leaves" + left, old);
    after.clear();
    bool has_file = read_if_there(g_sym, after);
    if (!merged) {
        // The lock of the operating system needs a file: a missing one is made empty.
        bool same = has_file == had_file ? after == before : !had_file && after.empty();
        if (!same) fuzz::fail("a failed merge changes the symbol file into:\n" + fuzz::escaped(after), old);
        return 0;
    }
    if (!has_file) fuzz::fail("a merge leaves no symbol file", old);
    if (after == before) return 0;  // the record was there unchanged

    symcheck::File file = symcheck::parse(after);
    if (!file.error.empty())
        fuzz::fail("the merge writes an unsound file: " + file.error + "\n" + fuzz::escaped(after), old);
    for (const symcheck::Record& r : file.records)
        if (r.checksum != r.recomputed) fuzz::fail("the record of " + r.id + " has a wrong checksum", old);

    // The new file's records: the old file's complete ones, the first of the
    // merged source's replaced (or the merged record added), nothing else.
    std::vector<OldRecord> expected = complete_records(before);
    OldRecord merged_record{id, fragment_lines(symfile_state().fragment)};
    auto first = std::find_if(expected.begin(), expected.end(), [&](const OldRecord& o) { return o.id == id; });
    if (first != expected.end()) *first = merged_record;
    else expected.push_back(merged_record);
    std::string want, got;
    for (const OldRecord& o : expected) want += describe(o.id, o.lines);
    for (const symcheck::Record& r : file.records) got += describe(r.id, r.lines);
    if (got != want) fuzz::fail("the records are\n" + got + "not\n" + want, old);
    return 0;
}
