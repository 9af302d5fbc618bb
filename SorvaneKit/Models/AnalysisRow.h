#pragma once

#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/Models/NormalizedPoint.h"
#include "SorvaneKit/Models/TrackPoint.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// One line of an object's distance table; rows are identified by `frame`.
struct AnalysisRow {
    std::int64_t frame = 0;                   // 0-based; shown and exported 1-based
    double seconds = 0;                       // the frame's presentation time, gaps included
    std::optional<NormalizedPoint> point;     // the track point's usable point
    std::optional<double> trackingConfidence; // the tracker's, 0 to 1
    TrackPointSource source = TrackPointSource::lost; // the track point's, or lost
    Measurement measurement;
    std::string cameraTracking; // the frame record's

    bool operator==(const AnalysisRow&) const = default;
};

} // namespace sorvane
