#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/PlatformError.h"
#include "platform/files/AtomicOutputFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A ZIP limit was reached (entry count or 32-bit sizes); the message says
// which. Callers that speak of their own format can catch it to say more.
class ZipLimitError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// Writes a ZIP archive of stored (uncompressed) entries, streamed to an
// AtomicOutputFile: an entry's data goes to the file as it is produced, its
// checksum and sizes are counted on the way and patched into its local header
// when the entry ends, so an archive of any size needs only a small buffer and
// its directory in memory.
//
// The archive uses the simplest form of the format: no encryption, data
// descriptors, ZIP64 records or comments, UTF-8 names, and a fixed date, so
// that equal input gives identical bytes. An entry may ask for its data to
// start on a multiple of `alignment` bytes (USD readers map a package's layer
// in place); such an entry carries a padding extra field in its local header.
//
// Nothing is visible under the destination until commit(). Every limit is
// checked before the bytes that would break it are read; a failure throws
// ZipLimitError ("Too many ZIP entries.", "Export exceeds the ZIP size
// limit.") or PlatformError (the file system's message), and a writer that
// is destroyed without commit() removes its temporary file. After a failure
// the writer is only good for being destroyed.
class ZipWriter {
public:
    static constexpr std::size_t maximumEntries = 65'535;
    static constexpr std::string_view tooManyEntriesMessage = "Too many ZIP entries.";
    static constexpr std::string_view sizeLimitMessage = "Export exceeds the ZIP size limit.";

    struct Options {
        // Declares the names UTF-8 (general purpose flag bit 11). Packages
        // whose readers expect the unflagged form (USDZ) turn it off and keep
        // to ASCII names.
        bool utf8Names = true;
    };

    explicit ZipWriter(std::filesystem::path destination) : ZipWriter(std::move(destination), {}) {}
    ZipWriter(std::filesystem::path destination, Options options);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // One whole entry. `name` is UTF-8 with "/" between folders, stored
    // unchanged.
    void add(std::string_view name, ByteView data, std::size_t alignment = 1);

    // One entry in pieces: beginEntry(), any number of write(), endEntry().
    void beginEntry(std::string_view name, std::size_t alignment = 1);
    void write(ByteView piece);
    void write(std::string_view text) { write(asBytes(text)); }
    void endEntry();

    // Writes the central directory and makes the archive visible under its
    // destination. An entry still open is ended first.
    void commit();

private:
    void append(ByteView bytes);
    void flush();
    // Throws unless `headerSize` + `dataSize` more bytes of an entry named
    // `name` still fit, together with its directory header.
    void checkEntry(std::string_view name, std::uint64_t headerSize, std::uint64_t dataSize) const;
    std::size_t padding(std::string_view name, std::size_t alignment) const;
    // The entry count and checkEntry() for a new entry of `dataSize` bytes.
    void checkNewEntry(std::string_view name, std::size_t alignment, std::uint64_t dataSize) const;

    files::AtomicOutputFile file_;
    std::uint16_t flags_ = 0;
    Bytes buffer_;              // bytes after `flushed_`, not yet in the file
    std::uint64_t flushed_ = 0; // bytes already handed to the file
    std::uint64_t offset_ = 0;  // archive size: flushed_ + buffer_.size()
    Bytes directory_;           // central directory headers of the ended entries
    std::size_t entries_ = 0;

    // The open entry.
    bool open_ = false;
    std::string name_;
    std::uint64_t headerOffset_ = 0;
    std::uint32_t crc_ = 0;
    std::uint64_t entrySize_ = 0;
};

} // namespace platform
