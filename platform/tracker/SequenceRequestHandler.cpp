/*
 * Checks each request's box, turns it into image pixels and hands it to the correlation tracker
 * kept under that request's serial number, then turns the match back into normalised coordinates.
 * The map of trackers is the state that links one perform to the next: a serial without an entry
 * gets a new tracker, built from the current image. A throw ends the loop, so earlier requests
 * keep their new results and later ones are left untouched.
 */
#include "platform/tracker/SequenceRequestHandler.h"

#include "platform/base/PlatformError.h"
#include "platform/tracker/CorrelationTracker.h"

#include <cmath>

namespace platform::tracker {

namespace {

// Boxes further outside than this are not positions a tracker could have
// produced; searching around them would only waste memory.
constexpr double reach = 2.0;

void checkBox(const Rect& r) {
    const bool sensible = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                          std::isfinite(r.height) && r.width > 0 && r.height > 0 &&
                          r.width <= reach && r.height <= reach && r.x >= -reach && r.x <= reach &&
                          r.y >= -reach && r.y <= reach;
    if (!sensible)
        throw PlatformError("The tracked region is not a valid rectangle.");
}

// The y axis flips here: y 0.25 and height 0.25 on 240 rows give a top of (1 - 0.5) * 240 = 120.
PixelBox toPixels(const Rect& r, const Image& image) {
    return {r.x * image.width, (1.0 - r.maxY()) * image.height, r.width * image.width,
            r.height * image.height};
}

Rect toRect(const PixelBox& b, const Image& image) {
    const double w = image.width;
    const double h = image.height;
    return {b.x / w, 1.0 - (b.y + b.height) / h, b.width / w, b.height / h};
}

} // namespace

SequenceRequestHandler::SequenceRequestHandler() = default;
SequenceRequestHandler::~SequenceRequestHandler() = default;

void SequenceRequestHandler::perform(const std::vector<TrackObjectRequest*>& requests,
                                     const Image& image, ImageOrientation) {
    if (image.empty())
        throw PlatformError("The image to track in is empty.");
    for (TrackObjectRequest* request : requests) {
        request->results_.clear();
        const Rect& input = request->inputObservation.boundingBox;
        checkBox(input);
        const PixelBox box = toPixels(input, image);
        auto found = trackers_.find(request->serial_);
        if (found == trackers_.end()) {
            // The tracker is built before the map changes, so if its constructor throws, the
            // request still counts as new next time.
            trackers_.emplace(request->serial_, std::make_unique<CorrelationTracker>(
                                                    image, box, request->trackingLevel));
            request->results_.push_back({input, 1.0});
            continue;
        }
        if (const auto match = found->second->update(image, box))
            request->results_.push_back({toRect(match->box, image), match->score});
    }
}

} // namespace platform::tracker
