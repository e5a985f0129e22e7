// Reading a stored symbol file before a merge changes it: every record is
// checked line by line (its "@" line, its header, its record lines and its
// trailer), the record of one source is found, and the place where the
// records end: the end line, or a torn tail, the beginning of a record that
// an interrupted merge left after the last complete record with no end line
// behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The checksum of the cksum utility: a CRC over the bytes, then over their
// count, least significant byte first, complemented.
struct Cksum {
    uint32_t crc = 0;
    uint64_t length = 0;
};
void cksum_add(Cksum& sum, std::string_view bytes);
uint32_t cksum_value(const Cksum& sum);

// The numbers of a record's header line.
struct StoredHeader {
    uint32_t mode = 0;
    int64_t timestamp = 0;
    uint32_t checksum = 0;
    uint32_t modification_count = 0;
};

enum ScanResult {
    SCAN_SOUND,      // every record whole; the end line or a torn tail ends them
    SCAN_BAD_STAMP,  // the first line is not the identification line
    SCAN_DAMAGED,    // anything else that the format does not allow
};

// What the scan found, as offsets into the text.
struct StoredFile {
    size_t date = 0;       // the date line, without its newline
    size_t date_end = 0;
    size_t records = 0;    // where the first record begins
    size_t end = 0;        // the end line, or the torn tail
    size_t after_end = 0;  // the end of the end line with its newline; end when torn
    bool torn = false;     // from end on an unfinished record, and no end line
    bool found = false;    // the record of the source:
    size_t record = 0;     // its "@" line
    size_t body = 0;       // its first line after the header
    size_t record_end = 0; // just after its trailer
    StoredHeader header;
    bool blank_in_record = false;  // a line after its header ends in blanks
    size_t last_blank = 0;  // just after the last line after a header that ends in blanks; 0: none
    std::string why;  // SCAN_DAMAGED: what is wrong, and in which line
};

// Scans a whole symbol file and finds the record whose "@" line names
// source_id (as written, or without blanks added after the name). With
// check_checksums, a record whose stored checksum is not the one its lines
// give is damage too.
ScanResult symfile_scan(std::string_view text, std::string_view source_id, bool check_checksums, StoredFile& out);

// The whole records (an "@" line, a header, record lines and a trailer) in
// the text from `from` on, which must begin a line: what a merge that writes
// drops of the bytes after an end line.
size_t symfile_whole_records(std::string_view text, size_t from);

// Whether a stored "@" line names the source: as written, or without blanks
// that were added after the name.
bool symfile_names_source(std::string_view head, std::string_view source_id);
