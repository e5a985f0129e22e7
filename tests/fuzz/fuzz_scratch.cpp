// The fuzz harnesses' scratch folders and their liveness lock.
#include "fuzz_scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform_fs.h"
#include "platform_lock.h"

namespace fuzz {
namespace {

constexpr const char* k_prefix = "zubfuzz-";

}  // namespace

// The folder is the first free "zubfuzz-<harness>-<n>"; the lock is taken
// before the file gets its name, so that a folder whose "live" another
// harness can lock has no live owner. The descriptor stays open, and the lock
// held, until the process ends. A harness run alone gets the same folder
// every time, so the paths that the harnessed code reads (and the coverage
// that they steer) are the same in every run.
bool make_live_folder(const std::string& base, const std::string& harness, std::string& folder) {
    std::string path;
    for (int n = 0;; ++n) {
        path = base + "/" + k_prefix + harness + "-" + std::to_string(n);
        if (mkdir(path.c_str(), 0700) == 0) break;
        if (errno != EEXIST || n == 999) return false;
    }
    const std::string fresh = path + "/live.new";
    int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && lock_try_exclusive(fd) == 0 && mkdir((path + "/work").c_str(), 0700) == 0 &&
        std::rename(fresh.c_str(), (path + "/live").c_str()) == 0) {
        folder = path;
        return true;
    }
    int error = errno;
    if (fd >= 0) close(fd);
    fs_remove_tree(path);
    errno = error;
    return false;
}

void remove_ended_folders(const std::string& base) {
    std::vector<std::string> names;
    if (!fs_list_names(base, k_prefix, names)) return;
    for (const std::string& name : names) {
        const std::string folder = base + "/" + name;
        int fd = fs_open_read_nofollow(folder + "/live");
        if (fd < 0) continue;
        if (lock_try_exclusive(fd) == 0) fs_remove_tree(folder);
        close(fd);
    }
}

}  // namespace fuzz
