// Helpers shared by the tests: temporary folders, whole-file reads and writes,
// and running a program with its output captured.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testutil {

// A private folder, removed with its contents when the object goes, by the
// process that made it: a forked child that ends through exit() leaves the
// folders of a static TempDir of its parent alone.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int owner_ = 0;  // the process id of the maker
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool path_exists(const std::string& path);
void remove_tree(const std::string& path);
// The names in a folder, sorted; none for a folder that does not exist.
std::vector<std::string> entries_of(const std::string& dir);

// Sets (a value) or removes (nullopt) a variable of this process's environment.
void set_env(const std::string& name, const std::optional<std::string>& value);
// Sets or removes variables and puts back what they were when it goes.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values = {});
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct RunResult {
    int status = -1;      // exit status, or 128 + signal number
    std::string out;      // standard output
    std::string err;      // standard error
};

struct RunOptions {
    std::string cwd;                                          // empty: the current folder
    std::map<std::string, std::optional<std::string>> env;   // value, or nullopt to remove
    std::string input;                                       // standard input
    bool clean_env = false;                                  // start from PATH and HOME only
};

RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The zub binary and the source tree, as the build knows them.
std::string zub_binary();
std::string source_dir();

}  // namespace testutil
