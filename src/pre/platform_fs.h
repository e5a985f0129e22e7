// File-system services of the platform layer: canonical names, file
// identity, whole-file reads, exclusive creation, durable writes and renames.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The file system's own form of an existing path (symbolic links resolved);
// false when the path does not exist or cannot be resolved.
bool fs_real_path(const std::string& path, std::string& out);

// Device and inode of a file: two handles name the same file when both match.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
bool fs_id_of_path(const std::string& path, FileId& id);  // follows symbolic links
// The time of the last change of an open file's inode, in nanoseconds.
bool fs_change_time_of_fd(int fd, int64_t& ns);
bool fs_id_of_fd(int fd, FileId& id);
bool fs_is_symlink(const std::string& path);
// True when the path is a real folder (not a link) of this process's user.
bool fs_is_own_dir(const std::string& path);
// True when something of that name exists, a dangling link included.
bool fs_exists_nofollow(const std::string& path);
// Creates the file empty unless it exists, never through a link, with system
// calls only, so that a signal handler may call it.
void fs_create_empty_now(const char* path);

// Creates a new file that did not exist (O_CREAT|O_EXCL|O_NOFOLLOW) with the
// given mode; -1 with errno set on failure.
int fs_create_exclusive(const std::string& path, mode_t mode);
// Opens an existing file for reading, -1 with errno set.
int fs_open_read(const std::string& path);
// The whole of an open file mapped for reading: a view of its bytes that
// later writes to the file show through. An empty file maps to an empty view.
struct FileMap {
    const char* data = nullptr;
    size_t size = 0;
};
bool fs_map_read(int fd, FileMap& map);  // false with errno set
void fs_unmap(FileMap& map);
// Writes all bytes at the current offset, retrying short writes; false with
// errno set.
bool fs_write_all(int fd, std::string_view bytes);
// Writes the pieces one after the other from offset on, retrying short
// writes; false with errno set. written tells how many bytes reached the file.
bool fs_write_at(int fd, off_t offset, const std::string_view* pieces, size_t count, size_t& written);
// Starts writing a range of the file back to the disk and does not wait.
void fs_start_writeback(int fd, off_t offset, off_t length);
// Puts the file's data, and what finding it needs, on the disk.
bool fs_datasync(int fd);
bool fs_truncate(int fd, off_t size);
// Closes a descriptor; false with errno set when the close reports an error.
bool fs_close(int fd);
bool fs_rename(const std::string& from, const std::string& to);
bool fs_unlink(const std::string& path);
bool fs_rmdir(const std::string& path);
// Makes a new private directory from a template ending in XXXXXX (mode 0700).
bool fs_make_private_dir(std::string& templ);
// The permission bits of an open file.
bool fs_mode_of_fd(int fd, mode_t& mode);
bool fs_chmod_fd(int fd, mode_t mode);
// The size of a file (links followed); false with errno set.
bool fs_size_of_path(const std::string& path, uint64_t& size);
// Removes a directory with everything below it, never following links.
bool fs_remove_tree(const std::string& path);
// A second name for an existing file; fails with EEXIST when the name is taken.
bool fs_link(const std::string& existing, const std::string& name);
// Opens without following a final symbolic link, for reading; -1 with errno set.
int fs_open_read_nofollow(const std::string& path);
// Reads at most max bytes from the start of an open file.
bool fs_read_head(int fd, size_t max, std::string& out);
// The whole of a regular file of at most max bytes (links followed); false
// for anything else (a pipe or a device is never waited for).
bool fs_read_regular_file(const std::string& path, size_t max, std::string& out);
// The names in a directory that begin with prefix; false with errno set when
// the directory cannot be read.
bool fs_list_names(const std::string& dir, std::string_view prefix, std::vector<std::string>& out);
// Removes the files in a directory and then the directory, with system calls
// only, so that a signal handler may call it.
void fs_remove_flat_dir_now(const char* dir);
// Opens a file for reading and writing, with create set creating it empty
// when it is missing; a file that may only be read is opened for reading.
// -1 with errno set.
int fs_open_rw(const std::string& path, bool create, bool& read_only);
