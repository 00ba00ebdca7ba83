#pragma once
#include <string>

// A named, per-user lock that stays held until the process ends: an exclusive
// flock on a file named after the lock in $XDG_RUNTIME_DIR (else a per-user
// folder under /tmp). The kernel drops the lock when the process dies, however
// it dies, so a crashed instance never keeps the next one out.
namespace SingleInstanceLock {

// Returns the open descriptor that holds the lock, or -1 when the lock is held
// by another process or cannot be taken at all.
int Acquire(const std::string& name);
// The lock file's path for a name (for diagnostics and tests).
std::string PathFor(const std::string& name);
void Release(int fd);

}  // namespace SingleInstanceLock
