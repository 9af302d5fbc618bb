#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Unaligned little-endian loads and stores of stored binary fields (mesh
// blobs and the like), correct on any host.
namespace platform {

inline std::uint32_t loadLittle32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    return v;
}

inline void storeLittle32(std::uint32_t v, std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    std::memcpy(p, &v, 4);
}

} // namespace platform
