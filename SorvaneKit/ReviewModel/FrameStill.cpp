#include "SorvaneKit/ReviewModel/FrameStill.h"

namespace sorvane {

namespace {

// High enough that the tiles' edges stay clean for inspection.
constexpr int jpegQuality = 90;

} // namespace

void FrameStill::write(const platform::Image& image, const std::filesystem::path& destination,
                       platform::ImageFile::Format format) {
    platform::ImageFile::write(image, destination, format, jpegQuality);
}

} // namespace sorvane
