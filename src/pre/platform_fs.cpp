// File-system services of the platform layer.
#include "platform_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

// Wraps the POSIX file calls the tool needs: identity and metadata through stat, opens that retry
// on EINTR (several refusing symbolic links), read-only mappings, full writes, syncing, and
// removal of files and directories. Each call reports success as a bool or a descriptor, and
// descriptors handed in are left open except by fs_close. All writes go through one helper that
// loops until every byte is out. The flat-directory removal repeats passes until one removes
// nothing.
bool fs_real_path(const std::string& path, std::string& out) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    out.assign(resolved);
    std::free(resolved);
    return true;
}

// Follows links; two paths with equal device and inode name the same file.
bool fs_id_of_path(const std::string& path, FileId& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

bool fs_id_of_fd(int fd, FileId& id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

// Nanoseconds since the epoch; for example, 2 s and 5 ns give 2000000005.
bool fs_change_time_of_fd(int fd, int64_t& ns) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool fs_is_symlink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool fs_is_own_dir(const std::string& path) {
    struct stat st;
    // lstat is used, so a symbolic link to a directory is refused; the directory must also belong
    // to the effective user.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool fs_exists_nofollow(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void fs_create_empty_now(const char* path) {
    // O_NOFOLLOW makes a link at path fail the open instead of touching its target. An existing
    // file is opened without truncation, and errors are ignored.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

int fs_create_exclusive(const std::string& path, mode_t mode) {
    int fd;
    // O_EXCL with O_NOFOLLOW fails when anything, a link included, already has the name.
    do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int fs_open_read(const std::string& path) {
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool fs_map_read(int fd, FileMap& map) {
    map = FileMap{};
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    // A zero-size file succeeds with a null map, since mmap refuses length zero.
    if (st.st_size <= 0) return true;
    // Every page is read: they are mapped in one go, not one fault at a time.
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return false;
    map.data = static_cast<const char*>(p);
    map.size = static_cast<size_t>(st.st_size);
    return true;
}

void fs_unmap(FileMap& map) {
    // Unmaps only when data is set, so a map left empty by fs_map_read may be passed here.
    if (map.data) munmap(const_cast<char*>(map.data), map.size);
    map = FileMap{};
}

namespace {
// Writes all bytes, retrying short writes: at offset on, or at the file's own
// offset when offset is negative. written grows by what reached the file.
bool write_fully(int fd, std::string_view bytes, off_t offset, size_t& written) {
    for (size_t done = 0; done < bytes.size();) {
        const char* p = bytes.data() + done;
        size_t left = bytes.size() - done;
        ssize_t n = offset < 0 ? write(fd, p, left) : pwrite(fd, p, left, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero-byte write would loop forever, so it is treated as running out of space.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
        written += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool fs_write_all(int fd, std::string_view bytes) {
    size_t written = 0;
    return write_fully(fd, bytes, -1, written);
}

// Pieces go back to back from offset; written is also the running position, so after a failure it
// tells how many bytes landed. Example: pieces of 3 and 5 bytes at offset 100 go to 100 and 103.
bool fs_write_at(int fd, off_t offset, const std::string_view* pieces, size_t count, size_t& written) {
    written = 0;
    for (size_t i = 0; i < count; ++i)
        if (!write_fully(fd, pieces[i], offset + static_cast<off_t>(written), written)) return false;
    return true;
}

void fs_start_writeback(int fd, off_t offset, off_t length) {
    // Only starts writeback of the range without waiting, and its result is ignored, so durability
    // still needs fs_datasync.
    sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

bool fs_datasync(int fd) {
    for (;;) {
        if (fdatasync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool fs_truncate(int fd, off_t size) {
    for (;;) {
        if (ftruncate(fd, size) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool fs_close(int fd) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    return close(fd) == 0 || errno == EINTR;
}

bool fs_rename(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool fs_unlink(const std::string& path) { return unlink(path.c_str()) == 0; }

bool fs_rmdir(const std::string& path) { return rmdir(path.c_str()) == 0; }

// mkdtemp needs templ to end in XXXXXX and creates the directory with mode 0700. On success templ
// holds the created name.
bool fs_make_private_dir(std::string& templ) {
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    templ.assign(buf.data());
    return true;
}

bool fs_mode_of_fd(int fd, mode_t& mode) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    mode = st.st_mode & 07777;
    return true;
}

bool fs_chmod_fd(int fd, mode_t mode) { return fchmod(fd, mode) == 0; }

namespace {
int remove_entry(const char* path, const struct stat*, int flag, struct FTW*) {
    // Called children first because of FTW_DEPTH, so a directory is removed after its contents.
    // Errors are ignored, and returning 0 keeps the walk going.
    if (flag == FTW_DP) rmdir(path);
    else unlink(path);
    return 0;
}
}  // namespace

bool fs_size_of_path(const std::string& path, uint64_t& size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool fs_remove_tree(const std::string& path) {
    // FTW_PHYS unlinks links instead of following them, with up to 16 descriptors open. Success is
    // judged only by the path being gone afterwards.
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    struct stat st;
    return lstat(path.c_str(), &st) != 0;
}

bool fs_link(const std::string& existing, const std::string& name) {
    return link(existing.c_str(), name.c_str()) == 0;
}

int fs_open_read_nofollow(const std::string& path) {
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool fs_read_head(int fd, size_t max, std::string& out) {
    // A single pread from offset 0 may return fewer bytes than the file holds; the file offset
    // does not move.
    out.resize(max);
    ssize_t n;
    do n = pread(fd, out.data(), max, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(n));
    return true;
}

bool fs_read_regular_file(const std::string& path, size_t max, std::string& out) {
    out.clear();
    int fd;
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming
    // controlling.
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    // Only a regular file no larger than max is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t have = 0;
        while (ok && have < out.size()) {
            ssize_t n = pread(fd, out.data() + have, out.size() - have, static_cast<off_t>(have));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;  // at 0 the file shrank: what was read stands
            have += static_cast<size_t>(n);
        }
        out.resize(have);
    }
    close(fd);
    if (!ok) out.clear();
    return ok;
}

int fs_open_rw(const std::string& path, bool create, bool& read_only) {
    read_only = false;
    int fd;
    do fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    while (fd < 0 && errno == EINTR);
    // Only permission and read-only-filesystem refusals fall back to a read-only open. If that
    // also fails, errno is restored to the first error.
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
    int err = errno;
    fd = fs_open_read(path);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    read_only = true;
    return fd;
}

bool fs_list_names(const std::string& dir, std::string_view prefix, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (const struct dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        // Appends without clearing out. substr copes with names shorter than the prefix, and . and
        // .. are listed when they match.
        if (name.substr(0, prefix.size()) == prefix) out.emplace_back(name);
    }
    closedir(d);
    return true;
}

void fs_remove_flat_dir_now(const char* dir) {
    // unlinkat without AT_REMOVEDIR fails on subdirectories, so only entries at this level go. The
    // final rmdir fails if anything remains, and a link in place of the directory is not opened.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Records of getdents64: inode (8 bytes), offset (8), record length (2),
    // type (1), then the name with its zero byte. Removing entries while
    // reading may skip some, so passes repeat while they remove anything.
    constexpr size_t name_at = 19;
    alignas(8) char buf[4096];
    for (bool removed = true; removed;) {
        removed = false;
        // Each pass rewinds to the first entry.
        lseek(fd, 0, SEEK_SET);
        long n;
        while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
            for (long at = 0; at < n;) {
                unsigned short length;
                // memcpy reads the 16-bit record length at offset 16 without an unaligned access.
                std::memcpy(&length, buf + at + 16, sizeof length);
                const char* name = buf + at + name_at;
                bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                if (!dots && unlinkat(fd, name, 0) == 0) removed = true;
                at += length;
            }
        }
    }
    close(fd);
    rmdir(dir);
}
