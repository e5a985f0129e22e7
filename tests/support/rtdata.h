// The test run-time under tests/runtime: building its library with a real
// compiler, and reading the data file that an instrumented program writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// The counts of one instrumented file in one run of a program.
struct RtFile {
    long long time_stamp = 0;
    unsigned long long checksum = 0;
    std::string id;                       // the source identification
    std::vector<uint64_t> f, j, c, time;  // one count per counter
    std::vector<uint64_t> tf;             // per decision: true count, then false count
};

// One run section of a data file; a test-case pragma starts a new one.
struct RtRun {
    std::string testcase;  // "-" before the first test case
    std::vector<RtFile> files;
};

// Parses a whole data file. A malformed file gives an empty result and the
// reason in *error.
std::vector<RtRun> read_runtime_data(const std::string& path, std::string* error = nullptr);

// The folder with zub.h and the library source.
std::string runtime_dir();

// The C compiler of the family of a compiler word: g++ -> gcc, clang++ -> clang.
std::string c_compiler_for(const std::string& compiler);

// Compiles the library with the C compiler of `compiler`'s family at
// -Wall -Wextra -Werror into `dir`; returns the object file, or "" with the
// compiler's output in *log.
std::string build_runtime(const std::string& compiler, const std::string& dir, std::string* log = nullptr);

}  // namespace testutil
