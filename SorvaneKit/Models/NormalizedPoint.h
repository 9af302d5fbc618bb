#pragma once

#include <cmath>

namespace sorvane {

// A point of the RGB image in the sensor's landscape orientation, divided by
// the image width and height; origin top-left.
struct NormalizedPoint {
    double x = 0;
    double y = 0;

    // Inside the image: both values finite and in [0, 1).
    bool isInImage() const {
        return std::isfinite(x) && std::isfinite(y) && x >= 0 && x < 1 && y >= 0 && y < 1;
    }

    bool operator==(const NormalizedPoint&) const = default;
};

} // namespace sorvane
