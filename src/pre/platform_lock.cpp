// Locking services of the platform layer.
#include "platform_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

bool lock_wait_exclusive(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int lock_try_exclusive(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EWOULDBLOCK) return 1;
        if (errno != EINTR) return -1;
    }
}

bool process_is_gone(long pid) {
    if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return true;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void sleep_ms(uint32_t ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&t, nullptr);  // a handled signal only shortens one poll step
}

void signals_enter_critical(CriticalSignals& saved) {
    if (saved.active) return;
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &saved.old_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved.old_pipe);
    sigaction(SIGXFSZ, &ignore, &saved.old_xfsz);
    saved.active = true;
}

void signals_leave_critical(CriticalSignals& saved) {
    if (!saved.active) return;
    saved.active = false;
    sigaction(SIGPIPE, &saved.old_pipe, nullptr);
    sigaction(SIGXFSZ, &saved.old_xfsz, nullptr);
    sigprocmask(SIG_SETMASK, &saved.old_mask, nullptr);  // held-back signals act now
}

namespace {

constexpr int k_terminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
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
    g_termination_cleanup = cleanup;
    struct sigaction sa {};
    sa.sa_handler = termination_handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : k_terminating) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : k_terminating) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            sigaction(sig, &sa, nullptr);
    }
}
