#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// An 8-bit RGBA picture: four bytes per pixel in the order R, G, B, A,
// rows top to bottom, `stride` bytes from the start of one row to the next.
//
// Rows made by this type are padded to a multiple of 64 bytes, because the
// vectorised converters of the movie layer write whole groups of pixels past
// the last one of a row. Other code must always step rows by `stride`, never
// by width × 4. An OpenCV view is cv::Mat(height, width, CV_8UC4, data(),
// stride). ImageFile reads and writes it as PNG or JPEG.
struct Image {
    static constexpr int bytesPerPixel = 4;

    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> pixels; // height × stride bytes

    Image() = default;
    // Opaque black, rows padded as described above. Negative sizes are
    // treated as 0.
    Image(int width, int height);

    // An image whose pixels are all about to be overwritten: the rows are
    // padded as above, the contents are zero (not opaque black), which
    // spares filling large images twice.
    static Image forOverwrite(int width, int height);

    // The row stride this type uses for a given width.
    static std::size_t paddedStride(int width);

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* data() { return pixels.data(); }
    const std::uint8_t* data() const { return pixels.data(); }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * stride;
    }
    std::uint8_t* pixel(int x, int y) { return row(y) + static_cast<std::size_t>(x) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return row(y) + static_cast<std::size_t>(x) * 4;
    }

    // Sets every pixel to one colour.
    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
};

} // namespace platform
