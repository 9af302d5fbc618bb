#include "platform/files/Files.h"

#include "platform/files/AtomicOutputFile.h"
#include "platform/files/File.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::files {

namespace {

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
    AtomicOutputFile file(target);
    file.write(bytes);
    file.commit();
}

void writeAtomically(const fs::path& target, std::string_view text) {
    writeAtomically(target, asBytes(text));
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

void createFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw PlatformError::fromErrno("Could not create the folder", folder, error.value());
}

bool isPresent(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw PlatformError::fromErrno("Could not read", path, error.value());
    return fs::exists(status);
}

void copyFileSynced(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    fs::copy_file(source, destination, fs::copy_options::none, error);
    if (error)
        throw PlatformError::fromErrno("Could not copy “" + source.string() + "” to", destination,
                                       error.value());
    File copy(destination, File::Mode::read);
    copy.sync();
    copy.close();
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
