#pragma once

#include "platform/tracker/DetectedObjectObservation.h"
#include "SorvaneKit/Models/NormalizedPoint.h"

#include <algorithm>

namespace sorvane {

// A rectangle in normalized image coordinates; `x`, `y` is its top-left corner.
struct NormalizedBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The patch centred on `point` (pushed inside the image at the edges),
    // `fraction` of the image width wide (0.02 to 0.8). With `aspect` = image
    // width ÷ height the patch is square in pixels.
    static NormalizedBox around(const NormalizedPoint& point, double fraction, double aspect) {
        const double w = std::min(std::max(fraction, 0.02), 0.8);
        const double h = std::min(aspect * w, 0.8);
        return {std::min(1 - w, std::max(point.x - w / 2, 0.0)),
                std::min(1 - h, std::max(point.y - h / 2, 0.0)), w, h};
    }

    // The box in the tracker's convention (origin bottom-left), and back.
    platform::tracker::Rect visionRect() const { return {x, 1 - y - height, width, height}; }
    static NormalizedBox fromVisionRect(const platform::tracker::Rect& r) {
        return {r.minX(), 1 - r.maxY(), r.width, r.height};
    }

    bool operator==(const NormalizedBox&) const = default;
};

} // namespace sorvane
