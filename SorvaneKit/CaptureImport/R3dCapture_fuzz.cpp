// libFuzzer target for ".r3d" captures, read from their bytes as the import
// does: the archive, its metadata and the first frames. A capture must either
// be refused with SorvaneError or give frames that keep the reader's promises:
// landscape pictures and depth, a depth plane of width × height values with
// confidence 0…2 or 255, positive focal lengths and increasing times.

#include "SorvaneKit/CaptureImport/R3dCapture.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Frames past the first few exercise nothing new and only cost time.
constexpr std::size_t framesRead = 3;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "r3d fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        sorvane::R3dCapture capture(platform::Bytes(data, data + size), "fuzz.r3d");
        require(capture.frameCount() > 0, "a capture without frames was opened");
        require(capture.nominalFPS() >= 1, "the frame rate is below 1");
        double lastTime = 0;
        for (std::size_t i = 0; i < std::min(capture.frameCount(), framesRead); ++i) {
            const sorvane::CaptureFrame frame = capture.nextFrame();
            require(frame.picture.width >= frame.picture.height, "a portrait picture");
            require(frame.calibration.width == frame.picture.width &&
                        frame.calibration.height == frame.picture.height,
                    "the calibration is not the picture's");
            require(frame.calibration.fx > 0 && frame.calibration.fy > 0,
                    "a focal length is not positive");
            const sorvane::DepthPlane& d = frame.depth;
            require(d.width >= d.height && d.width > 0, "the depth is empty or portrait");
            const auto n = static_cast<std::size_t>(d.width * d.height);
            require(d.metres.size() == n && d.confidence.size() == n,
                    "the depth does not hold width × height values");
            require(std::all_of(d.confidence.begin(), d.confidence.end(),
                                [](std::uint8_t c) { return c <= 2 || c == 255; }),
                    "a confidence level out of range");
            require(i == 0 || frame.timestamp > lastTime, "the times do not increase");
            lastTime = frame.timestamp;
        }
    } catch (const sorvane::SorvaneError&) {
    }
    return 0;
}
