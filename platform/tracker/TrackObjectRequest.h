#pragma once

#include "platform/tracker/DetectedObjectObservation.h"

#include <cstdint>
#include <vector>

namespace platform::tracker {

// How much work a tracker spends per image: "accurate" searches at several
// scales on a finer template, "fast" at one scale on a coarser one.
enum class TrackingLevel { accurate, fast };

// Orientation of the image handed to a tracker. Recorded frames are always
// tracked in the orientation they were stored in.
enum class ImageOrientation { up };

// Follows one object from image to image. The request only carries what to
// follow and receives the results; the following itself is done by the
// SequenceRequestHandler it is performed on, which keeps the object's
// appearance from one image to the next.
//
// `inputObservation` is where the object was last seen: the handler searches
// around it. The caller moves it on after each result it accepts.
class TrackObjectRequest {
public:
    explicit TrackObjectRequest(const DetectedObjectObservation& detectedObject);

    DetectedObjectObservation inputObservation;
    TrackingLevel trackingLevel = TrackingLevel::accurate;

    // The observations of the last perform: one, or none when there was
    // nothing to search (the object's last box lies entirely outside the
    // image).
    const std::vector<DetectedObjectObservation>& results() const { return results_; }

private:
    friend class SequenceRequestHandler;

    std::uint64_t serial_;
    std::vector<DetectedObjectObservation> results_;
};

} // namespace platform::tracker
