// Temporary files: unique names "ZUB.<pid>.<n><suffix>" in a private folder
// of this process inside the temporary directory, each created empty and
// exclusively, and removed at exit unless the caller keeps it. A terminating
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes the folder before it ends
// the process, unless -k keeps it. The folder's name records the process
// ("zub-<scope>-<pid>-<start time>-XXXXXX"), so that a later process removes
// a folder whose process was killed without a chance to remove it (SIGKILL);
// a folder that -k keeps holds the hidden mark ".zub-kept" and stays.
#pragma once

#include <string>
#include <string_view>

#include "platform_lock.h"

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
// Removes the files registered so far and forgets them; the folder stays.
// For a process that handles one command after another (the fuzz harnesses).
void forget_temp_files();
// The private folder, empty before the first name was made.
const std::string& temp_directory();
// The start of the name of a folder that `owner` makes (mkdtemp's six
// characters follow); empty when /proc cannot tell the scope of process ids.
std::string temp_folder_stem(const ProcessIdentity& owner);
