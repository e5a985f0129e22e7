// Tracked files and text files. Streams opened here are closed by the fatal
// stop before the process ends.
#pragma once

#include <cstdio>
#include <string>

// Opens with an fopen mode; the stream is tracked until close_tracked_file.
// Null when the open fails (nothing is reported).
FILE* open_tracked_file(const std::string& name, const char* mode);
int close_tracked_file(FILE* stream);
// Closes every tracked stream in the order it was opened (the fatal stop).
void close_all_tracked_files();
// The number of tracked streams that are open.
size_t tracked_file_count();

// The most that is read of an option, answer or configuration file: far
// above any real one, and a bound on what an endless input (a device, a pipe
// that never ends) makes zub read.
constexpr size_t k_max_input_file = size_t{64} << 20;

// The whole file as one text: a UTF-8 or UTF-16LE byte-order mark is taken
// off, CR LF becomes LF and lines that begin with '#' are dropped. Every
// failure is a fatal message (22, 24 or 5); a file of more than
// k_max_input_file bytes is message 24.
std::string read_text_file(const std::string& name);
// Creates or truncates the file and writes the text; failures are fatal (9, 34, 5).
void write_text_file(const std::string& text, const std::string& name);
// True when the file can be opened for reading and is not a directory.
bool file_exists(const std::string& name);

// The system's text for an error number; a real reason even when it is 0.
std::string error_text(int err);
