// The source files of the command: one record for every source file to
// instrument, in the order of the command's arguments. The build driver fills
// the list; the symbol file's source cursor walks it.
#pragma once

#include <string>
#include <vector>

#include "pretoken.h"

struct SourceFileRecord {
    std::string source;    // the argument as typed
    std::string object;    // the object file the instrumented compile must produce
    std::string compiler;  // the command word as typed
    Language language = LANG_CXX;
    std::vector<std::string> preproc_options;  // the words that replace %FLAGS% in the preprocessor template
    std::vector<std::string> compile_options;  // the words between the compiler and the instrumented file
};

inline std::vector<SourceFileRecord> g_source_records;
