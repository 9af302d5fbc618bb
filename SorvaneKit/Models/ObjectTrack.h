#pragma once

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/Models/TrackPoint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

// An object the user followed through a recording.
struct ObjectTrack {
    platform::Uuid id;
    std::string name;
    std::int64_t seedFrame = 0; // frame where the user placed the patch
    std::vector<TrackPoint> points;
    std::optional<std::int64_t> colorIndex;

    bool operator==(const ObjectTrack&) const = default;
};

} // namespace sorvane
