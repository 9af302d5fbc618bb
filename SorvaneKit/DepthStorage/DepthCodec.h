#pragma once

#include "platform/base/Bytes.h"
#include "SorvaneKit/Models/DepthPlane.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

// A camera map as the depth session delivers it: `height` rows of `width`
// pixels, each row starting `bytesPerRow` bytes after the previous one.
struct CameraMapView {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t bytesPerRow = 0;
    const std::uint8_t* data = nullptr;
};

// The per-frame depth blob of "depth.bin". The packed plane is the metres as
// little-endian 32-bit floats followed by the confidence bytes; a blob is that
// plane as one LZFSE stream ("lzfse") or as it is ("raw"). Stateless.
class DepthCodec {
public:
    struct Encoded {
        platform::Bytes bytes;
        std::string codec; // "lzfse" or "raw"
    };

    // 5 × width × height bytes. Throws std::invalid_argument when the plane's
    // arrays do not hold width × height values each.
    static platform::Bytes pack(const DepthPlane& plane);

    // Compressed only when that saves space, so incompressible frames cost no
    // extra bytes.
    static Encoded encode(const DepthPlane& plane);

    // Throws SorvaneError for bad dimensions, an unknown codec, a damaged
    // stream or a blob of the wrong length.
    static DepthPlane decode(platform::ByteView bytes, std::int64_t width, std::int64_t height,
                             std::string_view codec);

    // Copies one frame's depth map (32-bit float metres) and, when it has the
    // same size, its confidence map (one byte per pixel); without a usable
    // confidence map every confidence is 255 ("not available"). Gives nothing
    // when the depth map cannot be read (no memory, no pixels or a row stride
    // shorter than a row), so that the frame can be saved without depth.
    static std::optional<DepthPlane> copy(const CameraMapView& depth,
                                          const std::optional<CameraMapView>& confidence);
};

} // namespace sorvane
