#include "platform/files/WorkingFolder.h"

#include "platform/base/PlatformError.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"
#include "platform/files/OwnerLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// Creation gives up after this many rounds against sweeps or leftovers that
// keep reappearing, which only a file system misbehaving would cause.
constexpr int maximumAttempts = 8;

enum class Leftover { removed, owned };

// Removes an entry at a working folder's name unless a live process holds it.
// Anything but a folder (a file, a link) cannot be someone's working folder.
Leftover removeIfAbandoned(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        removeIfPresent(path);
        return Leftover::removed;
    }
    const bool abandoned = ownerlock::tryAcquire(fd);
    if (abandoned)
        removeIfPresent(path);
    ::close(fd);
    return abandoned ? Leftover::removed : Leftover::owned;
}

[[noreturn]] void failToCreate(const fs::path& path, int errorNumber) {
    throw PlatformError::fromErrno("Could not create the folder", path, errorNumber);
}

} // namespace

WorkingFolder::WorkingFolder(const fs::path& parent, std::string_view name)
    : path_(parent / (std::string(name) + std::string(suffix))) {
    for (int attempt = 1;; ++attempt) {
        if (::mkdir(path_.c_str(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST || attempt >= maximumAttempts)
                failToCreate(path_, error);
            if (removeIfAbandoned(path_) == Leftover::owned)
                failToCreate(path_, EBUSY);
            continue;
        }
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ >= 0 && ownerlock::acquire(fd_) && ownerlock::stillNamed(fd_, path_))
            return;
        // Swept away as a leftover before the lock was on it (or no lock to
        // be had at all): start over.
        const int error = errno;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (attempt >= maximumAttempts)
            failToCreate(path_, error != 0 ? error : EAGAIN);
    }
}

WorkingFolder::~WorkingFolder() {
    if (fd_ < 0)
        return;
    // Removed while still locked, so that no sweep races the removal.
    removeIfPresent(path_);
    release();
}

void WorkingFolder::release() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void WorkingFolder::moveIntoPlace(const fs::path& destination) {
    files::moveIntoPlace(path_, destination);
    path_ = destination;
    release();
}

bool WorkingFolder::isWorkingName(std::string_view fileName) {
    return fileName.size() > suffix.size() && fileName.ends_with(suffix);
}

void discardFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError::fromErrno("Could not remove", folder, errno);
    // Locked before the rename, so that the moment it carries a working name
    // it is already known to be in use.
    ownerlock::acquire(fd);
    const fs::path doomed =
        folder.parent_path() / (folder.filename().string() + ".removing-" + Uuid::random().text() +
                                std::string(WorkingFolder::suffix));
    if (::rename(folder.c_str(), doomed.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        throw PlatformError::fromErrno("Could not remove", folder, error);
    }
    removeIfPresent(doomed);
    ::close(fd);
}

} // namespace platform::files
