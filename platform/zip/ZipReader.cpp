/*
 * Reads ZIP archives held in memory. The constructor finds the end record, follows it to the
 * central directory and turns that into a list of entries; find() looks one up by name, and read()
 * goes to its local header, decodes the data and verifies the checksum. The archive is viewed, not
 * copied, so its bytes must outlive the reader. Offsets and lengths from the archive are checked
 * against its bounds before they are followed, and a violation throws PlatformError.
 */
#include "platform/zip/ZipReader.h"

#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace platform {

namespace {

constexpr std::uint32_t localSignature = 0x04034B50u;
constexpr std::uint32_t centralSignature = 0x02014B50u;
constexpr std::uint32_t endSignature = 0x06054B50u;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;
// The largest value of the comment's 16-bit length field; it limits how far back the end record
// can lie.
constexpr std::size_t maximumComment = 65'535;
constexpr std::uint16_t encryptedFlag = 0x0001;
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflatedMethod = 8;
// A 32-bit field holding this value says that the real one is in a ZIP64 record.
constexpr std::uint32_t zip64Marker = 0xFFFFFFFFu;

[[noreturn]] void fault(const std::string& message) {
    throw PlatformError(message);
}

std::string inQuotes(std::string_view name) {
    return "“" + std::string(name) + "”";
}

// The end record is the last thing in the archive, followed only by its
// comment; searched backwards so that a comment holding the signature bytes
// cannot hide the real record.
std::size_t findEndRecord(ByteView archive) {
    if (archive.size() < endRecordSize)
        fault("The ZIP archive is too short to have a directory.");
    const std::size_t last = archive.size() - endRecordSize;
    // Stops at 0 for archives smaller than the largest comment, where the subtraction would wrap
    // around.
    const std::size_t first = last > maximumComment ? last - maximumComment : 0;
    // The test comes before the decrement, so `at` runs from `last` down to `first` inclusive
    // without wrapping below 0. For 100 bytes it runs from 78 to 0.
    for (std::size_t at = last + 1; at-- > first;) {
        // The signature alone could be chance data. The comment length at offset 20 must also lead
        // exactly to the end: without a comment, 78 + 22 + 0 = 100.
        if (loadLittle32(archive.data() + at) == endSignature &&
            at + endRecordSize + loadLittle16(archive.data() + at + 20) == archive.size())
            return at;
    }
    fault("The ZIP archive has no directory (its end is missing or cut off).");
}

// Allocates the full stated size up front, so the caller must have limited `size` first, as read()
// does. The result has exactly that size or the call throws.
Bytes inflateEntry(ByteView compressed, std::uint64_t size, const std::string& name) {
    Bytes out(static_cast<std::size_t>(size));
    z_stream stream{};
    // The negative window size selects raw deflate data, since ZIP entries carry no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        fault("The ZIP entry " + name + " could not be decompressed.");
    // zlib counts in 32-bit units; entries are fed and drained in pieces.
    constexpr std::size_t piece = std::numeric_limits<uInt>::max();
    std::size_t in = 0;
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t inLeft = compressed.size() - in;
        const std::size_t outLeft = out.size() - produced;
        // zlib declares its input pointer without const but does not write through it.
        stream.next_in = const_cast<Bytef*>(compressed.data() + in);
        stream.avail_in = static_cast<uInt>(std::min(inLeft, piece));
        // One spare byte of room shows data beyond the stated size.
        std::uint8_t spare = 0;
        // With the output full, inflate() may still need a call to read the end marker and report
        // Z_STREAM_END. The spare byte allows that call, and also gives an entry of size 0 a valid
        // output pointer.
        stream.next_out = outLeft > 0 ? out.data() + produced : &spare;
        stream.avail_out = outLeft > 0 ? static_cast<uInt>(std::min(outLeft, piece)) : 1;
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        in += inBefore - stream.avail_in;
        const std::size_t made = outBefore - stream.avail_out;
        if (outLeft == 0 && made > 0) {
            // The extra byte is not counted in `produced`, and inflate() may have reported a
            // proper end, so the status must be overwritten for the check below to fail.
            status = Z_DATA_ERROR;
            break;
        }
        produced += made;
        if (status == Z_BUF_ERROR && inBefore == stream.avail_in && outBefore == stream.avail_out)
            break; // no progress: the input ended before the stream did
    }
    // Comes before the check because fault() throws, which would leak zlib's state.
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != out.size())
        fault("The ZIP entry " + name + " is damaged (its compressed data does not decode to " +
              std::to_string(size) + " bytes).");
    return out;
}

} // namespace

// An archive normally starts with a local header; an empty one consists of the end record alone.
// Four matching bytes say nothing about the rest, which the constructor checks.
bool ZipReader::looksLikeZip(ByteView bytes) {
    if (bytes.size() < 4)
        return false;
    const std::uint32_t signature = loadLittle32(bytes.data());
    return signature == localSignature || signature == endSignature;
}

ZipReader::ZipReader(ByteView archive) : archive_(archive) {
    const std::size_t end = findEndRecord(archive);
    const std::uint8_t* record = archive.data() + end;
    const std::uint16_t disk = loadLittle16(record + 4);
    const std::uint16_t directoryDisk = loadLittle16(record + 6);
    const std::uint16_t count = loadLittle16(record + 10);
    const std::uint32_t directorySize = loadLittle32(record + 12);
    const std::uint32_t directoryOffset = loadLittle32(record + 16);
    if (disk != 0 || directoryDisk != 0)
        fault("The ZIP archive is split into parts, which is not supported.");
    // Because 0xFFFF is the ZIP64 marker for the count, at most 65534 entries are accepted.
    if (count == 0xFFFF || directorySize == zip64Marker || directoryOffset == zip64Marker)
        fault("The ZIP archive is in the ZIP64 form, which is not supported.");
    // Added in 64 bits, since a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would become 0x10. The
    // limit is the end record, which the directory must not overlap.
    if (std::uint64_t{directoryOffset} + directorySize > end)
        fault("The ZIP archive's directory lies outside the file.");

    std::size_t at = directoryOffset;
    const std::size_t directoryEnd = std::size_t{directoryOffset} + directorySize;
    entries_.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        // The subtraction cannot wrap: `at` starts no later than directoryEnd and advances by a
        // headerLength already checked to fit.
        if (directoryEnd - at < centralHeaderSize ||
            loadLittle32(archive.data() + at) != centralSignature)
            fault("The ZIP archive's directory is damaged at entry " + std::to_string(i + 1) + ".");
        const std::uint8_t* h = archive.data() + at;
        const std::size_t nameLength = loadLittle16(h + 28);
        const std::size_t extraLength = loadLittle16(h + 30);
        const std::size_t commentLength = loadLittle16(h + 32);
        const std::size_t headerLength =
            centralHeaderSize + nameLength + extraLength + commentLength;
        if (directoryEnd - at < headerLength)
            fault("The ZIP archive's directory is damaged at entry " + std::to_string(i + 1) + ".");
        Entry entry;
        entry.name.assign(reinterpret_cast<const char*>(h + centralHeaderSize), nameLength);
        const std::uint16_t flags = loadLittle16(h + 8);
        entry.method = loadLittle16(h + 10);
        entry.crc = loadLittle32(h + 16);
        entry.compressedSize = loadLittle32(h + 20);
        entry.size = loadLittle32(h + 24);
        entry.localHeaderOffset = loadLittle32(h + 42);
        if (entry.compressedSize == zip64Marker || entry.size == zip64Marker ||
            entry.localHeaderOffset == zip64Marker)
            fault("The ZIP entry " + inQuotes(entry.name) +
                  " is in the ZIP64 form, which is not supported.");
        // One encrypted entry refuses the whole archive here, whereas an unsupported compression
        // method is reported by read() for that entry alone.
        if (flags & encryptedFlag)
            fault("The ZIP entry " + inQuotes(entry.name) + " is encrypted.");
        entries_.push_back(std::move(entry));
        at += headerLength;
    }
}

// Compares names exactly and returns the first of several equal ones, or null. The pointer leads
// into entries_, so it is valid no longer than the reader.
const ZipReader::Entry* ZipReader::find(std::string_view name) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.name == name; });
    return it == entries_.end() ? nullptr : &*it;
}

Bytes ZipReader::read(const Entry& entry, std::uint64_t maximumSize) const {
    const std::string name = inQuotes(entry.name);
    // Checked before anything is allocated, so a huge stated size costs no memory. A size equal to
    // the maximum is accepted.
    if (entry.size > maximumSize)
        fault("The ZIP entry " + name + " is too large (" + std::to_string(entry.size) +
              " bytes; at most " + std::to_string(maximumSize) + ").");
    const std::uint64_t offset = entry.localHeaderOffset;
    // Written as a subtraction after the offset check, so that nothing can wrap and the signature
    // is read within the archive.
    if (offset > archive_.size() || archive_.size() - offset < localHeaderSize ||
        loadLittle32(archive_.data() + offset) != localSignature)
        fault("The ZIP entry " + name + " has no valid local header.");
    const std::uint8_t* h = archive_.data() + offset;
    // The name and extra lengths are read again because the local header's may differ from the
    // directory's. With offset 0, a 5-byte name and no extra field, the data starts at 35. The
    // sizes come from the directory, as a local header may leave them zero.
    const std::uint64_t dataStart =
        offset + localHeaderSize + loadLittle16(h + 26) + loadLittle16(h + 28);
    if (dataStart > archive_.size() || archive_.size() - dataStart < entry.compressedSize)
        fault("The ZIP entry " + name + " is cut off.");
    const ByteView data = archive_.subspan(static_cast<std::size_t>(dataStart),
                                           static_cast<std::size_t>(entry.compressedSize));
    Bytes out;
    if (entry.method == storedMethod) {
        if (entry.compressedSize != entry.size)
            fault("The ZIP entry " + name + " is damaged (its stored sizes differ).");
        out.assign(data.begin(), data.end());
    } else if (entry.method == deflatedMethod) {
        out = inflateEntry(data, entry.size, name);
    } else {
        fault("The ZIP entry " + name + " uses compression method " + std::to_string(entry.method) +
              ", which is not supported.");
    }
    // The checksum covers the decoded bytes, so one check serves both methods.
    if (Crc32::checksum(out) != entry.crc)
        fault("The ZIP entry " + name + " is damaged (its checksum does not match).");
    return out;
}

} // namespace platform
