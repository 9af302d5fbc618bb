#pragma once

namespace platform::tracker {

// A rectangle in the tracker's image coordinates: normalised to 0…1 on both
// axes like the rest of the program, but with the origin at the bottom-left
// corner and y growing upwards. `x`, `y` is the bottom-left corner.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    bool operator==(const Rect&) const = default;
};

// An object found in an image: where it is and how sure the tracker is
// (0 = not at all, 1 = certain).
struct DetectedObjectObservation {
    Rect boundingBox;
    double confidence = 1.0;

    bool operator==(const DetectedObjectObservation&) const = default;
};

} // namespace platform::tracker
