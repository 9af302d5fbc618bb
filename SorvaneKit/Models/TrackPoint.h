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

    // Where depth is sampled on this frame: none for points blanked by track
    // separation, else the sample point, else the centre of the box.
    std::optional<NormalizedPoint> point() const {
        if (source == "object_overlap" || source == "identity_uncertain")
            return std::nullopt;
        if (samplePoint)
            return samplePoint;
        if (box)
            return NormalizedPoint{box->x + box->width / 2, box->y + box->height / 2};
        return std::nullopt;
    }

    bool operator==(const TrackPoint&) const = default;
};

} // namespace sorvane
