/*
 * Builds a ZIP archive in memory and hands it to an atomic file write. A first pass over the
 * entries only adds up sizes and throws when a limit is passed; a second pass writes each local
 * header with its data to the archive and, side by side, the matching central header to a separate
 * buffer. That buffer is then appended after the last entry, followed by the end record. The
 * narrowing casts in the second pass rely on the checks of the first.
 */
#include "SorvaneKit/Export/ZipStore.h"

#include "platform/crypto/Crc32.h"
#include "platform/files/Files.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cstdint>

namespace sorvane {

namespace {

constexpr std::uint32_t localSignature = 0x04034B50u;
constexpr std::uint32_t centralSignature = 0x02014B50u;
constexpr std::uint32_t endSignature = 0x06054B50u;
constexpr std::uint16_t version = 20;
// Flag bit 11, which tells readers that the entry name is UTF-8.
constexpr std::uint16_t utf8Names = 0x0800;
constexpr std::uint16_t stored = 0;
constexpr std::uint16_t midnight = 0;
// DOS date with the year since 1980 from bit 9, the month from bit 5 and the day below: 0x0021 is
// month 1, day 1. A plain zero would have no valid month or day.
constexpr std::uint16_t firstOf1980 = 0x0021;

constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;

constexpr std::size_t maximumEntries = 65'535;
constexpr std::uint64_t maximumOffset = 0xFFFFFFFEu; // 0xFFFFFFFF would mean ZIP64
constexpr std::size_t maximumNameBytes = 65'535;

// ZIP fields are little-endian, so the low byte goes first: 0x0800 becomes 00 08.
void put16(platform::Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(platform::Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void append(platform::Bytes& out, platform::ByteView bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

SorvaneError sizeLimit() {
    return SorvaneError("Export exceeds the ZIP size limit.");
}

} // namespace

platform::Bytes ZipStore::build(const std::vector<Entry>& entries) {
    if (entries.size() > maximumEntries)
        throw SorvaneError("Too many ZIP entries.");

    // Every limit is checked on the sizes alone before any byte is copied, so
    // an oversized export fails at once instead of after building gigabytes.
    // The outcome is that of checking while appending: the body only grows.
    std::uint64_t bodySize = 0;
    std::uint64_t directorySize = 0;
    for (const Entry& entry : entries) {
        if (entry.bytes.size() >= 0xFFFFFFFFu || bodySize > maximumOffset ||
            entry.name.size() > maximumNameBytes)
            throw sizeLimit();
        // An entry "x.txt" of 3 bytes adds 30 + 5 + 3 = 38 here and 46 + 5 = 51 to the directory.
        // With each entry below 4 GiB, the 64-bit sums cannot wrap before the check that follows.
        bodySize += localHeaderSize + entry.name.size() + entry.bytes.size();
        directorySize += centralHeaderSize + entry.name.size();
        if (bodySize + directorySize > maximumOffset)
            throw sizeLimit();
    }

    platform::Bytes archive;
    archive.reserve(bodySize + directorySize + endRecordSize);
    platform::Bytes directory;
    directory.reserve(directorySize);
    for (const Entry& entry : entries) {
        // Taken before the local header is appended, so it is the position of that header, which
        // the central header repeats below.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t crc = platform::Crc32::checksum(entry.bytes);
        const auto size = static_cast<std::uint32_t>(entry.bytes.size());
        const auto nameLength = static_cast<std::uint16_t>(entry.name.size());

        put32(archive, localSignature);
        put16(archive, version);
        put16(archive, utf8Names);
        put16(archive, stored);
        put16(archive, midnight);
        put16(archive, firstOf1980);
        put32(archive, crc);
        // The compressed size, then the uncompressed one; they are equal because the data is
        // stored as is.
        put32(archive, size);
        put32(archive, size);
        put16(archive, nameLength);
        put16(archive, 0); // extra field length
        append(archive, platform::asBytes(entry.name));
        append(archive, entry.bytes);

        put32(directory, centralSignature);
        put16(directory, version); // made by
        put16(directory, version); // needed to extract
        put16(directory, utf8Names);
        put16(directory, stored);
        put16(directory, midnight);
        put16(directory, firstOf1980);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameLength);
        put16(directory, 0); // extra field length
        put16(directory, 0); // comment length
        put16(directory, 0); // disk number start
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        append(directory, platform::asBytes(entry.name));
    }

    // Must be read before the directory is appended, while the archive's size is still the place
    // where the directory will begin.
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    append(archive, directory);
    const auto count = static_cast<std::uint16_t>(entries.size());
    put32(archive, endSignature);
    put16(archive, 0); // this disk
    put16(archive, 0); // disk of the central directory
    put16(archive, count);
    put16(archive, count);
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0); // comment length
    return archive;
}

void ZipStore::write(const std::vector<Entry>& entries, const std::filesystem::path& destination) {
    // The whole archive exists before the file system is touched, so an exception from build
    // leaves the destination as it was.
    const platform::Bytes archive = build(entries);
    platform::files::writeAtomically(destination, archive);
}

} // namespace sorvane
