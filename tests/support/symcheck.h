// Reads a symbol file back for the tests: its records, each with the checksum
// recomputed from its lines, and every fault of its layout.
#pragma once

#include <cstdio>
#include <string>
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
    std::vector<Record> records;
};

inline File parse(const std::string& text) {
    File f;
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            f.error = "last line without a newline";
            return f;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    if (lines.size() < 3 || lines[0] != "ZUB++ sym 9") {
        f.error = "no identification line";
        return f;
    }
    f.date = lines[1];
    if (f.date.size() != 24) f.error = "bad date line: " + f.date;
    size_t i = 2;
    while (i < lines.size() && lines[i] != "END OF SYMBOLFILE") {
        if (lines[i].empty() || lines[i][0] != '@') {
            f.error = "record without @ line: " + lines[i];
            return f;
        }
        Record r;
        r.id = lines[i].substr(1);
        if (++i >= lines.size()) break;
        unsigned zero = 9, extra = 0;
        if (std::sscanf(lines[i].c_str(), "%u %lld %8X %u %u %u", &r.mode, &r.timestamp, &r.checksum, &r.count, &zero,
                        &extra) != 5 ||
            zero != 0) {
            f.error = "bad header: " + lines[i];
            return f;
        }
        Cksum sum;
        cksum_add(sum, std::string_view(lines[i]).substr(0, 2));
        while (++i < lines.size()) {
            const std::string& l = lines[i];
            if (!l.empty() && (l[0] == '@' || l[0] == 'E')) break;
            if (!l.empty() && l.back() == ' ') f.error = "line ends in a blank: " + l;
            r.lines.push_back(l);
            cksum_add(sum, l);
            if (!l.empty() && l[0] == '%') {
                ++i;
                break;
            }
        }
        r.recomputed = cksum_value(sum);
        if (r.lines.empty() || r.lines.back()[0] != '%') f.error = "record without trailer: " + r.id;
        f.records.push_back(std::move(r));
    }
    if (i + 1 != lines.size()) f.error = "the end line is missing or not last";
    return f;
}

}  // namespace symcheck
