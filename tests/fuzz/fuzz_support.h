// What the fuzz harnesses share: the fatal stop turned into a return, a
// private scratch folder, and the report of a broken property.
//
// zub ends through exit(1) on every fatal message. A harness runs the code
// under test inside fuzz::run_stoppable, which gets control back instead
// (the fatal stop still lets go of the lock and closes the tracked files
// first), so that a refused input is an ordinary outcome, not a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fuzz {

// Called once from LLVMFuzzerInitialize: adds the flags every harness runs
// with unless the command line sets them (the tool's messages on standard
// error are dropped; libFuzzer's own and the sanitizers' reports stay), makes
// the scratch folder and prepares the fatal stop. Leaks are not looked for: a
// fatal stop leaves what its frames held.
void initialize(int* argc, char*** argv);

// Runs body; true when it returned, false when a fatal stop ended it.
bool run_stoppable(const std::function<void()>& body);

// The harness's own scratch folder (removed at exit; see fuzz_scratch.h).
const std::string& scratch();
std::string scratch_file(std::string_view name);

// Writes and reads whole files; a failure is the harness's, and aborts.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The text of the shipped configuration, etc/zub.ini.
const std::string& shipped_config();
// Reads a configuration text into the store as a configuration file: 21 or
// the message of its first bad line.
unsigned load_config(const std::string& text, const char* name);

// A property of the code under test does not hold: prints what and the input
// (escaped) on standard output and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what, std::string_view input = {});

// Bytes made printable: \n, \t, \\ and \xHH for the rest.
std::string escaped(std::string_view bytes);

}  // namespace fuzz
