// libFuzzer target for the per-frame depth blobs of "depth.bin". The first
// three bytes are the frame's record (width and height up to 64, the codec
// named by the manifest, an unknown one included), the rest is the blob. A
// blob must either be refused with SorvaneError or give a plane of exactly
// width × height values that packs back to the blob's plane and survives
// encode and decode bit for bit (NaN included).

#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using sorvane::DepthCodec;
using sorvane::DepthPlane;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "depth codec fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    // 0 and widths beyond 64 are kept reachable: bad dimensions must be refused.
    const std::int64_t width = data[0] == 255 ? -1 : data[0] % 66;
    const std::int64_t height = data[1] == 255 ? std::int64_t{1} << 40 : data[1] % 66;
    const char* codecs[] = {"lzfse", "raw", "LZFSE", ""};
    const char* codec = codecs[data[2] % 4];
    const platform::ByteView blob(data + 3, size - 3);

    DepthPlane plane;
    try {
        plane = DepthCodec::decode(blob, width, height, codec);
    } catch (const sorvane::SorvaneError&) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(width * height);
    require(plane.width == width && plane.height == height, "the plane has other dimensions");
    require(plane.metres.size() == n && plane.confidence.size() == n,
            "the plane does not hold width × height values");
    const platform::Bytes packed = DepthCodec::pack(plane);
    if (std::string_view(codec) == "raw")
        require(packed.size() == blob.size() &&
                    std::equal(packed.begin(), packed.end(), blob.data()),
                "a raw blob packs back differently");

    const DepthCodec::Encoded encoded = DepthCodec::encode(plane);
    const DepthPlane back = DepthCodec::decode(encoded.bytes, width, height, encoded.codec);
    require(DepthCodec::pack(back) == packed, "an encoded plane decodes differently");
    return 0;
}
