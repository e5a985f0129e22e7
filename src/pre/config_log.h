// The configuration log of -dump-config: one new file per run in the folder
// "zublog" of the temporary directory, a writer that wraps lines at 75
// columns, the head of the log and the line that shows one parameter.
#pragma once

#include <string>

// Opens the log; true when it is open afterwards. The first opening in the
// process creates <tmp>/zublog (mode 0700) and a new file
// <prefix>log_YYYYMMDD_HHMMSS_PPPPP.txt in it (mode 0600, never an existing
// file or a link); a later one appends to the same file. <tmp> is the first
// set of TEMP, TMP and TMPDIR, else /tmp.
bool log_open(const char* prefix);
void log_close();
bool log_is_open();
const std::string& log_get_file_name();
// The date of the first opening, as asctime writes it (with its line end).
const std::string& log_get_date();

// Writers; all of them do nothing while the log is closed. A line longer
// than 75 characters is broken at the 75th.
void log_put_char(char c);
void log_write(const char* text);  // null writes "(null)"
void log_write(const std::string& text);
void log_newline();
void log_write_line(const char* text);
void log_write_line(const std::string& text);

// The head of the log: title, date, current directory, the default
// configuration files that exist, and the global parameters.
void cfg_dump_header();
// "- NAME=value[,value]..." for one parameter as the queries see it.
void cfg_dump_param(int index);
