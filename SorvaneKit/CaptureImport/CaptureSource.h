#pragma once

#include "platform/image/Image.h"
#include "SorvaneKit/Models/CameraCalibration.h"
#include "SorvaneKit/Models/DepthPlane.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// A camera pose, camera-to-world, in our axes: the camera looks along −z
// with y up. `rotation` is a unit quaternion (x, y, z, w).
struct CapturePose {
    std::array<double, 4> rotation{0, 0, 0, 1};
    std::array<double, 3> translation{0, 0, 0};

    bool operator==(const CapturePose&) const = default;
};

// One frame of a capture made by another app, already brought into the
// recording's terms: the picture and the depth in the sensor's landscape
// orientation, intrinsics of that picture, depth in metres with confidence
// 0…2 (255 where the capture has none).
struct CaptureFrame {
    platform::Image picture;
    double timestamp = 0; // seconds on the capture's own clock
    CameraCalibration calibration;
    DepthPlane depth;
    std::optional<CapturePose> pose;
};

// A capture read frame by frame, so that a long one never has to be held in
// memory. Frames come in order, each once; every fault of the capture throws
// SorvaneError naming the capture's file and the fault.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    virtual std::size_t frameCount() const = 0;
    // The frame rate the capture was made at.
    virtual std::int64_t nominalFPS() const = 0;
    // What the recording's `device` says about where it came from.
    virtual std::string device() const = 0;

    // The next frame; the first call gives frame 0.
    virtual CaptureFrame nextFrame() = 0;
};

} // namespace sorvane
