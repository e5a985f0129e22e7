// Paths: absolute and canonical forms, comparison, names taken apart, and the
// exclusion patterns of EXCLUDE, NO_EXCLUDE and NO_INCLUDE.
//
// The rules are written once over a path style. The POSIX style is the
// product's: only '/' separates, no drives, only "." and ".." are special and
// names compare byte for byte. The Windows style ('\' and '/' separators,
// drive letters, letter case ignored, runs of three or more dots climbing)
// serves the tests of the rules themselves.
#pragma once

#include <string>
#include <string_view>

struct PathStyle {
    bool windows = false;
    // The current directory (drive 0) or, in the Windows style, the current
    // directory of drive 1 (A) to 26 (Z); false with errno set on failure.
    bool (*current_dir)(int drive, std::string& dir) = nullptr;
    // The file system's form of an absolute path; false when there is none,
    // and the absolute form then stands.
    bool (*long_form)(const std::string& absolute, std::string& out) = nullptr;
};

const PathStyle& posix_path_style();
// Switches the style; forgets the directory caches and the path cache.
void path_set_style(const PathStyle& style);
bool path_is_windows_style();
bool path_is_separator(char c);

// Names that preprocessors write in line markers for text that is no file
// ("<built-in>", "<command-line>", "<command line>"): they are their own
// absolute and canonical forms and never reach the file system.
bool is_pseudo_file(std::string_view name);

// The absolute form by text rules alone, into a reused buffer.
void make_absolute_path(std::string& buffer, std::string_view path);
std::string get_absolute_path(std::string_view path);
// The absolute form without a leading drive letter and ':' before a separator.
std::string get_absolute_path_without_drive(std::string_view path);
// The canonical form: the file system's form of the absolute path, or the
// absolute form when the file does not exist. Cached in the path cache.
void get_canonical_path(std::string& out, const std::string& path);
bool is_same_file_path(const std::string& a, const std::string& b);

// 0 when equal for the file system of the style; else the sign of the
// difference of the first differing characters (upper-cased in the Windows
// style).
int path_compare(std::string_view a, std::string_view b);
bool path_equal(std::string_view a, std::string_view b);

// Views into path.
std::string_view find_base_name(std::string_view path);
std::string_view find_extension(std::string_view path);  // with its '.', or empty
std::string copy_base_name_without_extension(std::string_view path);
std::string copy_directory_part(std::string_view path);
// name ends in '.' and ext (given without its dot), with at least one
// character before the dot.
bool has_extension(std::string_view name, std::string_view ext);

bool match_path_pattern(std::string_view file, std::string_view pattern);
// EXCLUDE and not NO_EXCLUDE, or NO_INCLUDE. A pattern holding '?' is
// message 0 and the fatal stop.
bool is_file_excluded(std::string_view file);

// The name of the source file being processed, for "%INCLUDES%"; the symbol
// file's source cursor fills it in.
struct PathHooks {
    const std::string* (*current_source)() = nullptr;
};
PathHooks& path_hooks();
