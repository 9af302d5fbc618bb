#include "VantrelKit/ModelExport/StoredUSDZ.h"

#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"
#include "platform/files/AtomicOutputFile.h"

#include <limits>

namespace vantrel {

namespace {

void put16(platform::Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(platform::Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

void putName(platform::Bytes& out) {
    const auto name = platform::asBytes(StoredUSDZ::entryName);
    out.insert(out.end(), name.begin(), name.end());
}

constexpr std::uint16_t dosDate = 0x0021; // 1 January 1980
constexpr std::uint32_t nameLength = StoredUSDZ::entryName.size();
constexpr std::uint32_t pad = (64 - (30 + nameLength + 4) % 64) % 64;

// The package is the local header, the data and the trailer; the data is
// written from the caller's buffer so that a large text is never copied.
struct Frame {
    platform::Bytes head;
    platform::Bytes tail;
};

Frame frame(platform::ByteView data) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        throw platform::PlatformError("The model is too large for a USDZ package.");
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t crc = platform::Crc32::checksum(data);

    Frame f;
    f.head.reserve(64);
    put32(f.head, 0x04034B50u);
    put16(f.head, 20);
    put16(f.head, 0);
    put16(f.head, 0);
    put16(f.head, 0);
    put16(f.head, dosDate);
    put32(f.head, crc);
    put32(f.head, size);
    put32(f.head, size);
    put16(f.head, static_cast<std::uint16_t>(nameLength));
    put16(f.head, static_cast<std::uint16_t>(pad + 4));
    putName(f.head);
    put16(f.head, 0x1986);
    put16(f.head, static_cast<std::uint16_t>(pad));
    f.head.insert(f.head.end(), pad, 0);

    const std::uint64_t localPart = std::uint64_t{30} + nameLength + 4 + pad + size;
    if (localPart > std::numeric_limits<std::uint32_t>::max())
        throw platform::PlatformError("The model is too large for a USDZ package.");
    put32(f.tail, 0x02014B50u);
    put16(f.tail, 20);
    put16(f.tail, 20);
    put16(f.tail, 0);
    put16(f.tail, 0);
    put16(f.tail, 0);
    put16(f.tail, dosDate);
    put32(f.tail, crc);
    put32(f.tail, size);
    put32(f.tail, size);
    put16(f.tail, static_cast<std::uint16_t>(nameLength));
    put16(f.tail, 0);
    put16(f.tail, 0);
    put16(f.tail, 0);
    put16(f.tail, 0);
    put32(f.tail, 0);
    put32(f.tail, 0);
    putName(f.tail);

    put32(f.tail, 0x06054B50u);
    put16(f.tail, 0);
    put16(f.tail, 0);
    put16(f.tail, 1);
    put16(f.tail, 1);
    put32(f.tail, 46 + nameLength);
    put32(f.tail, static_cast<std::uint32_t>(localPart));
    put16(f.tail, 0);
    return f;
}

} // namespace

platform::Bytes StoredUSDZ::package(platform::ByteView data) {
    Frame f = frame(data);
    platform::Bytes out;
    out.reserve(f.head.size() + data.size() + f.tail.size());
    out.insert(out.end(), f.head.begin(), f.head.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), f.tail.begin(), f.tail.end());
    return out;
}

void StoredUSDZ::write(platform::ByteView data, const std::filesystem::path& destination) {
    const Frame f = frame(data);
    platform::files::AtomicOutputFile file(destination);
    file.write(f.head);
    file.write(data);
    file.write(f.tail);
    file.commit();
}

} // namespace vantrel
