#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Unaligned little-endian loads and stores of stored binary fields (archive
// headers, ZIP records, mesh blobs, compressed streams), correct on any host.
// The one home of this job: no file keeps its own copy.
namespace platform {

namespace detail {

template <typename T> T littleToNative(T v) {
    if constexpr (std::endian::native == std::endian::big) {
        T swapped = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            swapped = static_cast<T>((swapped << 8) | (v & 0xff));
            v = static_cast<T>(v >> 8);
        }
        return swapped;
    }
    return v;
}

template <typename T> T loadLittle(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return littleToNative(v);
}

template <typename T> void storeLittle(T v, std::uint8_t* p) {
    v = littleToNative(v); // the swap is its own inverse
    std::memcpy(p, &v, sizeof v);
}

} // namespace detail

inline std::uint16_t loadLittle16(const std::uint8_t* p) {
    return detail::loadLittle<std::uint16_t>(p);
}
inline std::uint32_t loadLittle32(const std::uint8_t* p) {
    return detail::loadLittle<std::uint32_t>(p);
}
inline std::uint64_t loadLittle64(const std::uint8_t* p) {
    return detail::loadLittle<std::uint64_t>(p);
}

inline void storeLittle16(std::uint16_t v, std::uint8_t* p) {
    detail::storeLittle(v, p);
}
inline void storeLittle32(std::uint32_t v, std::uint8_t* p) {
    detail::storeLittle(v, p);
}
inline void storeLittle64(std::uint64_t v, std::uint8_t* p) {
    detail::storeLittle(v, p);
}

} // namespace platform
