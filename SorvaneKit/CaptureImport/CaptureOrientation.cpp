/*
 * Turns portrait pictures, depth planes and intrinsics a quarter counter-clockwise into landscape.
 * The three overloads follow the same mapping and must change together, or depth and intrinsics
 * would no longer fit the picture.
 */
#include "SorvaneKit/CaptureImport/CaptureOrientation.h"

#include <cstddef>
#include <cstring>

namespace sorvane::orientation {

platform::Image toLandscape(const platform::Image& portrait) {
    const int w = portrait.width;
    const int h = portrait.height;
    platform::Image out = platform::Image::forOverwrite(h, w);
    // Landscape pixel (x, y) shows portrait pixel (w − 1 − y, x).
    for (int y = 0; y < w; ++y) {
        std::uint8_t* row = out.row(y);
        // The rightmost portrait column becomes the top row: with w = 3, row 0 reads column 2.
        const int sourceX = w - 1 - y;
        for (int x = 0; x < h; ++x)
            std::memcpy(row + static_cast<std::size_t>(x) * 4, portrait.pixel(sourceX, x), 4);
    }
    return out;
}

DepthPlane toLandscape(const DepthPlane& portrait) {
    const std::int64_t w = portrait.width;
    const std::int64_t h = portrait.height;
    DepthPlane out;
    out.width = h;
    out.height = w;
    out.metres.resize(portrait.metres.size());
    out.confidence.resize(portrait.confidence.size());
    for (std::int64_t y = 0; y < w; ++y) {
        for (std::int64_t x = 0; x < h; ++x) {
            // With w = 3 and h = 4, landscape (1, 0) is index 1 and reads index 1 · 3 + 2 = 5.
            // Confidence uses the same indices, so it needs as many values as the depth.
            const auto to = static_cast<std::size_t>(y * h + x);
            const auto from = static_cast<std::size_t>(x * w + (w - 1 - y));
            out.metres[to] = portrait.metres[from];
            out.confidence[to] = portrait.confidence[from];
        }
    }
    return out;
}

CameraCalibration toLandscape(const CameraCalibration& portrait) {
    // The camera's axes turn with the image: landscape x is portrait y and
    // landscape y is portrait −x.
    return CameraCalibration{portrait.height, portrait.width,
                             portrait.fy,     portrait.fx,
                             portrait.cy,     static_cast<double>(portrait.width) - portrait.cx};
}

} // namespace sorvane::orientation
