#pragma once

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/Models/NormalizedBox.h"
#include "SorvaneKit/Models/NormalizedPoint.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// An object queued for tracking: the patch the user marked on one frame.
// Not stored; a tracking pass turns it into an ObjectTrack with the same id.
struct ObjectSeed {
    platform::Uuid id;
    std::string name;       // at most 100 characters
    std::int64_t frame = 0; // 0-based starting frame
    NormalizedBox box;      // the patch to follow
    // The tapped point; its position relative to the box is where depth is
    // sampled on every tracked frame.
    NormalizedPoint point;
    std::optional<std::int64_t> colorIndex;

    bool operator==(const ObjectSeed&) const = default;
};

} // namespace sorvane
