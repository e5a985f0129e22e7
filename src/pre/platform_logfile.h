// Private folders and files in shared places such as /tmp: nobody else can
// plant a file or a link where the tool writes.
#pragma once

#include <cstdio>
#include <string>

// Creates the folder with mode 0700 unless it exists. True when the path is
// then a real folder (not a link) of this user that nobody else may write to.
bool platform_make_private_dir(const std::string& path);

// Creates a new file with mode 0600 for writing; null (errno set) when the
// name exists already, as a file or as a link.
FILE* platform_create_new_file(const std::string& path);

// Opens an existing file for reading and appending, never through a link;
// null (errno set) when that fails.
FILE* platform_open_append(const std::string& path);
