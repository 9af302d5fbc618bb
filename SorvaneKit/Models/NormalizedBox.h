#pragma once

namespace sorvane {

// A rectangle in normalized image coordinates; `x`, `y` is its top-left corner.
struct NormalizedBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const NormalizedBox&) const = default;
};

} // namespace sorvane
