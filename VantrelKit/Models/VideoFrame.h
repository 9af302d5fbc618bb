#pragma once

#include "VantrelKit/Models/Pose.h"

#include <cstdint>
#include <string>

namespace vantrel {

// Video time unit: ticks of 1/60000 s from the first frame.
inline constexpr std::int64_t ticksPerSecond = 60000;

// The camera record of one frame of the reference video (or of one photo).
struct VideoFrame {
    std::int64_t ticks = 0; // presentation time
    Pose camera;            // camera-to-world; the camera looks along −z
    std::int64_t width = 0; // image size the intrinsics refer to, pixels
    std::int64_t height = 0;
    float fx = 0; // focal lengths, pixels
    float fy = 0;
    float cx = 0; // principal point, pixels
    float cy = 0;
    std::string tracking; // "normal", "limited" or "unavailable"

    double seconds() const { return static_cast<double>(ticks) / ticksPerSecond; }

    friend bool operator==(const VideoFrame&, const VideoFrame&) = default;
};

} // namespace vantrel
