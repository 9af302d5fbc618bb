#pragma once

#include "SorvaneKit/Models/DepthPlane.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace orvex::bench {

// A LiDAR-sized plane (256 × 192) with noise, an object in the middle and
// mixed confidence, like the frames of a real recording. The same seed gives
// the same plane.
inline sorvane::DepthPlane scenePlane(int seed) {
    sorvane::DepthPlane p;
    p.width = 256;
    p.height = 192;
    std::mt19937 random(static_cast<unsigned>(seed));
    std::normal_distribution<float> noise(0.0f, 0.004f);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool object = std::hypot(x - 128.0, y - 96.0) < 40;
            p.metres.push_back((object ? 0.9f : 2.4f + 0.002f * static_cast<float>(y)) +
                               noise(random));
            p.confidence.push_back(object ? 2 : static_cast<std::uint8_t>(1 + (x + y) % 2));
        }
    }
    return p;
}

} // namespace orvex::bench
