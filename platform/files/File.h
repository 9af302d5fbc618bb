#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/PlatformError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform::files {

// An open file handle (POSIX descriptor), closed on destruction. Every
// failure throws PlatformError naming the file and the system's reason.
class File {
public:
    enum class Mode {
        read,          // existing file, read only
        createNew,     // create; fails if the file exists
        truncateWrite, // create or truncate, write only
    };

    File(const std::filesystem::path& path, Mode mode);
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to buffer.size() bytes, retrying on interruption and short
    // reads until the buffer is full or the file ends. Returns the count read.
    std::size_t read(std::span<std::uint8_t> buffer);
    // Writes all bytes (retrying short writes).
    void write(ByteView bytes);
    // Flushes the file's data to storage.
    void sync();
    // Closes now, reporting errors; the destructor closes silently.
    void close();

    std::uint64_t size() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace platform::files
