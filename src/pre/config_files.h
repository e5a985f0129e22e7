// Configuration files: the search for zub.ini files in their four places,
// the reading of each file line by line into the parameter store, and the
// report of the search that -V prints.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "preerror.h"

// Receives one line of the search report; none: nothing is reported.
using CfgReportCallback = void (*)(const char* line);
void cfg_set_report_callback(CfgReportCallback callback);

// Creates the store and loads every configuration file in search order:
// $ZUBHOME/zub.ini, the ';'-separated list in ZUBINIT, ./zub.ini, and the
// -c list (null when -c was not given). With `version` the search is reported
// on standard error. Every failure is a fatal message (1, 5, 22, 23 or 24).
void cfg_load(const std::string* config_file_list, bool version);

// The four search steps with their report lines. Returns 21 or the message
// code of the failure (its details in param_error_details()); `loaded` is the
// number of files loaded.
MessageCode cfg_find_files(const std::string* config_file_list, int& loaded);

// Loads the files of a ';'-separated list (empty entries skipped), reporting
// each; stops at the first that fails: 22 when it cannot be opened.
MessageCode cfg_load_file_list(std::string_view list, int& loaded);
// The names of a ';'-separated list of files, empty entries left out.
std::vector<std::string> cfg_split_file_list(std::string_view list);

// Opens, parses and closes one file: 21, 22 (cannot be opened), 5 (cannot be
// closed), 24 (cannot be read) or 1 (bad line).
MessageCode cfg_load_file(const std::string& name);

// Applies every logical line of an open file to the store, starting in the
// default section. `name` goes into the details of a failure; a file that
// gives more than k_max_input_file bytes (files.h) is MSG_CANNOT_READ.
MessageCode cfg_parse_file(FILE* file, const std::string& name);

// The next logical line: blank and comment lines skipped, leading blanks
// dropped, lines ending in a backslash joined with the next one, CR LF read
// as a line end. False at the end of the file with nothing read, and past
// k_max_input_file bytes. Counts the
// physical lines in param_error_details().line.
bool cfg_read_logical_line(FILE* file, std::string& line);

// Replaces each $(NAME) by the value of the environment variable NAME
// (nothing when unset); a value is never expanded again.
std::string cfg_expand_variables(std::string_view line);

// The report helpers: one line made of up to three texts, or formatted.
void cfg_report_search_line(std::string_view a, std::string_view b = {}, std::string_view c = {});
void cfg_report_search_linef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Joins path parts with '/', adding none after a part that ends in one.
std::string cfg_join_path(std::initializer_list<std::string_view> parts);
// A copy with every double quote removed.
std::string cfg_copy_without_quotes(std::string_view text);
bool cfg_ends_with(std::string_view text, std::string_view tail);
