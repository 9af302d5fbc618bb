/*
 * Wraps a POSIX descriptor so that failures in opening, reading, writing, syncing, closing or
 * sizing a file surface as PlatformError with the stored path. The value of fd_ tells the state:
 * -1 means closed or moved from, and reading, writing, syncing or sizing then reports EBADF
 * without a system call, while close() simply returns. Writing runs through detail::writeFully,
 * which returns an errno value that File::write turns into the exception.
 */
#include "platform/files/File.h"

#include "platform/files/WriteFully.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::files {

namespace {

int openFlags(File::Mode mode) {
    switch (mode) {
    case File::Mode::read:
        return O_RDONLY;
    case File::Mode::createNew:
        // O_EXCL makes the check for an existing entry and the creation one step, so two creators
        // cannot both succeed.
        return O_WRONLY | O_CREAT | O_EXCL;
    case File::Mode::truncateWrite:
        return O_WRONLY | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

} // namespace

namespace detail {

// Returns 0 or an errno value. With an offset, pwrite leaves the descriptor's own position alone:
// if 3 of 10 bytes go out at offset 4, the next round writes the other 7 at offset 7.
int writeFully(int fd, ByteView bytes, std::optional<std::uint64_t> offset) noexcept {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = offset ? ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                            static_cast<off_t>(*offset + done))
                                 : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no errno: without this exit the loop could spin for ever.
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace detail

File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
    do {
        fd_ = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw PlatformError::fromErrno("Could not open", path_, errno);
}

File::~File() {
    if (fd_ >= 0)
        ::close(fd_);
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
    if (fd_ < 0)
        throw PlatformError::fromErrno("Could not read", path_, EBADF);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno("Could not read", path_, errno);
        }
        // Only the end of the file gives a count below buffer.size(), which readAll() relies on to
        // stop.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void File::write(ByteView bytes) {
    const int error = fd_ < 0 ? EBADF : detail::writeFully(fd_, bytes);
    if (error != 0)
        throw PlatformError::fromErrno("Could not write", path_, error);
}

void File::sync() {
    if (fd_ < 0)
        throw PlatformError::fromErrno("Could not write", path_, EBADF);
    if (::fsync(fd_) != 0)
        throw PlatformError::fromErrno("Could not write", path_, errno);
}

void File::close() {
    if (fd_ < 0)
        return;
    // Linux releases the descriptor even when close() fails, so it must not be
    // closed again; the error still tells that written data may be lost.
    const int result = ::close(std::exchange(fd_, -1));
    // fd_ is already -1 here, so after a throw the destructor has nothing left to close.
    if (result != 0 && errno != EINTR)
        throw PlatformError::fromErrno("Could not write", path_, errno);
}

std::uint64_t File::size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        throw PlatformError::fromErrno("Could not read", path_, fd_ < 0 ? EBADF : errno);
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace platform::files
