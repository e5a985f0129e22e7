// The fuzz harnesses' scratch folders: "zubfuzz-<harness>-<n>" under a
// shared base (/dev/shm). A folder lives as long as its harness holds the
// lock of its file "live": the kernel lets go of the lock when the process
// ends, however it ends, and every process that sees the folder sees the
// same lock, whatever pid namespace it runs in (a process id says nothing
// about a harness of another namespace).
#pragma once

#include <string>

namespace fuzz {

// Makes the harness's folder under base with its file "live", locked for
// the rest of the process's life, and the empty folder "work", the harness's own to
// fill and empty; false with errno set when it cannot.
bool make_live_folder(const std::string& base, const std::string& harness, std::string& folder);

// Removes the folders under base whose "live" lock nobody holds: those of
// harnesses that ended without their exit handlers (one that found
// something). A folder without that file is left alone.
void remove_ended_folders(const std::string& base);

}  // namespace fuzz
