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
// - a merge that succeeds leaves a sound symbol file (its head, whole records
//   and the end line, nothing else) that holds the merged record with its
//   right checksum and every complete record of the old file (up to its end
//   line) but the one it replaced, unchanged and in its order, and nothing
//   beside it. (The merge need not check the checksums of the other records:
//   it keeps them as they are.)
//
// Before the merge, the scan of the symbol file (symfile_scan, with and
// without the checksums) must give what the plain reading of the format
// (tests/support/scanref) gives: the same result, offsets, flags and message.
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
#include "scanref.h"
#include "symbol_file.h"
#include "symbol_scan.h"

namespace {

const char* const k_sources[] = {"a.c", "b.c", "c.c", "d.c"};

std::string g_sym;  // the symbol file

// A record as the old file holds it, its lines without their newlines.
struct OldRecord {
    std::string id;
    std::string header;  // as written, without trailing blanks
    std::vector<std::string> lines;  // the record lines and the trailer, without trailing blanks
    bool checksum_right = false;
};

bool starts_record(const std::string& line) { return !line.empty() && line[0] == '@'; }
// An "@" line that names a source: no NUL in the name.
bool is_name_line(const std::string& line) { return starts_record(line) && line.find('\0') == std::string::npos; }

std::string without_trailing_blanks(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// A decimal number of the symbol file's unsigned 32-bit kind (at most
// nineteen digits, leading zeros allowed, as the merge reads them), from
// line[i] on; i moves past it.
bool read_u32(const std::string& line, size_t& i) {
    size_t start = i;
    unsigned long long value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - start <= 19)
        value = value * 10 + static_cast<unsigned>(line[i++] - '0');
    return i > start && i - start <= 19 && value <= 0xFFFFFFFFull;
}

// "%" and six numbers, separated by commas.
bool is_trailer(const std::string& line) {
    size_t i = 1;
    for (int n = 0; n < 6; ++n) {
        if (n > 0 && (i >= line.size() || line[i++] != ',')) return false;
        if (!read_u32(line, i)) return false;
    }
    return i == line.size();
}

// Five numbers of 32 bits (the first and the fourth signed, the others not),
// separated by one blank, then the end of the line or a blank and the
// record's text, which holds no NUL.
bool is_record_line(const std::string& line) {
    size_t i = 0;
    for (int n = 0; n < 5; ++n) {
        if (n > 0) {
            if (i >= line.size() || line[i] != ' ') return false;
            ++i;
        }
        bool is_signed = n == 0 || n == 3;
        bool negative = is_signed && i < line.size() && line[i] == '-';
        if (negative) ++i;
        size_t digits = 0;
        unsigned long long value = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 11) {
            value = value * 10 + static_cast<unsigned>(line[i++] - '0');
            ++digits;
        }
        unsigned long long largest = is_signed ? 0x7FFFFFFFull + (negative ? 1 : 0) : 0xFFFFFFFFull;
        if (digits == 0 || digits > 10 || value > largest) return false;
    }
    return (i == line.size() || line[i] == ' ') && line.find('\0') == std::string::npos;
}

// A header as the merge writes it: mode, time stamp, checksum (eight
// hexadecimal digits), modification count and the constant, each number of
// at most nineteen digits (leading zeros allowed, as the merge reads them;
// the time stamp maybe negative) that fits its type, separated by one blank.
bool read_header(const std::string& line, unsigned& mode, long long& stamp, unsigned& checksum, unsigned& count) {
    size_t i = 0;
    auto number = [&](size_t most, bool sign, bool hex, unsigned long long& value) {
        bool negative = sign && i < line.size() && line[i] == '-';
        if (negative) ++i;
        size_t digits = 0;
        value = 0;
        for (; i < line.size() && digits <= most; ++i, ++digits) {
            char c = line[i];
            int d = c >= '0' && c <= '9'           ? c - '0'
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : -1;
            if (d < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        }
        // A time stamp is a signed 64-bit number.
        if (sign && value > 0x7FFFFFFFFFFFFFFFull + (negative ? 1 : 0)) return false;
        if (negative) value = 0 - value;
        return hex ? digits == 8 : digits > 0 && digits <= most;
    };
    auto blank = [&] { return i < line.size() && line[i++] == ' '; };
    unsigned long long m, t, c, n, k;
    if (!number(19, false, false, m) || !blank() || !number(19, true, false, t) || !blank() ||
        !number(8, false, true, c) || !blank() || !number(19, false, false, n) || !blank() ||
        !number(19, false, false, k) || i != line.size())
        return false;
    if (m > 0xFFFFFFFFull || n > 0xFFFFFFFFull || k > 0xFFFFFFFFull) return false;
    mode = static_cast<unsigned>(m);
    stamp = static_cast<long long>(t);
    checksum = static_cast<unsigned>(c);
    count = static_cast<unsigned>(n);
    return true;
}

// The records of a symbol file: after the two head lines and up to the end
// line, each "@" line followed by a header, record lines and a trailer. The
// complete ones have them as the format writes them: a header of five
// numbers, record lines of five numbers and a text, and a trailer of "%" and
// six numbers. Without `complete` any line will do for the header and the
// record lines, and any line that begins with "%" for the trailer. `sound`
// tells whether the file is nothing else: its head, records one after the
// other, and the end line as its last line.
std::vector<OldRecord> records_of(const std::string& text, bool complete, bool* sound = nullptr) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) break;  // a torn last line is no part of a record
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    bool whole = pos == text.size();
    std::vector<OldRecord> records;
    if (sound) *sound = false;
    if (lines.size() < 2 || without_trailing_blanks(lines[0]) != SYMFILE_STAMP) return records;
    size_t end = lines.size();
    for (size_t i = 2; i < lines.size(); ++i)
        if (without_trailing_blanks(lines[i]) == SYMFILE_END_LINE) {
            end = i;
            break;
        }
    bool gap = false;
    for (size_t i = 2; i < end; ++i) {
        unsigned mode = 0, checksum = 0, count = 0;
        long long stamp = 0;
        std::string header = i + 1 < end ? without_trailing_blanks(lines[i + 1]) : "";
        bool header_read = read_header(header, mode, stamp, checksum, count);
        if (!header_read && !complete) std::sscanf(header.c_str(), "%*u %*d %8X", &checksum);
        if (!(complete ? is_name_line(lines[i]) && header_read : starts_record(lines[i]) && i + 1 < end &&
                                                                       !starts_record(lines[i + 1]))) {
            gap = true;
            continue;
        }
        OldRecord r{lines[i].substr(1), header, {}};
        Cksum sum;
        cksum_add(sum, std::string_view(header).substr(0, 2));
        size_t j = i + 2;
        bool trailer = false;
        for (; j < end && !starts_record(lines[j]); ++j) {
            r.lines.push_back(without_trailing_blanks(lines[j]));
            cksum_add(sum, r.lines.back());
            if (!lines[j].empty() && lines[j][0] == '%') {
                trailer = !complete || is_trailer(r.lines.back());
                break;
            }
            if (complete && !is_record_line(r.lines.back())) break;
        }
        if (trailer) {
            r.checksum_right = cksum_value(sum) == checksum;
            records.push_back(std::move(r));
            i = j;
        } else {
            gap = true;
        }
    }
    if (sound) *sound = whole && !gap && end + 1 == lines.size();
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

// A record as one text: its name, its header (none for the merged record,
// whose header the merge settles) and its record lines and trailer.
std::string describe(const std::string& id, const std::string& header, const std::vector<std::string>& lines) {
    std::string text = "@" + fuzz::escaped(id) + "\n  " + header + "\n";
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

    for (bool checksums : {false, true}) {
        StoredFile fast, plain;
        ScanResult r = symfile_scan(old, id, checksums, fast);
        std::string d = scanref::differences(r, fast, scanref::scan(old, id, checksums, plain), plain);
        if (!d.empty()) fuzz::fail("the scan differs from the plain reading" + std::string(checksums ? " with checksums: " : ": ") + d, old);
    }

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
        symfile_keep_record();  // no later stop takes the record back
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

    bool sound = false;
    std::vector<OldRecord> records = records_of(after, false, &sound);
    if (!sound) fuzz::fail("the merge writes an unsound file:\n" + fuzz::escaped(after), old);

    // The old file's complete records, the first of the merged source's
    // replaced (or the merged record added at the end), are all there, in
    // their order; any other record there is one of the old file, kept as it
    // was. The merged record's header is the merge's own, and its checksum
    // must be right; the others keep theirs, right or not.
    std::vector<OldRecord> expected = records_of(before, true);
    OldRecord merged_record{id, "", fragment_lines(symfile_state().fragment)};
    // An "@" line names its source also with blanks after the name.
    auto names_merged = [&](const std::string& name) { return without_trailing_blanks(name) == id; };
    auto first = std::find_if(expected.begin(), expected.end(), [&](const OldRecord& o) { return names_merged(o.id); });
    if (first != expected.end()) *first = merged_record;
    else expected.push_back(merged_record);
    std::vector<std::string> old_ones;
    for (const OldRecord& o : records_of(before, false)) old_ones.push_back(describe(o.id, o.header, o.lines));

    std::string want, got;
    for (const OldRecord& o : expected) want += describe(o.id, o.header, o.lines);
    for (const OldRecord& r : records) got += describe(r.id, r.header, r.lines);
    size_t next = 0;
    bool merged_seen = false;
    for (const OldRecord& r : records) {
        bool is_merged = names_merged(r.id) && !merged_seen;
        if (is_merged) {
            merged_seen = true;
            if (!r.checksum_right) fuzz::fail("the merged record has a wrong checksum", old);
        }
        std::string text = describe(r.id, is_merged ? "" : r.header, r.lines);
        if (next < expected.size() && text == describe(expected[next].id, expected[next].header, expected[next].lines))
            ++next;
        else if (is_merged || std::find(old_ones.begin(), old_ones.end(), text) == old_ones.end())
            fuzz::fail("a record comes from nowhere:\n" + text + "in\n" + got + "for\n" + want, old);
    }
    if (next != expected.size()) fuzz::fail("a record is lost:\n" + got + "for\n" + want, old);
    return 0;
}
