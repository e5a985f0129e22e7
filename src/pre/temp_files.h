// Temporary files: unique names "ZUB.<pid>.<n><suffix>" in a private folder
// of this process inside the temporary directory, each created empty and
// exclusively, and removed at exit unless the caller keeps it. A terminating
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes the folder before it ends
// the process, unless -k keeps it.
#pragma once

#include <string>
#include <string_view>

// A new, empty file that only this process can have made; with remove_at_exit
// it goes when the process ends through exit. The name stays valid for the
// whole process.
std::string make_temp_file_name(std::string_view suffix, bool remove_at_exit);
// "." + the stem of path's base name (characters other than letters, digits,
// '-', '.' and '_' turned into '_') + ext.
std::string make_temp_suffix(std::string_view path, std::string_view ext);
// The exit handler: removes the registered files, then the private folder:
// with everything in it, or, under -k, only when nothing was kept.
void remove_temp_files();
// The private folder, empty before the first name was made.
const std::string& temp_directory();
