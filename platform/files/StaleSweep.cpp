#include "platform/files/StaleSweep.h"

#include "platform/files/AtomicOutputFile.h"
#include "platform/files/Files.h"
#include "platform/files/OwnerLock.h"
#include "platform/files/WorkingFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor however the scope ends.
struct Descriptor {
    int fd;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The names in an open folder, read before anything is removed from it.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes a temporary file whose owner no longer holds it. O_NONBLOCK: a
// pipe that happens to carry such a name must not stall the sweep.
bool removeAbandonedFile(int folder, const std::string& name) {
    const int fd =
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ownerlock::tryAcquire(fd) &&
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        removed = ::unlinkat(folder, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

bool removeAbandonedFolder(int folder, const fs::path& path) {
    const int fd =
        ::openat(folder, path.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool abandoned = ownerlock::tryAcquire(fd);
    if (abandoned)
        removeIfPresent(path);
    ::close(fd);
    return abandoned;
}

std::size_t sweepTemporaries(int folder) {
    std::size_t removed = 0;
    for (const std::string& name : namesIn(folder)) {
        if (AtomicOutputFile::isTemporaryName(name) && removeAbandonedFile(folder, name))
            ++removed;
    }
    return removed;
}

} // namespace

std::size_t sweepStale(const fs::path& folder) noexcept {
    try {
        const Descriptor parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int fd = parent.fd;
        if (fd < 0)
            return 0;
        std::size_t removed = 0;
        for (const std::string& name : namesIn(fd)) {
            if (WorkingFolder::isWorkingName(name)) {
                if (removeAbandonedFolder(fd, folder / name))
                    ++removed;
                continue;
            }
            if (AtomicOutputFile::isTemporaryName(name)) {
                if (removeAbandonedFile(fd, name))
                    ++removed;
                continue;
            }
            std::size_t inside = 0;
            {
                const Descriptor sub(
                    ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (sub.fd < 0)
                    continue;
                inside = sweepTemporaries(sub.fd);
            }
            if (inside > 0) {
                removed += inside;
                // Only empties if nothing else is in it: a fresh export folder
                // whose one file never got its name.
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            }
        }
        return removed;
    } catch (...) {
        // Out of memory for the names: the leftovers wait for the next sweep.
        return 0;
    }
}

} // namespace platform::files
