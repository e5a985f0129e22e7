// The final text: what the compile reads when PREPROC_FINAL is set. A second
// preprocessor run expands the instrumented file (the probes, the definition
// block, the run-time header) into preprocessed text, which the compiler then
// takes with its line markers silently and under the source's own name.
#pragma once

#include <string>
#include <string_view>

// Mends the second run's output in place: every line marker that names the
// instrumented file names the source instead, so that the compiler's main
// file is the source (its diagnostics, its debug information and the names
// it derives from the main file); the comments of the head (the part before
// the marker of the source's first line: the banner with its time, the
// run-time header's) are left out, so that the text is the same from one
// instrumentation of an unchanged source to the next, and so are its macro
// definitions (-g3 has the second run write them, the predefined ones a
// second time); the head's markers but the first mark their lines as a
// system header's, whose code draws no warning; and a "?" that follows a
// "?" in a marker's file name is escaped, so that no trigraph forms there.
// A file that cannot be read or written is a fatal message.
void mend_final_text(const std::string& path, const std::string& instrumented_file, const std::string& source);

// The mended text of `text` (the work of mend_final_text).
std::string mended_final_text(std::string_view text, const std::string& instrumented_file,
                              const std::string& source);
