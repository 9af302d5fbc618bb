#pragma once

#include "SorvaneKit/Models/CameraCalibration.h"

#include <cstdint>
#include <string>

namespace sorvane {

// Time scale of recorded movies and of `FrameRecord::ticks`.
inline constexpr std::int32_t movieTimescale = 60000;

// One saved frame of a recording.
struct FrameRecord {
    std::int64_t id = 0;    // position in the manifest's frame list
    std::int64_t ticks = 0; // 1/60000 s since the first saved frame
    double arTimestamp = 0; // the camera's own timestamp, seconds
    CameraCalibration calibration;
    std::int64_t depthWidth = 0; // 0 when the codec is "missing"
    std::int64_t depthHeight = 0;
    // Where the blob starts in "depth.bin"; for a "missing" frame the file's
    // length when the frame was saved.
    std::uint64_t depthOffset = 0;
    std::int64_t depthLength = 0;
    std::string depthCodec;     // "lzfse", "raw" or "missing"
    std::string cameraTracking; // "normal", "unavailable", "limited_…" or "synthetic"

    double seconds() const { return static_cast<double>(ticks) / movieTimescale; }

    bool operator==(const FrameRecord&) const = default;
};

} // namespace sorvane
