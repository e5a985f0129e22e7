// Child processes with posix_spawnp and waitpid, and the crash handler.
#include "platform_proc.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform_lock.h"

extern char** environ;

namespace {

ProcStatus wait_for(pid_t pid) {
    ProcStatus status;
    status.started = true;
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) {
            // The child is gone without a status we can read: count it as failed.
            status.exited = true;
            status.code = -1;
            return status;
        }
    }
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signaled = true;
        status.signal = WTERMSIG(raw);
    } else {
        status.exited = true;
        status.code = -1;
    }
    return status;
}

ProcStatus spawn_and_wait(const std::vector<std::string>& argv) {
    ProcStatus status;
    if (argv.empty() || argv[0].empty()) {
        status.error = argv.empty() ? EINVAL : ENOENT;
        return status;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::fflush(stdout);
    // An interrupt from the terminal reaches the child and this process
    // alike. While the child runs this process ignores SIGINT and SIGQUIT,
    // as system() does: it sees the child end by the signal and stops with
    // the step's message, removing its temporary files, instead of dying
    // with them on disk. The child gets the default action back for each
    // signal that was not ignored already.
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (old_int.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t mask;
    signals_mask_outside_hold(mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    if (rc != 0) {
        status.error = rc;
    } else {
        status = wait_for(pid);
    }
    posix_spawnattr_destroy(&attr);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    std::fflush(stderr);
    return status;
}

}  // namespace

ProcStatus proc_run(const std::vector<std::string>& argv) { return spawn_and_wait(argv); }

ProcStatus proc_run_shell(const std::string& script) { return spawn_and_wait({"/bin/sh", "-c", script}); }

std::string sh_single_quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

void proc_failure_texts(const ProcStatus& status, std::string& text1, std::string& text2) {
    char buf[32];
    if (!status.started) {
        text1 = ": ";
        text2 = std::strerror(status.error);
    } else if (status.signaled) {
        text1 = ": ";
        const char* name = strsignal(status.signal);
        std::snprintf(buf, sizeof buf, "%d", status.signal);
        text2 = std::string("killed by signal ") + buf + " (" + (name ? name : "unknown") + ")";
    } else {
        std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(status.code));
        text1 = std::string(": 0x") + buf;
        text2.clear();
    }
}

// ---- crash handler ----------------------------------------------------------

namespace {

void (*g_crash_cleanup)() = nullptr;

void crash_handler(int sig) {
    // Only async-signal-safe calls: the text is formed by hand and written
    // with write(2).
    char text[] = "ZUB: application failure (0x00000000)\n";
    const char digits[] = "0123456789abcdef";
    unsigned value = static_cast<unsigned>(sig);
    char* last = std::strchr(text, ')') - 1;
    for (int i = 0; i < 8; ++i, value >>= 4) last[-i] = digits[value & 0xF];
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    if (g_crash_cleanup) g_crash_cleanup();
    // The handler was installed with SA_RESETHAND: raising the signal again
    // ends the process by it, with the default action.
    raise(sig);
}

}  // namespace

void set_crash_cleanup(void (*cleanup)()) { g_crash_cleanup = cleanup; }

void install_crash_handler() {
    static char* alt_stack = nullptr;
    if (!alt_stack) {
        size_t size = SIGSTKSZ < 65536 ? 65536 : SIGSTKSZ;
        alt_stack = new char[size];
        stack_t ss{};
        ss.ss_sp = alt_stack;
        ss.ss_size = size;
        ss.ss_flags = 0;
        sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_handler = crash_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
}
