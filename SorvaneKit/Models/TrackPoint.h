#pragma once

#include "SorvaneKit/Models/NormalizedBox.h"
#include "SorvaneKit/Models/NormalizedPoint.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// One frame of an object track.
struct TrackPoint {
    std::int64_t frame = 0; // a frame id
    std::optional<NormalizedBox> box;
    std::optional<double> confidence; // the tracker's, 0 to 1
    std::string source;               // how the point came about
    std::optional<NormalizedPoint> samplePoint;
    std::optional<std::int64_t> segmentSeed; // frame where its tracking segment started

    bool operator==(const TrackPoint&) const = default;
};

} // namespace sorvane
