// Helpers of the end-to-end tests that run the zub binary in front of the
// real compilers: a private work folder with its own temporary folder, the
// run itself, small scripts, and a look at the symbol file.
#pragma once

#include <string>
#include <vector>

#include "testutil.h"

namespace testutil {

// A work folder `dir` and, beside it, the temporary folder that zub and the
// compilers use (TMPDIR), so that a test sees every file a run leaves there.
class ZubWork {
public:
    ZubWork();
    const std::string& dir() const { return work_; }
    const std::string& tmp() const { return tmp_; }
    std::string file(const std::string& name) const { return work_ + "/" + name; }
    // Writes a file below the work folder, making its folders.
    void write(const std::string& name, const std::string& text) const;
    // A shell script below the work folder, made executable; returns its path.
    std::string script(const std::string& name, const std::string& body) const;
    // Runs zub with these arguments in the work folder (or `cwd`), with
    // ZUBHOME at the shipped configuration, ZUBOPTS unset and ZUBINIT naming
    // a configuration that adds the test run-time (tests/runtime) to every
    // compile and link.
    RunResult zub(const std::vector<std::string>& args, const std::string& cwd = "") const;
    RunResult zub_with(const std::vector<std::string>& args, RunOptions options) const;
    // Every file below the temporary folder (paths relative to it).
    std::vector<std::string> temp_files() const;
    RunOptions options(const std::string& cwd = "") const;

private:
    TempDir root_;
    std::string work_, tmp_;
};

// The "@" lines (source identifications) of a symbol file, in order; empty
// with the reason in *error when the file is not a whole symbol file or a
// record's checksum does not match its lines.
std::vector<std::string> symbol_file_sources(const std::string& path, std::string* error = nullptr);

// Every file below a folder, relative to it.
std::vector<std::string> list_files(const std::string& dir);

}  // namespace testutil
