#pragma once

namespace sorvane {

// A point of the RGB image in the sensor's landscape orientation, divided by
// the image width and height; origin top-left.
struct NormalizedPoint {
    double x = 0;
    double y = 0;

    bool operator==(const NormalizedPoint&) const = default;
};

} // namespace sorvane
