// Results of deterministic builds kept between the tests of one build tree:
// a plain or coverage build that the rows of several modes share runs once.
// The key names all a result depends on (the compiler's file, size and
// time, the command words, the text of the inputs); a result is written
// whole to a new file and renamed into place, so tests that run at once may
// store the same key. ZUB_TEST_NO_CACHE in the environment turns it off;
// ZUB_TEST_CACHE_DIR there names the folder (else the build tree's).
#pragma once

#include <string>
#include <vector>

namespace testutil {

// The compiler as a file: its path (looked up in PATH), size and time of
// change; the name alone when it cannot be found.
std::string compiler_identity(const std::string& compiler);

// Everything under a folder: names and contents, in name order.
std::string folder_text(const std::string& dir);

// A key of the parts, as a file name.
std::string cache_key(const std::vector<std::string>& parts);

// The values stored under `key`; false when none.
bool cache_load(const std::string& key, std::vector<std::string>& values);
void cache_store(const std::string& key, const std::vector<std::string>& values);

}  // namespace testutil
