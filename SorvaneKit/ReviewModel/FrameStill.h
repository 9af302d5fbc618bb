#pragma once

#include "platform/image/Image.h"

#include <filesystem>

namespace sorvane {

// A video frame saved as a picture file, for looking at a recording outside
// the program.
class FrameStill {
public:
    // Writes `image` as an 8-bit RGBA PNG in one atomic write. Throws
    // PlatformError when the image cannot be encoded or the file written.
    static void writePng(const platform::Image& image, const std::filesystem::path& destination);
};

} // namespace sorvane
