#pragma once

// Small movies whose frames can be recognised after lossy coding, for the
// tests and the benchmark of the movie layer. Frame i is a flat colour whose
// red level encodes i, with a white square in the top-left quarter so that a
// flip or a wrong channel order shows.

#include "platform/image/Image.h"
#include "platform/video_file/MovieWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform::video::testing {

inline int levelOf(int index) {
    return 20 + (index % 20) * 11;
}

inline Image frameImage(int width, int height, int index) {
    Image image(width, height);
    const int level = levelOf(index);
    image.fill(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(255 - level), 90);
    for (int y = 0; y < height / 4; ++y) {
        for (int x = 0; x < width / 4; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = p[1] = p[2] = 255;
        }
    }
    return image;
}

// True when `image` looks like frameImage(..., index) at any scale: the
// body's colour within a coding tolerance, the top-left corner white.
inline bool showsFrame(const Image& image, int index, int tolerance = 8) {
    if (image.empty()) {
        return false;
    }
    const int level = levelOf(index);
    const std::uint8_t* body = image.pixel(image.width * 3 / 4, image.height * 3 / 4);
    const std::uint8_t* corner = image.pixel(image.width / 10, image.height / 10);
    const auto near = [tolerance](int value, int expected) {
        return std::abs(value - expected) <= tolerance;
    };
    return near(body[0], level) && near(body[1], 255 - level) && near(body[2], 90) &&
           body[3] == 255 && near(corner[0], 255) && near(corner[1], 255) && near(corner[2], 255);
}

// Writes one frame per entry of `ticks` and finishes at `endTicks`.
inline void writeMovie(const std::filesystem::path& file, const MovieSettings& settings,
                       const std::vector<std::int64_t>& ticks, std::int64_t endTicks) {
    MovieWriter writer(file, settings);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        writer.append(frameImage(settings.width, settings.height, static_cast<int>(i)), ticks[i]);
    }
    writer.finish(endTicks);
}

} // namespace platform::video::testing
