/*
 * Turns depth planes into stored blobs and back, and builds planes from raw camera maps. Data runs
 * from copy, which strips row padding, through encode, which packs the plane and keeps the smaller
 * form, to decode, which needs the same width and height and the codec name that encode returned,
 * since the blob holds none of them. No state is kept between calls.
 */
#include "SorvaneKit/DepthStorage/DepthCodec.h"

#include "platform/base/LittleEndian.h"
#include "platform/compression/Lzfse.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace sorvane {

namespace {

// Bounds each side, so decode asks for at most 5 × 4096 × 4096 = 83,886,080 bytes, however large
// the given dimensions are.
constexpr std::int64_t maximumDimension = 4096;
// Room for the encoder's worst case over an incompressible plane.
constexpr std::size_t encodeSlack = 4096;

bool readableMap(const CameraMapView& map, std::size_t bytesPerPixel) {
    // The sign tests come first because a negative width cast to size_t would become huge. At 4
    // bytes per pixel, a width of 256 needs a stride of at least 1024.
    return map.data != nullptr && map.width > 0 && map.height > 0 &&
           map.bytesPerRow >= static_cast<std::size_t>(map.width) * bytesPerPixel;
}

void copyRows(const CameraMapView& map, std::size_t bytesPerPixel, void* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(map.width) * bytesPerPixel;
    auto* dst = static_cast<std::uint8_t*>(out);
    // Source rows step by the stride, output rows by rowBytes, which drops padding. With 12-byte
    // rows and a stride of 16, row 1 is read at 16 and written at 12.
    for (std::int64_t row = 0; row < map.height; ++row)
        std::memcpy(dst + static_cast<std::size_t>(row) * rowBytes,
                    map.data + static_cast<std::size_t>(row) * map.bytesPerRow, rowBytes);
}

} // namespace

platform::Bytes DepthCodec::pack(const DepthPlane& plane) {
    // A zero or negative side counts as no pixels, so such a plane passes only with empty arrays
    // and packs to zero bytes.
    const std::size_t n =
        plane.width > 0 && plane.height > 0
            ? static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height)
            : 0;
    if (plane.metres.size() != n || plane.confidence.size() != n)
        throw std::invalid_argument("Depth plane arrays do not match its size");
    platform::Bytes out(5 * n);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), plane.metres.data(), 4 * n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            platform::storeLittle32(std::bit_cast<std::uint32_t>(plane.metres[i]),
                                    out.data() + 4 * i);
    }
    std::memcpy(out.data() + 4 * n, plane.confidence.data(), n);
    return out;
}

DepthCodec::Encoded DepthCodec::encode(const DepthPlane& plane) {
    platform::Bytes packed = pack(plane);
    platform::Bytes compressed(packed.size() + encodeSlack);
    const std::size_t size = platform::lzfse::encode(packed, compressed);
    // A size of 0 counts as no result, and a tie also goes to raw.
    if (size > 0 && size < packed.size()) {
        compressed.resize(size);
        compressed.shrink_to_fit();
        return {std::move(compressed), "lzfse"};
    }
    return {std::move(packed), "raw"};
}

DepthPlane DepthCodec::decode(platform::ByteView bytes, std::int64_t width, std::int64_t height,
                              std::string_view codec) {
    if (width < 1 || width > maximumDimension || height < 1 || height > maximumDimension)
        throw SorvaneError("Invalid depth dimensions.");
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t expected = 5 * n;

    // Declared outside the branches because packed may point into it until the plane is filled.
    platform::Bytes decompressed;
    platform::ByteView packed;
    if (codec == "raw") {
        packed = bytes;
    } else if (codec == "lzfse") {
        decompressed.resize(expected);
        const auto result = platform::lzfse::decode(bytes, decompressed);
        if (result.status != platform::lzfse::DecodeStatus::ok || result.size != expected)
            throw SorvaneError("Depth frame is damaged.");
        packed = decompressed;
    } else {
        throw SorvaneError("Depth is unavailable for this frame.");
    }
    // For raw blobs this is the only length check, and the copies below rely on it.
    if (packed.size() != expected)
        throw SorvaneError("Depth frame has an invalid length.");

    DepthPlane plane;
    plane.width = width;
    plane.height = height;
    plane.metres.resize(n);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(plane.metres.data(), packed.data(), 4 * n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            plane.metres[i] = std::bit_cast<float>(platform::loadLittle32(packed.data() + 4 * i));
    }
    // For 2 × 2 pixels, metres fill bytes 0 to 15 and confidence 16 to 19.
    plane.confidence.assign(packed.begin() + static_cast<std::ptrdiff_t>(4 * n), packed.end());
    return plane;
}

std::optional<DepthPlane> DepthCodec::copy(const CameraMapView& depth,
                                           const std::optional<CameraMapView>& confidence) {
    if (!readableMap(depth, sizeof(float)))
        return std::nullopt;
    const std::size_t n =
        static_cast<std::size_t>(depth.width) * static_cast<std::size_t>(depth.height);
    DepthPlane plane;
    plane.width = depth.width;
    plane.height = depth.height;
    plane.metres.resize(n);
    copyRows(depth, sizeof(float), plane.metres.data());
    // Equal dimensions give both arrays n values, as pack demands.
    if (confidence && confidence->width == depth.width && confidence->height == depth.height &&
        readableMap(*confidence, 1)) {
        plane.confidence.resize(n);
        copyRows(*confidence, 1, plane.confidence.data());
    } else {
        plane.confidence.assign(n, 255);
    }
    return plane;
}

} // namespace sorvane
