#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>

namespace platform {

// The CRC-32 of the ZIP format (reflected polynomial 0xEDB88320, initial
// value and final inversion 0xFFFFFFFF; catalogued as CRC-32/ISO-HDLC).
class Crc32 {
public:
    static std::uint32_t checksum(ByteView bytes);

    // Continues a checksum: update(update(0, a), b) == checksum(a followed by b).
    static std::uint32_t update(std::uint32_t crc, ByteView bytes);
};

} // namespace platform
