#pragma once

// The ownership mark shared by working folders, atomic output files and the
// sweep that clears what their owners left behind: an exclusive flock held
// on the entry itself for as long as its owner works on it. flock locks
// belong to the open file description, so a second open in the same process
// is refused like any other process, and the kernel drops the lock when the
// owner's process ends.

#include <cerrno>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform::files::ownerlock {

// Waits for the lock; a sweeper holds it only for the moment of its check.
inline bool acquire(int fd) noexcept {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Takes the lock only when nobody holds it: the owner is gone.
inline bool tryAcquire(int fd) noexcept {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// True when `path` (a final symbolic link not followed) still names the file
// open as `fd`. A creator checks this after locking: between creating the
// entry and locking it, a sweep may have taken it for a leftover and removed
// it, and the creator then starts over.
inline bool stillNamed(int fd, const std::filesystem::path& path) noexcept {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace platform::files::ownerlock
