// The merge of a source file's fragment into the shared symbol file, under a
// lock chosen by ZUB_LOCK_MAX_WAIT: the operating system's lock on the symbol
// file (unset or empty), a lock file beside it (N >= 1 seconds per holder), or
// none (0 or less). A merge that adds a record to a sound file writes the
// record where the end line stood; any other change writes the whole new file
// beside it and renames it over the old one (docs/merge.md tells what a
// crash at each point leaves).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbol_scan.h"

// The checksum of a record: the first two characters of its header line,
// then every following line without its newline, through the trailer.
uint32_t symfile_compute_checksum(std::string_view fragment);

enum LockMode { LOCK_OS, LOCK_FILE, LOCK_NONE };
struct LockChoice {
    LockMode mode = LOCK_OS;
    uint64_t seconds = 0;  // LOCK_FILE: the wait per holder
};
// Reads a ZUB_LOCK_MAX_WAIT value (null: unset) as strtol with base 0;
// false when it is not a number or has characters after it.
bool parse_lock_max_wait(const char* value, LockChoice& choice);

// Writes the trailer with the line count, merges the fragment and settles the
// record's time stamp, checksum and modification count. Every failure is a
// fatal message. A record that the merge added or changed is taken back by
// the fatal stop (symfile_take_back_record) until symfile_keep_record says
// that the source's compile begins: a failure in between (the instrumented
// file cannot be written, a hook fails) leaves no record of a compile that
// never ran.
void symfile_merge_fragment(const std::string& source_id, uint32_t lines);
// The compile of the merged source begins: its record stays, whatever follows.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held from the merge until here; one
// that arrived meanwhile takes the record back and then ends the process.
void symfile_keep_record();
// The fatal stop's first step after a merge and before the compile: under the
// lock, the record that the merge replaced goes back in place of its own, or
// its own goes where it added one; what other merges wrote since stays. A
// failure here is a fatal message too.
void symfile_take_back_record();

// The lock file: 0 when this process now holds it (the fatal stop then
// releases it), -1 with errno set.
int lockfile_acquire(const std::string& name, uint64_t seconds);
// Removes the lock file that this process holds: 0, or -1 with errno set.
int lockfile_release(const std::string& name);
// Removes the held lock file; a failure is message 18 with the action, reported once.
void symfile_remove_lock(unsigned action);
// The fatal stop's first step: closes the symbol file, drops an unfinished
// new file and then removes a held lock file.
void symfile_release_lock_on_exit();

// What the last merge read and wrote, and how long it held the lock.
struct MergeStats {
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
    uint64_t ns_locked = 0;      // from taking the lock to letting it go
    uint64_t ns_cpu_locked = 0;  // the processor time of this process in that span
    uint64_t ns_scan = 0;        // reading and checking the symbol file, finding and comparing the record
    uint64_t ns_write = 0;       // writing (and renaming a new file), without the flush
    uint64_t ns_flush = 0;       // the flush alone
    bool flushed_unlocked = false;  // the flush came after the lock was let go
};
const MergeStats& symfile_last_merge_stats();
