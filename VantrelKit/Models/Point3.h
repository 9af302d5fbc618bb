#pragma once

#include <array>

namespace vantrel {

// A point or a size in metres (for sizes: x width, y height, z depth).
struct Point3 {
    float x = 0;
    float y = 0;
    float z = 0;

    static Point3 from(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }
    std::array<float, 3> vector() const { return {x, y, z}; }

    friend bool operator==(const Point3&, const Point3&) = default;
};

} // namespace vantrel
