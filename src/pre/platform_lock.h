// Locking services of the platform layer: whole-file locks, the liveness of a
// process, sleeping, and the signal mask of the critical section.
#pragma once

#include <signal.h>

#include <cstdint>

// Waits for the exclusive lock of an open file (a signal that ends the
// process still ends it); false with errno set.
bool lock_wait_exclusive(int fd);
// Takes the exclusive lock if nobody holds it: 0 taken, 1 held by another,
// -1 the file system cannot tell (errno set).
int lock_try_exclusive(int fd);
// True when no process of that id exists; ids of 0 or less are never alive.
bool process_is_gone(long pid);
void sleep_ms(uint32_t ms);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back until the section ends;
// SIGPIPE and SIGXFSZ are ignored so that writes report their errors.
struct CriticalSignals {
    sigset_t old_mask;
    struct sigaction old_pipe;
    struct sigaction old_xfsz;
    bool active = false;
};
void signals_enter_critical(CriticalSignals& saved);
void signals_leave_critical(CriticalSignals& saved);

// Runs cleanup when SIGINT, SIGTERM, SIGHUP or SIGQUIT is about to end the
// process, which the signal then ends as before; cleanup may only make
// async-signal-safe calls. A signal that the process ignores stays ignored.
void signals_cleanup_on_termination(void (*cleanup)());
