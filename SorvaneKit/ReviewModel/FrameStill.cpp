#include "SorvaneKit/ReviewModel/FrameStill.h"

#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace sorvane {

void FrameStill::writePng(const platform::Image& image, const std::filesystem::path& destination) {
    const std::string what = "Could not write the picture “" + destination.string() + "”: ";
    if (image.empty())
        throw platform::PlatformError(what + "the image is empty");
    std::vector<std::uint8_t> png;
    try {
        // OpenCV's encoders expect BGRA; the view steps rows by the stride.
        const cv::Mat rgba(image.height, image.width, CV_8UC4,
                           const_cast<std::uint8_t*>(image.data()), image.stride);
        cv::Mat bgra;
        cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
        if (!cv::imencode(".png", bgra, png))
            throw platform::PlatformError(what + "the PNG encoder failed");
    } catch (const cv::Exception& e) {
        throw platform::PlatformError(what + e.msg);
    }
    platform::files::writeAtomically(destination, png);
}

} // namespace sorvane
