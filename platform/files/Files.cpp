#include "platform/files/Files.h"

#include "platform/files/File.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::files {

namespace {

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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

void writeAll(int fd, ByteView bytes, const fs::path& nameForErrors) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno("Could not write", nameForErrors, errno);
        }
        if (n == 0)
            throw PlatformError::fromErrno("Could not write", nameForErrors, EIO);
        done += static_cast<std::size_t>(n);
    }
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

// Removes `name` below the open folder `parent` without following symbolic
// links: a link is removed itself, never what it points to.
void removeTree(int parent, const char* name) noexcept {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        removeTree(::dirfd(folder), entry->d_name);
    }
    ::closedir(folder);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

void writeAtomically(const fs::path& target, ByteView bytes) {
    const fs::path fileName = target.filename();
    if (fileName.empty() || fileName == "." || fileName == "..")
        throw PlatformError::fromErrno("Could not write", target, EISDIR);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    // Hidden, and short enough to stay within the file-name limit.
    // (Built by appending: GCC 12 at -O3 raises a false -Wrestrict on "." + s.)
    std::string base(1, '.');
    base.append(fileName.string(), 0, 200);
    base.push_back('.');
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder / (base + randomSuffix() + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0 && (errno != EEXIST || attempt >= 8))
            throw PlatformError::fromErrno("Could not write", target, errno);
    }

    Descriptor file(fd);
    try {
        writeAll(file.get(), bytes, target);
        if (::fsync(file.get()) != 0)
            throw PlatformError::fromErrno("Could not write", target, errno);
        if (::close(file.release()) != 0 && errno != EINTR)
            throw PlatformError::fromErrno("Could not write", target, errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw PlatformError::fromErrno("Could not write", target, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

void writeAtomically(const fs::path& target, std::string_view text) {
    writeAtomically(target, asBytes(text));
}

void replace(const fs::path& target, const fs::path& replacement) {
    if (::rename(replacement.c_str(), target.c_str()) != 0)
        throw PlatformError::fromErrno("Could not replace", target, errno);
}

void moveIntoPlace(const fs::path& source, const fs::path& destination) {
    auto fail = [&](int errorNumber) {
        return PlatformError::fromErrno("Could not move “" + source.string() + "” to", destination,
                                        errorNumber);
    };
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // File systems without the flag say so with EINVAL; anything else is final.
    if (errno != EINVAL && errno != ENOSYS)
        throw fail(errno);
#endif
    // Without an exclusive rename, a plain rename would replace an empty
    // destination folder, so the destination is checked first (not atomic
    // against a concurrent creator, but nothing here creates it concurrently).
    struct stat info {};
    if (::lstat(destination.c_str(), &info) == 0)
        throw fail(EEXIST);
    if (::rename(source.c_str(), destination.c_str()) != 0)
        throw fail(errno);
}

void removeIfPresent(const fs::path& path) noexcept {
    std::string name = path.string();
    // A trailing slash would make the kernel resolve a final symbolic link.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name.empty())
        return;
    removeTree(AT_FDCWD, name.c_str());
}

std::uint64_t fileSize(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw PlatformError::fromErrno("Could not read", path, errno);
    if (S_ISDIR(info.st_mode))
        throw PlatformError::fromErrno("Could not read", path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw PlatformError::fromErrno("Could not read", path, EINVAL);
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t freeSpace(const fs::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        throw PlatformError::fromErrno("Could not read the free space of", path, errno);
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

bool isRegularFileNotSymlink(const fs::path& path) noexcept {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Bytes readAll(const fs::path& path) {
    File file(path, File::Mode::read);
    // The size is a hint only: some files (e.g. under /proc) report 0.
    const std::uint64_t hint = file.size();
    Bytes bytes(static_cast<std::size_t>(hint) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2 + 4096);
        const std::size_t n = file.read(std::span(bytes.data() + used, bytes.size() - used));
        used += n;
        if (used < bytes.size())
            break; // read() stops short only at the end of the file
    }
    bytes.resize(used);
    file.close();
    return bytes;
}

} // namespace platform::files
