// Locking services of the platform layer: whole-file locks, the liveness of a
// process, sleeping, and the signal mask of the critical section.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

// Waits for the exclusive lock of an open file (a signal that ends the
// process still ends it); false with errno set.
bool lock_wait_exclusive(int fd);
// Takes the exclusive lock if nobody holds it: 0 taken, 1 held by another,
// -1 the file system cannot tell (errno set).
int lock_try_exclusive(int fd);
// Lets go of the lock of an open file before the file is closed.
void lock_unlock(int fd);
// True when no process of that id exists; ids of 0 or less are never alive.
bool process_is_gone(long pid);

// One process for as long as it lives: its id and its start time (clock ticks
// after boot). The id alone may be given to a new process once it has ended.
struct ProcessIdentity {
    long pid = 0;
    uint64_t start = 0;
};
// This process's identity; false when /proc cannot tell it.
bool process_identity_of_self(ProcessIdentity& self);
enum ProcessLife { PROCESS_LIVES, PROCESS_ENDED, PROCESS_UNKNOWN };
// Whether that process still runs: ENDED when no process has the id, when the
// one that has it started at another time, or when it has ended and waits for
// its parent to reap it; UNKNOWN when /proc cannot tell.
ProcessLife process_life(const ProcessIdentity& process);
// A short text that is the same for every process of this boot of this
// machine that sees the same process ids (one pid namespace); empty when
// /proc cannot tell. Process identities compare only under the same scope.
std::string process_id_scope();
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

// SIGINT, SIGTERM, SIGHUP and SIGQUIT held back over a longer stretch (from
// a merge until the compile begins): signals_hold_terminating blocks them
// (called inside a critical section, it keeps them blocked past its end),
// signals_terminating_pending tells whether one arrived meanwhile, and
// signals_release_terminating lets it act. Children started while they are
// held get the signal mask from before the hold (signals_mask_outside_hold).
void signals_hold_terminating(const CriticalSignals& section);
bool signals_terminating_pending();
void signals_release_terminating();
// The mask to give a child: the current one, or the one before the hold.
void signals_mask_outside_hold(sigset_t& mask);

// Runs cleanup when SIGINT, SIGTERM, SIGHUP or SIGQUIT is about to end the
// process, which the signal then ends as before; cleanup may only make
// async-signal-safe calls. A signal that the process ignores stays ignored.
void signals_cleanup_on_termination(void (*cleanup)());
