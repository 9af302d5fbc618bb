#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reads a ZIP archive held in memory: its central directory when
// constructed, an entry's data on request. Entries may be stored or
// deflated; ZIP64, encryption and multi-part archives are refused. Sizes and
// offsets come from the central directory, so entries written with data
// descriptors read as well.
//
// The archive is untrusted: every offset and size is checked against the
// bytes before use, an entry is never inflated beyond the size its directory
// record states (nor beyond the caller's limit), and its CRC-32 is checked.
// Failures throw PlatformError with a message that names the fault (and the
// entry); callers add the file's name. The bytes must outlive the reader.
class ZipReader {
public:
    struct Entry {
        std::string name;
        std::uint16_t method = 0; // 0 stored, 8 deflated
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localHeaderOffset = 0;
    };

    explicit ZipReader(ByteView archive);

    const std::vector<Entry>& entries() const { return entries_; }
    // The entry of exactly this name; nullptr when there is none.
    const Entry* find(std::string_view name) const;

    // The entry's data. Throws when it is larger than `maximumSize`, damaged,
    // or compressed by a method other than store and deflate.
    Bytes read(const Entry& entry, std::uint64_t maximumSize) const;

    // True when the bytes start like a ZIP archive (a local file header, or
    // the end record of an empty archive).
    static bool looksLikeZip(ByteView bytes);

private:
    ByteView archive_;
    std::vector<Entry> entries_;
};

} // namespace platform
