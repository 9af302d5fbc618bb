/*
 * Describes one recording and works out its length from the last entry of its frame list.
 */
#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/time/Dates.h"
#include "SorvaneKit/Models/FrameRecord.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

// The content of a recording's "manifest.json".
struct ClipManifest {
    std::int64_t formatVersion = 1;
    platform::Uuid id;
    std::string name;
    platform::dates::TimePoint createdAt{};
    std::string device;
    std::int64_t nominalFPS = 0;
    std::int64_t droppedVideoFrames = 0;
    std::vector<FrameRecord> frames;
    bool isDemo = false;

    // The last frame lasts one nominal frame interval.
    double duration() const {
        // Relies on the frames being in time order. With a last frame at 60000 ticks and 30 FPS
        // the result is 1 + 1/30 s; an empty list gives one interval, and a rate of zero or less
        // counts as 1, which avoids dividing by zero.
        const double last = frames.empty() ? 0.0 : frames.back().seconds();
        return last + 1.0 / static_cast<double>(std::max<std::int64_t>(nominalFPS, 1));
    }

    bool operator==(const ClipManifest&) const = default;
};

} // namespace sorvane
