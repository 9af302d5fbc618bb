#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageFile.h"

#include <filesystem>

namespace sorvane {

// A video frame saved as a picture file, for looking at a recording outside
// the program.
class FrameStill {
public:
    // Writes `image` as an 8-bit RGBA PNG or a JPEG (quality 90) in one
    // atomic write. Throws PlatformError when the image cannot be encoded or
    // the file written.
    static void write(const platform::Image& image, const std::filesystem::path& destination,
                      platform::ImageFile::Format format);
};

} // namespace sorvane
