// Reads a symbol file back for the tests: its records, each with the checksum
// recomputed from its lines, and every fault of its layout.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "merge.h"

namespace symcheck {

struct Record {
    std::string id;
    unsigned mode = 0;
    long long timestamp = 0;
    unsigned checksum = 0;
    unsigned count = 0;
    std::vector<std::string> lines;  // the record lines and the trailer
    unsigned recomputed = 0;
};

struct File {
    std::string error;  // empty when the layout is sound
    std::string date;
    std::vector<Record> records;  // the complete records
    bool torn = false;            // no end line after the last complete record
};

// An add cut short writes its record over the old end line from the line's
// start: when it wrote less than the line, the rest of the line follows.
inline bool is_record_cut_over_end_line(std::string_view tail) {
    const std::string_view end_line = "END OF SYMBOLFILE\n";
    if (tail.size() != end_line.size()) return false;
    for (size_t k = 1; k < end_line.size(); ++k)
        if (tail.substr(k) == end_line.substr(k)) return true;
    return false;
}

// With allow_torn, a file that ends without its end line after its last
// complete record, as an interrupted merge leaves it, is sound: torn tells.
inline File parse(const std::string& text, bool allow_torn = false) {
    File f;
    std::vector<std::string> lines;
    std::vector<size_t> starts;  // each line's first byte
    bool unterminated = false;   // the last line has no newline
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        unterminated = nl == std::string::npos;
        starts.push_back(pos);
        lines.push_back(text.substr(pos, unterminated ? std::string::npos : nl - pos));
        pos = unterminated ? text.size() : nl + 1;
    }
    if (lines.size() < 3 || lines[0] != "ZUB++ sym 9") {
        f.error = "no identification line";
        return f;
    }
    f.date = lines[1];
    if (f.date.size() != 24) f.error = "bad date line: " + f.date;
    auto torn = [&] {
        f.torn = true;
        if (!allow_torn) f.error = "the end line is missing";
        return f;
    };
    for (size_t i = 2;;) {
        if (i == lines.size() || (i + 1 == lines.size() && unterminated && lines[i] != "END OF SYMBOLFILE"))
            return torn();
        if (lines[i] == "END OF SYMBOLFILE") {
            if (i + 1 != lines.size()) f.error = "the end line is not last";
            return f;
        }
        if (lines[i].empty() || lines[i][0] != '@') {
            f.error = "record without @ line: " + lines[i];
            return f;
        }
        Record r;
        r.id = lines[i].substr(1);
        // A fault within this record is its torn end when it stands over
        // what is left of the end line.
        bool cut_over_end_line = allow_torn && is_record_cut_over_end_line(std::string_view(text).substr(starts[i]));
        size_t end = unterminated ? lines.size() - 1 : lines.size();  // the whole lines
        if (++i >= end) return torn();
        unsigned zero = 9, extra = 0;
        if (std::sscanf(lines[i].c_str(), "%u %lld %8X %u %u %u", &r.mode, &r.timestamp, &r.checksum, &r.count, &zero,
                        &extra) != 5 ||
            zero != 0) {
            if (cut_over_end_line) return torn();
            f.error = "bad header: " + lines[i];
            return f;
        }
        Cksum sum;
        cksum_add(sum, std::string_view(lines[i]).substr(0, 2));
        bool trailer = false;
        while (!trailer) {
            if (++i >= end) return torn();
            const std::string& l = lines[i];
            if (l.empty() || l[0] == '@' || l[0] == 'E') {
                if (cut_over_end_line) return torn();
                f.error = "record without trailer: " + r.id;
                return f;
            }
            if (l.back() == ' ') f.error = "line ends in a blank: " + l;
            r.lines.push_back(l);
            cksum_add(sum, l);
            trailer = l[0] == '%';
        }
        ++i;
        r.recomputed = cksum_value(sum);
        f.records.push_back(std::move(r));
    }
}

}  // namespace symcheck
