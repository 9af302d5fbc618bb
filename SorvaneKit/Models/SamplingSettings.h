#pragma once

#include <cstdint>

namespace sorvane {

// How a distance is sampled from a depth map.
struct SamplingSettings {
    std::uint8_t minimumConfidence = 1; // 0 low, 1 medium, 2 high
    std::int64_t radius = 1;            // half size of the neighbourhood in depth pixels
    double maximumRange = 5.0;          // metres

    bool operator==(const SamplingSettings&) const = default;
};

} // namespace sorvane
