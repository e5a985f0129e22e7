// The scan of a stored symbol file read plainly (see scanref.h).
#include "scanref.h"

#include <cstdint>
#include <vector>

#include "symbol_file.h"

namespace scanref {
namespace {

// One line of the text, located by byte offsets into it: start is its first byte and after is the
// byte past its newline. zero marks a NUL byte anywhere in the raw line, which the scan treats as
// damage.
struct Line {
    std::string_view raw;       // without the newline
    std::string_view stripped;  // without the blanks at its end too
    size_t start = 0;
    size_t after = 0;  // after the newline
    bool newline = false;
    bool zero = false;
};

// Splits the text at each '\n'. A last piece without a newline still becomes a line with newline
// false, but text that ends in '\n' gives no empty line after it. For example, "ab \nc" gives {raw
// "ab ", stripped "ab", start 0, after 4, newline} and then {raw "c", start 4, after 5, no
// newline}.
std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    for (size_t pos = 0; pos < text.size();) {
        Line l;
        size_t nl = text.find('\n', pos);
        l.newline = nl != std::string_view::npos;
        size_t end = l.newline ? nl : text.size();
        l.start = pos;
        l.raw = text.substr(pos, end - pos);
        l.stripped = l.raw;
        while (!l.stripped.empty() && l.stripped.back() == ' ') l.stripped.remove_suffix(1);
        l.zero = l.raw.find('\0') != std::string_view::npos;
        l.after = l.newline ? end + 1 : end;
        pos = l.after;
        lines.push_back(l);
    }
    return lines;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A number from s[i] on (i moves past it), perhaps with a minus sign: its
// digits, at most `most` of them, and its value at most `largest` (one more
// when negative).
bool number(std::string_view s, size_t& i, size_t most, bool sign, uint64_t largest) {
    // With sign set, a leading '-' is taken before the digits; a lone "-" fails because no digit
    // follows it (i == first).
    bool negative = sign && i < s.size() && s[i] == '-';
    if (negative) ++i;
    size_t first = i;
    uint64_t value = 0;
    while (i < s.size() && digit(s[i])) {
        // The number fails on its (most+1)th digit. This bounds the digit count and keeps value
        // inside uint64, since nineteen digits always fit.
        if (i - first == most) return false;
        value = value * 10 + static_cast<unsigned>(s[i++] - '0');
    }
    // The bound is one larger for a negative number: with largest 0x7FFFFFFF, "-2147483648" passes
    // but "2147483648" fails.
    return i > first && value <= largest + (negative ? 1 : 0);
}

// Takes exactly one separator c. Two blanks in a row therefore make the following number fail.
bool blank(std::string_view s, size_t& i, char c = ' ') {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
}

// Kind, line, statement count, counter index and block level (ten digits
// at most, signed ones for the kind and the level), then the end or a blank.
bool record_line(std::string_view s) {
    size_t i = 0;
    for (int n = 0; n < 5; ++n) {
        if (n > 0 && !blank(s, i)) return false;
        // Fields 0 and 3 accept a minus sign and are bounded by 0x7FFFFFFF; the other three are
        // unsigned up to 0xFFFFFFFF.
        bool is_signed = n == 0 || n == 3;
        if (!number(s, i, 10, is_signed, is_signed ? 0x7FFFFFFFu : 0xFFFFFFFFu)) return false;
    }
    // Because s is the stripped line, a blank here means more text follows the fifth number, and
    // that text is accepted unchecked.
    return i == s.size() || s[i] == ' ';
}

// Mode, time stamp, eight hexadecimal digits, modification count and the
// constant; numbers of at most nineteen digits.
bool header_line(std::string_view s, StoredHeader& h) {
    size_t i = 0, from = 0;
    // Parses again the digits between start and i. number has already limited them in count and
    // size, so stoull gets only a valid, bounded run of digits.
    auto value = [&](size_t start) { return std::stoull(std::string(s.substr(start, i - start))); };
    if (!number(s, i, 19, false, 0xFFFFFFFFu)) return false;
    h.mode = static_cast<uint32_t>(value(0));
    // from is where the next number starts, just past the blank that blank() will take.
    from = i + 1;
    if (!blank(s, i) || !number(s, i, 19, true, 0x7FFFFFFFFFFFFFFFu)) return false;
    // For a negative stamp the '-' is skipped and the value is negated in unsigned arithmetic, so
    // "-5" gives -5.
    h.timestamp = s[from] == '-' ? static_cast<int64_t>(0 - value(from + 1)) : static_cast<int64_t>(value(from));
    if (!blank(s, i) || s.size() - i < 8) return false;
    h.checksum = 0;
    for (size_t k = 0; k < 8; ++k, ++i) {
        char c = s[i];
        // Each hexadecimal digit, in either case, maps to 0–15; any other character maps to 16 and
        // fails. For example, "0000001F" gives 31.
        unsigned d = digit(c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 16;
        if (d == 16) return false;
        h.checksum = h.checksum << 4 | d;
    }
    from = i + 1;
    if (!blank(s, i) || !number(s, i, 19, false, 0xFFFFFFFFu)) return false;
    h.modification_count = static_cast<uint32_t>(value(from));
    // The fifth number must end the line, unlike a record line, where text may follow.
    return blank(s, i) && number(s, i, 19, false, 0xFFFFFFFFu) && i == s.size();
}

// "%" and six numbers separated by commas.
bool trailer_line(std::string_view s) {
    // Starts at 1 because the caller has already seen the '%'.
    size_t i = 1;
    for (int n = 0; n < 6; ++n)
        if ((n > 0 && !blank(s, i, ',')) || !number(s, i, 19, false, 0xFFFFFFFFu)) return false;
    return i == s.size();
}

}  // namespace

ScanResult scan(std::string_view text, std::string_view source_id, bool check_checksums, StoredFile& out) {
    // Resets out so that no field from an earlier call survives an early return.
    out = StoredFile{};
    std::vector<Line> lines = lines_of(text);
    if (lines.empty() || lines[0].stripped != SYMFILE_STAMP) return SCAN_BAD_STAMP;
    if (!lines[0].newline || lines.size() < 2 || !lines[1].newline) {
        out.why = "Unexpected end of file";
        return SCAN_DAMAGED;
    }
    // out.date and out.date_end are the offsets of the date line; records begin right after it.
    out.date = lines[1].start;
    out.date_end = lines[1].start + lines[1].raw.size();
    out.records = lines[1].after;

    // In HEAD an '@' line or the end line is expected, in HEADER a header line, and in BODY record
    // lines until a '%' trailer.
    enum { HEAD, HEADER, BODY } at = HEAD;
    // complete is the offset just past the last complete record, starting right after the date
    // line. A torn file is cut back to this offset.
    size_t complete = out.records, record = 0, body = 0;
    // named marks the current record as naming source_id. named_before ensures that only the first
    // such record is reported.
    bool named = false, named_before = false;
    StoredHeader header;
    Cksum sum;
    for (size_t n = 2; n < lines.size(); ++n) {
        const Line& l = lines[n];
        std::string_view s = l.stripped;
        // Damage, unless a torn tail begins here: no end line from here on
        // and no "@" line after the last complete record.
        auto refuse = [&](const char* what) {
            bool end_line = false, record_after = false;
            for (size_t k = n; k < lines.size(); ++k) end_line = end_line || lines[k].stripped == SYMFILE_END_LINE;
            // The test is start > complete, not >=, so the '@' line of the record that follows the
            // last complete one does not count. Example: a bad header in the final record, with no
            // end line after it, is reported as torn with end = complete.
            for (const Line& o : lines) record_after = record_after || (o.start > complete && o.raw.substr(0, 1) == "@");
            if (!end_line && !record_after) {
                out.end = out.after_end = complete;
                out.torn = true;
                return SCAN_SOUND;
            }
            out.why = std::string(what) + " (line " + std::to_string(n + 1) + ")";
            return SCAN_DAMAGED;
        };
        // A last line without a newline is accepted only when it is the end line at a record
        // boundary. Any other such line ends the loop, and the file counts as torn at complete.
        if (!l.newline) {
            if (at == HEAD && !l.zero && s == SYMFILE_END_LINE) {
                out.end = l.start;
                out.after_end = l.after;
                return SCAN_SOUND;
            }
            break;
        }
        if (l.zero) return refuse("Zero byte");
        bool blanks_at_end = s.size() != l.raw.size();
        if (at == HEAD) {
            if (s == SYMFILE_END_LINE) {
                out.end = l.start;
                out.after_end = l.after;
                return SCAN_SOUND;
            }
            if (s.empty() || s[0] != '@') return refuse("Neither a record nor the end line");
            record = l.start;
            // Only the first record that names the source can set named.
            named = !named_before && symfile_names_source(l.raw, source_id);
            named_before = named_before || named;
            at = HEADER;
        } else if (at == HEADER) {
            if (!header_line(s, header)) return refuse("Bad record header");
            // last_blank holds the offset just past the latest line that had blanks at its end,
            // whether that line is a header or a body line.
            if (blanks_at_end) out.last_blank = l.after;
            body = l.after;
            sum = Cksum{};
            // The checksum covers the header's first two characters, then each body line and the
            // trailer, all stripped of blanks at the end.
            if (check_checksums) cksum_add(sum, s.substr(0, 2));
            at = BODY;
        } else {
            if (blanks_at_end) out.last_blank = l.after;
            if (!s.empty() && s[0] == '%') {
                if (!trailer_line(s)) return refuse("Bad trailer");
                if (check_checksums) {
                    cksum_add(sum, s);
                    if (cksum_value(sum) != header.checksum) return refuse("The record's checksum does not match its lines");
                }
                complete = l.after;
                if (named) {
                    out.found = true;
                    out.record = record;
                    out.body = body;
                    out.record_end = complete;
                    out.header = header;
                    // A header with blanks at its end leaves last_blank equal to body, so only
                    // body or trailer lines make this flag true.
                    out.blank_in_record = out.last_blank > body;
                    named = false;
                }
                at = HEAD;
            } else {
                if (!record_line(s)) return refuse("Bad record line");
                if (check_checksums) cksum_add(sum, s);
            }
        }
    }
    // Running out of lines without reaching the end line means the file is torn at the last
    // complete record.
    out.end = out.after_end = complete;
    out.torn = true;
    return SCAN_SOUND;
}

// Each differing field is shown as "name x / y; ". For example, a different end gives "end 40 /
// 52; ", and why is quoted.
std::string differences(ScanResult a, const StoredFile& x, ScanResult b, const StoredFile& y) {
    std::string d;
    // A generic lambda, so that one helper serves the int, size_t, int64_t, uint32_t and bool
    // fields. Bools print as 0 or 1.
    auto field = [&](const char* name, auto u, auto v) {
        if (u != v) d += std::string(name) + " " + std::to_string(u) + " / " + std::to_string(v) + "; ";
    };
    field("result", static_cast<int>(a), static_cast<int>(b));
    field("date", x.date, y.date);
    field("date_end", x.date_end, y.date_end);
    field("records", x.records, y.records);
    field("end", x.end, y.end);
    field("after_end", x.after_end, y.after_end);
    field("torn", x.torn, y.torn);
    field("found", x.found, y.found);
    field("record", x.record, y.record);
    field("body", x.body, y.body);
    field("record_end", x.record_end, y.record_end);
    field("mode", x.header.mode, y.header.mode);
    field("timestamp", x.header.timestamp, y.header.timestamp);
    field("checksum", x.header.checksum, y.header.checksum);
    field("modification_count", x.header.modification_count, y.header.modification_count);
    field("blank_in_record", x.blank_in_record, y.blank_in_record);
    field("last_blank", x.last_blank, y.last_blank);
    if (x.why != y.why) d += "why \"" + x.why + "\" / \"" + y.why + "\"; ";
    return d;
}

}  // namespace scanref
