#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/PlatformError.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

// File-system helpers. Every failure throws PlatformError naming the file and
// the system's reason. Nothing is ever half-written under a final name.
namespace platform::files {

namespace fs = std::filesystem;

// Writes `bytes` whole through an AtomicOutputFile: a temporary file in the
// target's folder, synced and renamed over `target` (replacing an existing
// file), then the folder synced. On any failure the temporary file is
// removed and an existing target is untouched.
void writeAtomically(const fs::path& target, ByteView bytes);
void writeAtomically(const fs::path& target, std::string_view text);

// Moves a folder (or file) to `destination`, which must not exist yet, in one
// step. Fails when `destination` exists.
void moveIntoPlace(const fs::path& source, const fs::path& destination);

// Creates a folder with its missing parents; nothing when it is there.
void createFolders(const fs::path& folder);

// Whether an entry is at `path` (a symbolic link counts, even a dangling
// one). Throws when the answer cannot be had (a folder that cannot be read).
bool isPresent(const fs::path& path);

// Copies a file to `destination`, which must not exist, and syncs the copy,
// so that it is on storage before the folder holding it is moved into place.
void copyFileSynced(const fs::path& source, const fs::path& destination);

// Removes a file or a whole folder if it is there; errors are ignored.
void removeIfPresent(const fs::path& path) noexcept;

// Removes a path (as removeIfPresent) when it goes out of scope, however the
// scope ends: for working folders that are moved into place on success, after
// which there is nothing left to remove.
class ScopedRemoval {
public:
    explicit ScopedRemoval(fs::path path) : path_(std::move(path)) {}
    ~ScopedRemoval() { removeIfPresent(path_); }
    ScopedRemoval(const ScopedRemoval&) = delete;
    ScopedRemoval& operator=(const ScopedRemoval&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Size in bytes of a regular file.
std::uint64_t fileSize(const fs::path& path);

// Bytes available to an unprivileged user on the volume holding `path`.
std::uint64_t freeSpace(const fs::path& path);

// True only for a regular file that is not a symbolic link (the link itself
// is inspected, not its target).
bool isRegularFileNotSymlink(const fs::path& path) noexcept;

// Reads a whole file into memory (for small files: JSON, manifests).
Bytes readAll(const fs::path& path);

} // namespace platform::files
