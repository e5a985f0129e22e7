// Private folders and files in shared places.
#include "platform_logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

FILE* open_as_stream(const std::string& path, int flags, const char* mode) {
    // O_NOFOLLOW fails the open when the last component is a symbolic link. Mode 0600 applies only
    // when O_CREAT creates the file.
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    // On failure the descriptor is closed and fdopen's errno kept.
    if (!stream) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return stream;
}

}  // namespace

bool platform_make_private_dir(const std::string& path) {
    // An existing name is accepted here; lstat then judges what it is.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    // lstat sees a link itself rather than its target. A folder that group or others may write is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

FILE* platform_create_new_file(const std::string& path) {
    return open_as_stream(path, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, "w");
}

// Without O_CREAT, a missing file fails.
FILE* platform_open_append(const std::string& path) { return open_as_stream(path, O_RDWR | O_APPEND, "a+"); }
