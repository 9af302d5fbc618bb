#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/PlatformError.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform::files {

// The one way a file gets its final name: it is written, whole or piece by
// piece, under a hidden temporary name in the destination's folder
// (".NAME.RANDOM.tmp"), and commit() makes it visible: the data is synced to
// storage, the file renamed over the destination, and the folder synced, so
// that after a crash either the old file or the complete new one is there.
// Without commit() (an exception on the way, a cancelled export) the
// temporary file is removed and an existing destination stays untouched.
// Every failure throws PlatformError "Could not write “DESTINATION”: reason".
//
// Until it has its final name the temporary file carries an exclusive flock
// held by this object, so that sweepStale() removes it only once the process
// that wrote it is gone (killed half-way through an export, say).
//
// A writer that must open the file itself (a movie muxer) writes to
// temporaryPath(), which exists and is empty, and then calls commit().
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(std::filesystem::path destination);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    void write(ByteView bytes);
    void write(std::string_view text) { write(asBytes(text)); }

    // Replaces bytes already written at `offset`, for a header whose fields
    // are known only once the data after it has been written (a ZIP entry's
    // checksum and sizes). The next write() still appends at the end.
    void overwrite(std::uint64_t offset, ByteView bytes);

    // Syncs, closes, renames over the destination and syncs the folder.
    void commit();

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // True for names this class gives its temporary files (for sweeping up
    // after a process that was killed mid-write).
    static bool isTemporaryName(std::string_view fileName);

private:
    [[noreturn]] void fail(int errorNumber) const;

    std::filesystem::path destination_;
    std::filesystem::path folder_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::uint64_t written_ = 0;     // bytes appended by write()
    std::uint64_t writtenBack_ = 0; // of those, bytes already sent towards storage
};

} // namespace platform::files
