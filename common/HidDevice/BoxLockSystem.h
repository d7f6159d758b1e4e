#pragma once
// What the box lock asks of the system it runs on, for the parts of CBoxLock that are
// the same everywhere (BoxLock.cpp): each system's file (BoxLock.cpp for POSIX,
// BoxLockWindows.cpp) defines these.

#include <string>

namespace velmora::box_lock_system {

/// True while the process with this id runs (also when this user may not look at it).
[[nodiscard]] bool ProcessLives(int pid);
/// Why the last lock attempt failed for a reason other than another holder.
[[nodiscard]] std::string LastLockError();
/// Closes a lock file's descriptor.
void CloseLockFile(int fd);

}  // namespace velmora::box_lock_system
