#pragma once

#include <cstdint>

namespace sorvane {

// Intrinsics of the full-resolution RGB image of one frame, in the sensor's
// native landscape orientation whatever way the device was held.
struct CameraCalibration {
    std::int64_t width = 0;  // pixels
    std::int64_t height = 0; // pixels
    double fx = 0;           // focal lengths in pixels
    double fy = 0;
    double cx = 0; // principal point in pixels
    double cy = 0;

    bool operator==(const CameraCalibration&) const = default;
};

} // namespace sorvane
