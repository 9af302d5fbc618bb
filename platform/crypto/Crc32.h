#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>

namespace platform {

// The CRC-32 of the ZIP format (reflected polynomial 0xEDB88320, initial
// value and final inversion 0xFFFFFFFF; catalogued as CRC-32/ISO-HDLC).
//
// On processors with carry-less multiplication (PCLMULQDQ, chosen at run
// time) long inputs are folded 64 bytes per step; elsewhere, and for the
// short ends, eight bytes per step go through lookup tables. Both give the
// same values; the two are public so that tests can hold one against the
// other.
class Crc32 {
public:
    static std::uint32_t checksum(ByteView bytes);

    // Continues a checksum: update(update(0, a), b) == checksum(a followed by b).
    static std::uint32_t update(std::uint32_t crc, ByteView bytes);

    // update() through the lookup tables only.
    static std::uint32_t updateWithTables(std::uint32_t crc, ByteView bytes);

    // True when this processor has what the folding needs; update() then
    // folds inputs of 64 bytes and more.
    static bool hasCarrylessMultiply();
};

} // namespace platform
