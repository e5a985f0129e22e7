// Locking services of the platform layer.
#include "platform_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>

// Only EINTR restarts the wait, so a handled signal does not end it; any other error returns false
// with the errno of flock.
bool lock_wait_exclusive(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void lock_unlock(int fd) { flock(fd, LOCK_UN); }

// EWOULDBLOCK, which means another open file holds the lock, gives 1, and EINTR retries. Every
// other error gives -1, so a caller can tell "busy" apart from "cannot lock".
int lock_try_exclusive(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EWOULDBLOCK) return 1;
        if (errno != EINTR) return -1;
    }
}

bool process_is_gone(long pid) {
    // A pid that changes when narrowed to pid_t counts as gone. Ids of 0 or less never reach kill,
    // which would otherwise address a process group or every process.
    if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return true;
    // Signal 0 only checks for the process. Only ESRCH counts as gone; EPERM means it exists under
    // another user.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace {

// The whole of a small file under /proc; false with errno set.
bool read_proc_file(const char* path, std::string& out) {
    int fd;
    // O_CLOEXEC keeps the descriptor out of spawned children.
    do fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n;
    out.clear();
    // Reads until read returns 0 and never relies on the file's reported size.
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is kept across close so the caller sees the read's error.
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// The state letter and the start time of /proc/<pid>/stat. The command name
// in parentheses may hold blanks and parentheses: the fields follow the last ')'.
enum StatRead { STAT_READ, STAT_NO_PROCESS, STAT_UNREADABLE };
StatRead read_process_stat(long pid, char& state, uint64_t& start) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::string text;
    // ENOENT or ESRCH means the process is gone. Any other failure, such as EACCES, leaves it
    // unknown.
    if (!read_proc_file(path, text)) return errno == ENOENT || errno == ESRCH ? STAT_NO_PROCESS : STAT_UNREADABLE;
    size_t close_paren = text.rfind(')');
    // A blank and the state letter must follow the last ')'. In "12 (a) b) S 1 …" pos lands on
    // 'S'.
    if (close_paren == std::string::npos || close_paren + 2 >= text.size()) return STAT_UNREADABLE;
    size_t pos = close_paren + 2;
    state = text[pos];
    // The state is the third field, the start time the twenty-second.
    for (int field = 3; field < 22; ++field) {
        // Each pass skips one blank: starting at field 3, nineteen passes reach field 22.
        pos = text.find(' ', pos);
        if (pos == std::string::npos) return STAT_UNREADABLE;
        ++pos;
    }
    uint64_t value = 0;
    size_t digits = 0;
    // At most 19 digits are read, so value stays below 10^19 and cannot overflow uint64_t.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 19; ++pos, ++digits)
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    if (digits == 0) return STAT_UNREADABLE;
    start = value;
    return STAT_READ;
}

}  // namespace

bool process_identity_of_self(ProcessIdentity& self) {
    char state;
    self.pid = static_cast<long>(getpid());
    // Only the start time is kept with the pid; the state letter is dropped.
    return read_process_stat(self.pid, state, self.start) == STAT_READ;
}

ProcessLife process_life(const ProcessIdentity& process) {
    if (process.pid <= 0 || static_cast<long>(static_cast<pid_t>(process.pid)) != process.pid) return PROCESS_ENDED;
    char state = 0;
    uint64_t start = 0;
    switch (read_process_stat(process.pid, state, start)) {
    case STAT_NO_PROCESS: return PROCESS_ENDED;
    case STAT_UNREADABLE: return PROCESS_UNKNOWN;
    case STAT_READ: break;
    }
    // Another start time means the id was reused. 'Z' and 'X' mark a process that has ended but
    // still has an entry.
    if (start != process.start || state == 'Z' || state == 'X') return PROCESS_ENDED;
    return PROCESS_LIVES;
}

std::string process_id_scope() {
    std::string boot;
    if (!read_proc_file("/proc/sys/kernel/random/boot_id", boot) || boot.empty()) return std::string();
    char ns[128];
    // The link text is not NUL-terminated; only its n bytes are hashed, and at most 128 of them.
    ssize_t n = readlink("/proc/self/ns/pid", ns, sizeof ns);
    if (n <= 0) return std::string();
    // FNV-1a over both: sixteen hexadecimal digits stand for them in names.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto feed = [&](const char* p, size_t size) {
        for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    };
    feed(boot.data(), boot.size());
    feed(ns, static_cast<size_t>(n));
    char text[17];
    // Seventeen bytes hold sixteen zero-padded digits and the NUL.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void sleep_ms(uint32_t ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    // For 2500 ms this gives 2 s and 500000000 ns, which keeps tv_nsec below one second.
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&t, nullptr);  // a handled signal only shortens one poll step
}

namespace {

// One list drives the blocked set, the hold, the pending check and the termination handlers.
constexpr int k_terminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t terminating_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : k_terminating) sigaddset(&set, sig);
    return set;
}

struct HeldSignals {
    bool active = false;
    sigset_t old_mask;
};
// Process-wide state of the longer hold: whether it is on and the mask to restore at release.
HeldSignals g_held;

}  // namespace

void signals_enter_critical(CriticalSignals& saved) {
    // A second enter does nothing, so the saved mask and actions stay those from before the
    // section.
    if (saved.active) return;
    sigset_t block = terminating_set();
    sigprocmask(SIG_BLOCK, &block, &saved.old_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored, a write to a closed pipe or past the file-size limit fails with EPIPE or EFBIG
    // instead of ending the process.
    sigaction(SIGPIPE, &ignore, &saved.old_pipe);
    sigaction(SIGXFSZ, &ignore, &saved.old_xfsz);
    saved.active = true;
}

void signals_leave_critical(CriticalSignals& saved) {
    if (!saved.active) return;
    saved.active = false;
    sigaction(SIGPIPE, &saved.old_pipe, nullptr);
    sigaction(SIGXFSZ, &saved.old_xfsz, nullptr);
    // Held-back signals act now, unless a longer hold keeps them.
    sigset_t mask = saved.old_mask;
    if (g_held.active)
        for (int sig : k_terminating) sigaddset(&mask, sig);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

void signals_hold_terminating(const CriticalSignals& section) {
    if (g_held.active) return;
    sigset_t block = terminating_set();
    sigprocmask(SIG_BLOCK, &block, &g_held.old_mask);
    // Inside a section the mask just saved already blocks the four signals. The section's earlier
    // mask is taken instead, so release restores the state from before both.
    if (section.active) g_held.old_mask = section.old_mask;
    g_held.active = true;
}

bool signals_terminating_pending() {
    sigset_t pending;
    // A failed sigpending reads as nothing pending.
    if (sigpending(&pending) != 0) return false;
    for (int sig : k_terminating)
        if (sigismember(&pending, sig) == 1) return true;
    return false;
}

void signals_release_terminating() {
    if (!g_held.active) return;
    g_held.active = false;
    sigprocmask(SIG_SETMASK, &g_held.old_mask, nullptr);  // a held signal acts now
}

void signals_mask_outside_hold(sigset_t& mask) {
    // During a hold the current mask blocks the four signals, so the child gets the saved one;
    // otherwise the null set only reads the mask.
    if (g_held.active) {
        mask = g_held.old_mask;
    } else {
        sigprocmask(SIG_SETMASK, nullptr, &mask);
    }
}

namespace {
void (*g_termination_cleanup)() = nullptr;

void termination_handler(int sig) {
    int saved = errno;
    if (g_termination_cleanup) g_termination_cleanup();
    errno = saved;
    // Installed with SA_RESETHAND: the signal, raised again, acts with its
    // default action once the handler has returned.
    raise(sig);
}

}  // namespace

void signals_cleanup_on_termination(void (*cleanup)()) {
    // The cleanup is set before any handler is installed, so a handler that runs always finds it.
    g_termination_cleanup = cleanup;
    struct sigaction sa {};
    sa.sa_handler = termination_handler;
    sigemptyset(&sa.sa_mask);
    // All four stay blocked while the handler runs, so a second signal cannot start cleanup again
    // part-way.
    for (int sig : k_terminating) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : k_terminating) {
        struct sigaction old {};
        // Only signals at their default action get the handler. Ignored signals and installed
        // handlers, SA_SIGINFO ones included, are left alone.
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            sigaction(sig, &sa, nullptr);
    }
}
