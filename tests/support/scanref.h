// The scan of a stored symbol file read plainly, line by line and byte by
// byte, for the tests to hold symfile_scan against: it must give the same
// answer, offsets, flags and message for every text.
#pragma once

#include <string>
#include <string_view>

#include "symbol_scan.h"

namespace scanref {

ScanResult scan(std::string_view text, std::string_view source_id, bool check_checksums, StoredFile& out);

// What differs between two results of a scan ("" when nothing does).
std::string differences(ScanResult a, const StoredFile& x, ScanResult b, const StoredFile& y);

}  // namespace scanref
