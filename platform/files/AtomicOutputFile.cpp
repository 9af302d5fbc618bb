#include "platform/files/AtomicOutputFile.h"

#include "platform/files/OwnerLock.h"
#include "platform/files/WriteFully.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <unistd.h>

namespace platform::files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporarySuffix = ".tmp";

// A large file is sent towards storage while it is being written, in steps of
// this size, so that commit() waits for the last step instead of the whole
// file; for a file of gigabytes that is most of the time its sync takes.
constexpr std::uint64_t writebackStep = 8 << 20;

// Random text for temporary names; uniqueness matters, not secrecy, but the
// kernel's source is cheap and needs no seeding.
std::string randomSuffix() {
    std::uint8_t bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break; // fall through with what we have; O_EXCL still guards
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Makes a completed rename durable; a failure here does not undo the rename,
// so it is not reported.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

AtomicOutputFile::AtomicOutputFile(fs::path destination) : destination_(std::move(destination)) {
    const fs::path fileName = destination_.filename();
    if (fileName.empty() || fileName == "." || fileName == "..")
        fail(EISDIR);
    folder_ = destination_.has_parent_path() ? destination_.parent_path() : fs::path(".");

    // Hidden, and short enough to stay within the file-name limit.
    // (Built by appending: GCC 12 at -O3 raises a false -Wrestrict on "." + s.)
    std::string base(1, '.');
    base.append(fileName.string(), 0, 200);
    base.push_back('.');
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = folder_ / (base + randomSuffix() + std::string(temporarySuffix));
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == EINTR)
            continue;
        if (fd_ < 0 && (errno != EEXIST || attempt >= 8))
            fail(errno);
        if (fd_ < 0)
            continue;
        // The lock marks the file as ours for sweepStale() in any process
        // until it has its final name. A sweep that came between creating
        // and locking has removed it as a leftover; then take another name.
        if (!ownerlock::acquire(fd_) || !ownerlock::stillNamed(fd_, temporary_)) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (attempt >= 8)
                fail(error != 0 ? error : EAGAIN);
        }
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    // Unlinked before the lock goes with the descriptor.
    if (!committed_)
        ::unlink(temporary_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
}

void AtomicOutputFile::fail(int errorNumber) const {
    throw PlatformError::fromErrno("Could not write", destination_, errorNumber);
}

void AtomicOutputFile::write(ByteView bytes) {
    if (const int error = fd_ < 0 ? EBADF : detail::writeFully(fd_, bytes))
        fail(error);
    written_ += bytes.size();
    if (written_ - writtenBack_ >= writebackStep) {
        // Only starts the writing; a failure shows again in commit()'s sync.
        ::sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                          static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
}

void AtomicOutputFile::overwrite(std::uint64_t offset, ByteView bytes) {
    if (const int error = fd_ < 0 ? EBADF : detail::writeFully(fd_, bytes, offset))
        fail(error);
}

void AtomicOutputFile::commit() {
    if (fd_ < 0)
        fail(EBADF);
    // fsync flushes the file however it was written: through this descriptor
    // or by a writer that opened temporaryPath() itself.
    if (::fsync(fd_) != 0)
        fail(errno);
    // Renamed while still locked: a complete file that has not got its name
    // yet must not look abandoned to a sweep.
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        fail(errno);
    committed_ = true;
    // fsync has already reported any write-back failure, so closing cannot
    // lose data, and the file is in place whatever close() says.
    ::close(fd_);
    fd_ = -1;
    syncFolder(folder_);
}

bool AtomicOutputFile::isTemporaryName(std::string_view fileName) {
    return fileName.size() > 1 + temporarySuffix.size() && fileName.front() == '.' &&
           fileName.ends_with(temporarySuffix);
}

} // namespace platform::files
