#pragma once

#include <cstdint>
#include <vector>

namespace sorvane {

// One decoded depth map with its confidence, both row-major, top row first.
struct DepthPlane {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<float> metres;            // depth along the camera axis, as delivered
    std::vector<std::uint8_t> confidence; // 0 low, 1 medium, 2 high, 255 not available

    bool operator==(const DepthPlane&) const = default;
};

} // namespace sorvane
