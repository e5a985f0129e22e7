// Reading a stored symbol file before a merge changes it.
#include "symbol_scan.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "prepath.h"
#include "symbol_file.h"

namespace {

// The CRC of cksum, eight bytes a step: table k holds what a byte does to
// the CRC when k more bytes follow it.
struct CrcTables {
    uint32_t entry[8][256];
    constexpr CrcTables() : entry() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            entry[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i) entry[k][i] = (entry[k - 1][i] << 8) ^ entry[0][entry[k - 1][i] >> 24];
    }
};
constexpr CrcTables k_crc;

uint32_t crc_feed(uint32_t crc, const unsigned char* p, size_t n) {
    const auto& t = k_crc.entry;
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t a = crc ^ (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; ++p, --n) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
    return crc;
}

// A line of the text: its bytes without the newline, whether a newline ends
// it (the last line of a text may have none) and whether it holds a zero byte.
struct Line {
    size_t start = 0;
    size_t end = 0;
    bool newline = false;
    bool zero = false;
};

// The lines of a text, one after the other. Sixty-four bytes at a time are
// searched for newlines and zero bytes at once.
struct LineCursor {
    static constexpr size_t k_block = 64;
    std::string_view text;
    size_t pos = 0;         // where the next line begins
    uint32_t number = 0;    // of the line last returned, from 1
    size_t block = 0;       // the bytes whose marks are in mask
    size_t next_block = 0;
    uint64_t mask = 0;      // bit i: byte block + i is a newline or a zero byte not handed out yet

    // The marks of the block from at on; past the end there are none.
    uint64_t marks(size_t at) const {
        if (at + k_block <= text.size()) return marks_of(text.data() + at);
        char padded[k_block];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, text.data() + at, text.size() - at);
        return marks_of(padded);
    }

    [[gnu::always_inline]] static uint64_t marks_of(const char* p) {
        uint64_t m = 0;
#if defined(__SSE2__)
        const __m128i newline = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, newline), _mm_cmpeq_epi8(bytes, zero));
            m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits))) << (16 * i);
        }
#else
        for (size_t i = 0; i < k_block; ++i)
            if (p[i] == '\n' || p[i] == '\0') m |= uint64_t{1} << i;
#endif
        return m;
    }

    // Goes on at the start of a line, after count lines read elsewhere.
    void resume(size_t at, uint32_t count) {
        pos = block = next_block = at;
        mask = 0;
        number += count;
    }

    bool next(Line& line) {
        if (pos >= text.size()) return false;
        line.start = pos;
        line.zero = false;
        ++number;
        // The search runs on copies, kept in registers, not in the cursor.
        size_t at_block = block, following = next_block;
        uint64_t left = mask;
        for (;;) {
            while (left == 0) {
                if (following >= text.size()) {
                    line.end = pos = text.size();
                    line.newline = false;
                    block = at_block;
                    next_block = following;
                    mask = 0;
                    return true;
                }
                at_block = following;
                following += k_block;
                left = marks(at_block);
            }
            size_t at = at_block + static_cast<size_t>(__builtin_ctzll(left));
            left &= left - 1;
            if (text[at] != '\n') {
                line.zero = true;
                continue;
            }
            line.end = at;
            line.newline = true;
            pos = at + 1;
            block = at_block;
            next_block = following;
            mask = left;
            return true;
        }
    }
};

// A line without the blanks before its end: stored lines may carry them.
std::string_view stripped(std::string_view text, const Line& l) {
    size_t end = l.end;
    while (end > l.start && text[end - 1] == ' ') --end;
    return text.substr(l.start, end - l.start);
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr uint64_t k_u32 = 0xFFFFFFFFu;
constexpr uint64_t k_i64_neg = 0x8000000000000000u;
constexpr uint64_t k_i64_pos = 0x7FFFFFFFFFFFFFFFu;

// Numbers in a line: digits up to the first character that is none. Every
// line that is read here ends in a blank or a newline, so the digits end
// within the text.
const char* read_unsigned(const char* p, uint64_t max, uint64_t& value) {
    const char* start = p;
    value = 0;
    for (; is_digit(*p); ++p) {
        if (p - start == 19) return nullptr;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return p != start && value <= max ? p : nullptr;
}

const char* read_signed(const char* p, uint64_t max_negative, uint64_t max, int64_t& value) {
    uint64_t magnitude;
    bool negative = *p == '-';
    p = read_unsigned(p + (negative ? 1 : 0), negative ? max_negative : max, magnitude);
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return p;
}

// One separator, then the next number follows it.
const char* after(const char* p, const char* end, char separator) {
    return p && p != end && *p == separator ? p + 1 : nullptr;
}

// A number of a record line: one to nine digits, or ten up to the largest
// number of its type. The line ends in a character that is no digit.
const char* skip_number(const char* p, const char* largest) {
    size_t n = 0;
    while (is_digit(p[n])) ++n;
    if (n - 1 < 9 || (n == 10 && std::memcmp(p, largest, 10) <= 0)) return p + n;
    return nullptr;
}

const char* skip_unsigned(const char* p) { return skip_number(p, "4294967295"); }

const char* skip_signed(const char* p) {
    return *p == '-' ? skip_number(p + 1, "2147483648") : skip_number(p, "2147483647");
}

// A record line: kind, line, statement count, counter index and block
// level, then nothing more or a blank and the text.
bool is_record_line(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    p = skip_signed(p);
    p = after(p, end, ' ');
    if (p) p = skip_unsigned(p);
    p = after(p, end, ' ');
    if (p) p = skip_unsigned(p);
    p = after(p, end, ' ');
    if (p) p = skip_signed(p);
    p = after(p, end, ' ');
    if (p) p = skip_unsigned(p);
    return p && (p == end || *p == ' ');
}

// A record line's test in one step, for a line whose first 32 bytes lie in
// the text, that ends in a newline and holds no zero byte: true when its
// five numbers have one to nine digits each (and no sign), a single blank
// between them, and the newline or a blank after them, all within the 32
// bytes. Such a line is a record line; for any other (false) is_record_line
// must tell. The bytes that are no digits end the numbers: the first four
// must be blanks, the fifth a blank or the newline. The numbers end before
// the newline, so the bytes after it, read here too, never change the answer.
[[gnu::always_inline]] inline bool plain_record_line(const char* p) {
    uint64_t digits = 0, blanks = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8('0' - 1), above = _mm_set1_epi8('9' + 1), blank = _mm_set1_epi8(' ');
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, below), _mm_cmplt_epi8(bytes, above));
        digits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(digit))} << (16 * i);
        blanks |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)))} << (16 * i);
    }
#else
    for (int i = 0; i < 32; ++i) {
        digits |= uint64_t{is_digit(p[i])} << i;
        blanks |= uint64_t{p[i] == ' '} << i;
    }
#endif
    // Bit i: byte i is no digit; from bit 32 on: past the bytes looked at.
    uint64_t others = ~digits;
    uint64_t later = others;  // without the first four of them
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) later &= later - 1;
    uint64_t fifth = later & (0 - later);
    uint64_t first_four = others ^ later;
    uint64_t ends = first_four | fifth;
    // Bit i: bytes i to i + 9 are digits.
    uint64_t two = digits & digits >> 1, four = two & two >> 2, ten = four & four >> 4 & two >> 8;
    char after = p[__builtin_ctzll(later) & 31];
    return (ends & (ends << 1 | 1)) == 0 &&   // every number has a digit
           (first_four & ~blanks) == 0 &&     // blanks between them
           fifth <= uint64_t{1} << 31 &&      // all within the 32 bytes
           (ten & (fifth - 1)) == 0 &&        // none of ten digits
           (after == ' ' || after == '\n');
}

// A record line of the text, in one step where it can be told so.
bool is_record_line(std::string_view text, std::string_view s) {
    if (static_cast<size_t>(text.data() + text.size() - s.data()) >= 32 && plain_record_line(s.data())) return true;
    return is_record_line(s);
}

// What 64 bytes hold, one bit a byte: newlines, digits, blanks; whether a
// zero byte is among them; and their newlines counted, a byte lane each
// (lane i of the 16 counts those at i, 16 + i, 32 + i and 48 + i).
struct ByteClasses {
    uint64_t newline = 0, digit = 0, blank = 0;
    bool zero = false;
#if defined(__SSE2__)
    __m128i newline_count;
#endif
};

[[gnu::always_inline]] inline ByteClasses classify(const char* p) {
    ByteClasses c;
#if defined(__SSE2__)
    // A digit less '0' + 128 is one of the ten smallest signed bytes.
    const __m128i newline = _mm_set1_epi8('\n'), blank = _mm_set1_epi8(' '),
                  shift = _mm_set1_epi8(static_cast<char>('0' + 128)), below = _mm_set1_epi8(-128 + 10);
    __m128i least = _mm_set1_epi8(-1), count = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i newlines = _mm_cmpeq_epi8(bytes, newline);
        least = _mm_min_epu8(least, bytes);
        count = _mm_sub_epi8(count, newlines);
        c.newline |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(newlines))} << (16 * i);
        c.blank |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)))} << (16 * i);
        __m128i digit = _mm_cmplt_epi8(_mm_sub_epi8(bytes, shift), below);
        c.digit |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(digit))} << (16 * i);
    }
    c.zero = _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
    c.newline_count = count;
#else
    for (int i = 0; i < 64; ++i) {
        c.newline |= uint64_t{p[i] == '\n'} << i;
        c.blank |= uint64_t{p[i] == ' '} << i;
        c.digit |= uint64_t{is_digit(p[i])} << i;
        c.zero = c.zero || p[i] == '\0';
    }
#endif
    return c;
}

// The bits set in a word (no instruction for it is assumed).
uint32_t bits_set(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
}

// The newlines of the blocks classified since the last call, counted a
// byte lane each: a lane may take 63 blocks before it overflows.
struct NewlineCount {
#if defined(__SSE2__)
    __m128i lanes = _mm_setzero_si128();
    int blocks = 0;
    [[gnu::always_inline]] void add(const ByteClasses& c, uint32_t& total) {
        lanes = _mm_add_epi8(lanes, c.newline_count);
        if (++blocks == 63) flush(total);
    }
    void flush(uint32_t& total) {
        __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        total += static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
        lanes = _mm_setzero_si128();
        blocks = 0;
    }
#else
    [[gnu::always_inline]] void add(const ByteClasses& c, uint32_t& total) { total += bits_set(c.newline); }
    void flush(uint32_t&) {}
#endif
};

// The zero bytes of 64 bytes, one bit a byte.
uint64_t zero_bytes(const char* p) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= uint64_t{p[i] == '\0'} << i;
    return m;
}

// Bit i: bytes i - 10 to i - 1 are digits, where digit_before holds the
// block before. Ten digits in a row are seldom in record lines: the runs
// within the block are looked for first, the block before only where a
// run that it ends in may hold ten.
[[gnu::noinline]] uint64_t ten_digits_across(uint64_t digit, uint64_t digit_before) {
    unsigned __int128 d = static_cast<unsigned __int128>(digit) << 64 | digit_before;
    unsigned __int128 two = d & d << 1, four = two & two << 2, ten = four & four << 4 & two << 8;
    return static_cast<uint64_t>(ten >> 63);
}

[[gnu::always_inline]] inline uint64_t ten_digits_before(uint64_t digit, uint64_t digit_before) {
    uint64_t two = digit & digit >> 1, four = two & two >> 2, ten = four & four >> 4 & two >> 8;
    // A run that the block before ends in (it may end at the border) holds
    // five of its ten on one side.
    if (__builtin_expect(digit_before >> 63 != 0 && (digit_before >> 59 == 31 || (digit & 31) == 31), 0))
        return ten_digits_across(digit, digit_before);
    return ten << 10;
}

// The plain record lines that follow one another from pos on, each a line
// of the body of a record: five numbers of one to nine digits without a
// sign, a single blank between them, then the newline or a blank and a text
// without zero bytes up to the newline. Such a line is a record line; for
// any other, is_record_line must tell. All lines are checked at once, 64
// bytes at a time: the bytes are classified, and the ends of the k-th
// numbers of every line are found by one addition (a bit at the first digit
// of a run carries through it to the byte after it), which hands the next
// numbers' first digits on. A line is taken when its newline has been
// reached without a fault in it. Its faults (a byte out of place, ten
// digits, a zero byte) lie from its start to its newline, and those that a
// bad line hands on lie after it, so the first fault in the text is in the
// first line that is not plain. The loop stops at that line (a trailer, a
// line of another kind, a sign, a number of ten digits) or where less than
// 64 bytes are left, and returns where the first line not taken begins:
// the reading line by line goes on there. For each line that it takes it
// counts one in lines and, if the line ends in blanks, notes in last_blank
// where it ends (after its newline).
constexpr size_t k_fetch_ahead = 16384;

size_t plain_record_lines(std::string_view text, size_t pos, uint32_t& lines, size_t& last_blank) {
    const char* base = text.data();
    size_t size = text.size();
    // The last block with a newline of a line taken, and its newlines; the
    // last with a line taken that ends in blanks, and their newlines.
    size_t newline_at = 0, blank_at = 0;
    uint64_t newlines = 0, blank_ended = 0;
    uint32_t counted = 0;
    // Each number's first digit at bit 0, handed on by the block before:
    // where the number before ended in its last byte, or where a run of
    // digits went on to its end (adding a bit at bit 0 carries through the
    // rest of that run as the carry of the addition would).
    uint64_t starts_in[5] = {1, 0, 0, 0, 0};  // the line at pos
    uint64_t digit_before = 0, blank_before = 0;  // of the block before
    NewlineCount count;
    for (size_t at = pos; size - at >= 64; at += 64) {
        // A mapped file lies in pages of 4 KB, at whose borders the
        // processor's own fetching ahead stops: the scan asks for the bytes
        // four pages ahead itself.
        __builtin_prefetch(base + std::min(at + k_fetch_ahead, size - 1));
        ByteClasses c = classify(base + at);
        count.add(c, counted);
        uint64_t ten_before = ten_digits_before(c.digit, digit_before);
        uint64_t starts = starts_in[0] | c.newline << 1, all_ends = 0, blank_ends = 0, last_ends = 0;
        uint64_t handed = c.newline >> 63;
#pragma GCC unroll 5
        for (int k = 0; k < 5; ++k) {
            uint64_t sum = c.digit + starts;
            starts_in[k] = handed | (sum < starts);
            uint64_t ends = sum & ~c.digit;
            all_ends |= ends;
            if (k < 4) {
                blank_ends |= ends;
                starts = starts_in[k + 1] | ends << 1;
                handed = ends >> 63;
            } else {
                last_ends = ends;
            }
        }
        // Every number ends after a digit, before a blank or (the fifth)
        // the newline, nine digits at most after its start.
        uint64_t fault = (all_ends & (~(c.digit << 1 | digit_before >> 63) | ten_before)) |
                         (blank_ends & ~c.blank) | (last_ends & ~(c.blank | c.newline));
        if (c.zero) fault |= zero_bytes(base + at);
        if (fault) {
            // The lines whose newlines lie before the first fault are taken.
            uint64_t ended = c.newline & ((fault & (0 - fault)) - 1);
            count.flush(counted);
            counted -= bits_set(c.newline & ~ended);
            c.newline = ended;
        }
        uint64_t blanks = c.newline & (c.blank << 1 | blank_before >> 63);
        blank_at = blanks ? at : blank_at;
        blank_ended = blanks ? blanks : blank_ended;
        newline_at = c.newline ? at : newline_at;
        newlines = c.newline ? c.newline : newlines;
        if (fault) break;
        digit_before = c.digit;
        blank_before = c.blank;
    }
    count.flush(counted);
    lines += counted;
    if (blank_ended) last_blank = blank_at + 64 - static_cast<size_t>(__builtin_clzll(blank_ended));
    return newlines ? newline_at + 64 - static_cast<size_t>(__builtin_clzll(newlines)) : pos;
}

// A header: mode, time stamp, checksum (eight hexadecimal digits),
// modification count and the constant.
bool read_header(std::string_view s, StoredHeader& h) {
    const char* p = s.data();
    const char* end = p + s.size();
    uint64_t u;
    p = read_unsigned(p, k_u32, u);
    h.mode = static_cast<uint32_t>(u);
    p = after(p, end, ' ');
    if (p) p = read_signed(p, k_i64_neg, k_i64_pos, h.timestamp);
    p = after(p, end, ' ');
    if (!p || end - p < 8) return false;
    h.checksum = 0;
    for (const char* stop = p + 8; p != stop; ++p) {
        char c = *p;
        unsigned digit = is_digit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 16;
        if (digit == 16) return false;
        h.checksum = h.checksum << 4 | digit;
    }
    p = after(p, end, ' ');
    if (p) p = read_unsigned(p, k_u32, u);
    h.modification_count = static_cast<uint32_t>(u);
    p = after(p, end, ' ');
    if (p) p = read_unsigned(p, k_u32, u);
    return p == end;
}

// A trailer: "%" and six numbers separated by commas.
bool is_trailer(std::string_view s) {
    const char* p = s.data() + 1;
    const char* end = s.data() + s.size();
    uint64_t u;
    p = read_unsigned(p, k_u32, u);
    for (int i = 0; i < 5; ++i) {
        p = after(p, end, ',');
        if (p) p = read_unsigned(p, k_u32, u);
    }
    return p == end;
}

// Whether an end line stands at the start of a line from pos on.
bool end_line_from(std::string_view text, size_t pos) {
    for (;; ++pos) {
        pos = text.find(SYMFILE_END_LINE, pos);
        if (pos == std::string_view::npos) return false;
        if (pos > 0 && text[pos - 1] != '\n') continue;
        size_t after_it = pos + SYMFILE_END_LINE.size();
        while (after_it < text.size() && text[after_it] == ' ') ++after_it;
        if (after_it == text.size() || text[after_it] == '\n') return true;
    }
}

}  // namespace

void cksum_add(Cksum& sum, std::string_view bytes) {
    sum.crc = crc_feed(sum.crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    sum.length += bytes.size();
}

uint32_t cksum_value(const Cksum& sum) {
    uint32_t crc = sum.crc;
    for (uint64_t n = sum.length; n != 0; n >>= 8) {
        unsigned char b = static_cast<unsigned char>(n & 0xFF);
        crc = crc_feed(crc, &b, 1);
    }
    return ~crc;
}

bool symfile_names_source(std::string_view head, std::string_view source_id) {
    std::string_view id = head.substr(1);
    if (path_equal(id, source_id)) return true;
    while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
    return path_equal(id, source_id);
}

size_t symfile_whole_records(std::string_view text, size_t from) {
    LineCursor lines{text};
    lines.resume(from, 0);
    Line l;
    StoredHeader header;
    enum { AT_HEAD, AT_HEADER, AT_BODY } at = AT_HEAD;
    size_t whole = 0;
    while (lines.next(l)) {
        std::string_view s = stripped(text, l);
        bool fits = l.newline && !l.zero;
        if (at == AT_HEADER && fits && read_header(s, header)) {
            at = AT_BODY;
        } else if (at == AT_BODY && fits && !s.empty() && s[0] == '%' && is_trailer(s)) {
            ++whole;
            at = AT_HEAD;
        } else if (at != AT_BODY || !fits || !is_record_line(s)) {
            // Anything out of place: a record may begin here.
            at = fits && !s.empty() && s[0] == '@' ? AT_HEADER : AT_HEAD;
        }
    }
    return whole;
}

ScanResult symfile_scan(std::string_view text, std::string_view source_id, bool check_checksums, StoredFile& out) {
    out = StoredFile{};
    LineCursor lines{text};
    Line l;
    if (!lines.next(l) || stripped(text, l) != SYMFILE_STAMP) return SCAN_BAD_STAMP;
    if (!l.newline || !lines.next(l) || !l.newline) {
        out.why = "Unexpected end of file";
        return SCAN_DAMAGED;
    }
    out.date = l.start;
    out.date_end = l.end;
    out.records = lines.pos;

    enum { AT_HEAD, AT_HEADER, AT_BODY } at = AT_HEAD;
    size_t complete = out.records;  // just after the last complete record
    size_t record = 0, body = 0;
    bool named = false, named_before = false;
    StoredHeader header;
    Cksum sum;

    // A line that the format does not allow here: damage, unless it begins a
    // torn tail, after the last complete record with no end line and no
    // further record behind it.
    auto refuse_unless_torn = [&](const char* what) {
        if (!end_line_from(text, l.start) && text.find("\n@", complete) == std::string_view::npos) {
            out.end = out.after_end = complete;
            out.torn = true;
            return SCAN_SOUND;
        }
        out.why = std::string(what) + " (line " + std::to_string(lines.number) + ")";
        return SCAN_DAMAGED;
    };

    for (;;) {
        if (at == AT_BODY && !check_checksums) {
            // The plain record lines of a body many at a time; the reading
            // line by line below takes the others.
            uint32_t count = 0;
            size_t next = plain_record_lines(text, lines.pos, count, out.last_blank);
            if (count != 0) lines.resume(next, count);
        }
        if (!lines.next(l)) break;
        std::string_view s = stripped(text, l);
        if (!l.newline) {
            // The last line has no newline: only an end line is whole so.
            if (at == AT_HEAD && !l.zero && s == SYMFILE_END_LINE) {
                out.end = l.start;
                out.after_end = l.end;
                return SCAN_SOUND;
            }
            break;
        }
        if (l.zero) return refuse_unless_torn("Zero byte");
        switch (at) {
        case AT_HEAD:
            if (s == SYMFILE_END_LINE) {
                out.end = l.start;
                out.after_end = l.end + 1;
                return SCAN_SOUND;
            }
            if (s.empty() || s[0] != '@') return refuse_unless_torn("Neither a record nor the end line");
            record = l.start;
            named = !named_before && symfile_names_source(text.substr(l.start, l.end - l.start), source_id);
            named_before = named_before || named;
            at = AT_HEADER;
            break;
        case AT_HEADER:
            if (!read_header(s, header)) return refuse_unless_torn("Bad record header");
            if (s.size() != l.end - l.start) out.last_blank = lines.pos;
            body = lines.pos;
            sum = Cksum{};
            if (check_checksums) cksum_add(sum, s.substr(0, 2));
            at = AT_BODY;
            break;
        case AT_BODY:
            if (s.size() != l.end - l.start) out.last_blank = lines.pos;
            if (!s.empty() && s[0] == '%') {
                if (!is_trailer(s)) return refuse_unless_torn("Bad trailer");
                if (check_checksums) {
                    cksum_add(sum, s);
                    if (cksum_value(sum) != header.checksum)
                        return refuse_unless_torn("The record's checksum does not match its lines");
                }
                complete = lines.pos;
                if (named) {
                    out.found = true;
                    out.record = record;
                    out.body = body;
                    out.record_end = complete;
                    out.header = header;
                    out.blank_in_record = out.last_blank > body;
                    named = false;
                }
                at = AT_HEAD;
                break;
            }
            if (!is_record_line(text, s)) return refuse_unless_torn("Bad record line");
            if (check_checksums) cksum_add(sum, s);
            break;
        }
    }
    // The text ends before the end line: what follows the last complete record is torn.
    out.end = out.after_end = complete;
    out.torn = true;
    return SCAN_SOUND;
}
