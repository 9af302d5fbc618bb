/*
 * Computes a CRC-32 one byte at a time through a lookup table built on first use, carrying the
 * uninverted state between update() calls so that pieces give the same value as one buffer.
 */
#include "VantrelKit/ModelExport/Crc32.h"

#include <array>

namespace vantrel {

namespace {

const std::array<std::uint32_t, 256>& table() {
    static const std::array<std::uint32_t, 256> entries = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            // Eight shift steps for one byte value: 128 shifts down to 1 in seven, and the eighth
            // yields 0xEDB88320.
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return entries;
}

} // namespace

void Crc32::update(platform::ByteView bytes) {
    const auto& t = table();
    std::uint32_t c = state_;
    for (const std::uint8_t b : bytes)
        c = t[(c ^ b) & 0xFFu] ^ (c >> 8);
    state_ = c;
}

std::uint32_t Crc32::of(platform::ByteView bytes) {
    Crc32 crc;
    crc.update(bytes);
    return crc.value();
}

} // namespace vantrel
