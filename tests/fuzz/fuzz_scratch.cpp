// The fuzz harnesses' scratch folders and their liveness lock.
#include "fuzz_scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform_fs.h"
#include "platform_lock.h"

namespace fuzz {
namespace {

constexpr const char* k_prefix = "zubfuzz-";

}  // namespace

// The lock is taken before the file gets its name, so that a folder whose
// "live" another harness can lock has no live owner. The descriptor stays
// open, and the lock held, until the process ends. The "p" before the pid
// keeps the folder from a harness that judged folders by the pid in their
// names.
bool make_live_folder(const std::string& base, std::string& folder) {
    std::string path = base + "/" + k_prefix + "p" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(path.data())) return false;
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
