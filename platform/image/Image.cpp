/*
 * Allocates RGBA pictures with padded, zeroed rows; the sized constructor builds on that and then
 * paints the picture opaque black.
 */
#include "platform/image/Image.h"

#include <algorithm>

namespace platform {

std::size_t Image::paddedStride(int width) {
    const std::size_t bytes = static_cast<std::size_t>(std::max(width, 0)) * bytesPerPixel;
    // Rounds up to a multiple of 64: width 17 needs 68 bytes and gets 128, width 16 stays at 64.
    return (bytes + 63) / 64 * 64;
}

Image::Image(int width_, int height_) : Image(forOverwrite(width_, height_)) {
    fill(0, 0, 0, 255);
}

Image Image::forOverwrite(int width, int height) {
    Image image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.stride = paddedStride(image.width);
    image.pixels.resize(image.stride * static_cast<std::size_t>(image.height));
    return image;
}

void Image::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    for (int y = 0; y < height; ++y) {
        // Starting anew from row(y) skips the padding, which keeps its zeros.
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
}

} // namespace platform
