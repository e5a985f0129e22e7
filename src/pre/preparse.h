// The parse driver: the entry of the instrumenter for one preprocessed file.
#pragma once

#include <string>

#include "preerror.h"
#include "name_table.h"

// The class or namespace whose body is being read (none at file scope): new
// name-table entries are made in it and names are looked up from it.
extern SymbolEntry* g_cur_scope;

// Reads the preprocessed file and writes it into the instrumented output.
// 21 on success; 22 when the file cannot be opened (message arguments set);
// 14 on an internal error.
MessageCode parse_preprocessed_file(const std::string& preprocessed_path, const std::string& source_name);
