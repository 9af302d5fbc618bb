#pragma once

#include "platform/image/Image.h"
#include "platform/tracker/TrackObjectRequest.h"

#include <memory>
#include <optional>

namespace platform::tracker {

// A rectangle in image pixels, origin at the top-left corner, y downwards.
struct PixelBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct CorrelationMatch {
    PixelBox box;
    double score = 0; // normalised cross-correlation at the match, 0…1
};

// Follows one image patch by normalised cross-correlation.
//
// The patch is resampled to a small working template (its longer side about
// 64 pixels for "accurate", 32 for "fast"). Each update searches a window
// around the previous box, at three scales for "accurate", and reports the
// best match with its correlation as the score. The template it matches is
// half the patch as first seen and half a slowly updated running average of
// recent matches: the first half keeps the tracker from drifting onto the
// surroundings, the second lets it follow gradual changes of lighting and
// compression. Because a missing or covered patch correlates poorly with
// both, the score falls well below 0.5 when the object is lost.
class CorrelationTracker {
public:
    // Starts from `box` on `image` (RGBA). Fails (PlatformError) when the box
    // is smaller than one pixel or does not overlap the image; parts of the
    // box outside the image take the colour of the nearest edge pixel.
    CorrelationTracker(const Image& image, const PixelBox& box, TrackingLevel level);
    ~CorrelationTracker();
    CorrelationTracker(const CorrelationTracker&) = delete;
    CorrelationTracker& operator=(const CorrelationTracker&) = delete;

    // Searches `image` around `previous` (the box the object had on the last
    // image, possibly corrected by the caller). Nothing when the search
    // window lies entirely outside the image. A patch without texture (a
    // flat colour) cannot be told from its surroundings and always scores 0.
    std::optional<CorrelationMatch> update(const Image& image, const PixelBox& previous);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::tracker
