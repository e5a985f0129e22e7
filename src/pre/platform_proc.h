// Child processes and the crash handler. A command is always an argument
// vector: the words reach the program byte for byte, with no shell between,
// unless a caller runs a shell script on purpose (proc_run_shell).
#pragma once

#include <string>
#include <vector>

// How a child ended.
struct ProcStatus {
    bool started = false;  // false: the program could not be started (error holds errno)
    int error = 0;
    bool exited = false;   // ended through exit with `code`
    int code = 0;
    bool signaled = false;  // killed by signal `signal`
    int signal = 0;
};

inline bool proc_succeeded(const ProcStatus& s) { return s.started && s.exited && s.code == 0; }

// Starts argv[0] (found along PATH) with argv and this process's environment,
// and waits for it, ignoring SIGINT and SIGQUIT meanwhile (the child ends by
// them). Standard output is flushed before the start and standard error after
// the end. An empty argv cannot be started (EINVAL).
ProcStatus proc_run(const std::vector<std::string>& argv);

// Runs one script with /bin/sh -c.
ProcStatus proc_run_shell(const std::string& script);

// A word in single quotes for /bin/sh: every ' becomes '\''.
std::string sh_single_quote(const std::string& word);

// The two texts that follow a failure message ("...failed%s%s"): ": 0x1A" and
// "" for an exit status, ": " and the system's text for a program that could
// not start, ": " and the signal's description for a child killed by a signal.
void proc_failure_texts(const ProcStatus& status, std::string& text1, std::string& text2);

// Installs the handler that writes "ZUB: application failure (0x%08x)\n" with
// the signal number when the process crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT), on an alternate stack, and lets the signal end the process.
void install_crash_handler();
// What the crash handler does before the report; it must be async-signal-safe.
void set_crash_cleanup(void (*cleanup)());
