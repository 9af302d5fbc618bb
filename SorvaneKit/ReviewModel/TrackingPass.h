#pragma once

#include "platform/image/Image.h"
#include "platform/tracker/DetectedObjectObservation.h"
#include "SorvaneKit/Models/ObjectTrack.h"
#include "SorvaneKit/Models/TrackPoint.h"
#include "SorvaneKit/ReviewModel/ObjectSeed.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace sorvane {

// Follows queued patches through a recording with the visual tracker: forward
// from the earliest seed to the last frame, then backward from the latest
// seed to the first, each seed joining its pass at its own frame. A tracker
// is dropped for the rest of a direction as soon as it is unsure or its
// sample point leaves the image; those frames stay "lost".
//
// The review worker runs it on its exact-frame images; tests run it on
// synthetic ones.
class TrackingPass {
public:
    // The exact image of a frame (0-based); throws when it cannot be decoded.
    using ImageSource = std::function<platform::Image(std::int64_t index)>;
    // Progress 0…1; may be empty.
    using Progress = std::function<void(double)>;

    static constexpr std::string_view invalidStartMessage =
        "Choose a valid starting frame for each object.";
    static constexpr double minimumConfidence = 0.5;
    // Boxes must be wider and taller than this share of the image.
    static constexpr double minimumBoxSize = 0.005;

    // One track per seed, in seed order, each with exactly one point per
    // frame of a recording of `frameCount` frames. Throws SorvaneError
    // (invalidStartMessage) for an empty seed list or a seed outside the
    // recording, OperationCancelled when `stop` is set (tested once per
    // frame), and passes on the image source's and the tracker's errors.
    // Images are requested only for frames where a tracker is active or a
    // seed starts, once per direction.
    static std::vector<ObjectTrack> run(const std::vector<ObjectSeed>& seeds,
                                        std::int64_t frameCount, const ImageSource& image,
                                        const Progress& progress, std::stop_token stop = {});

    // The point a tracker result gives on `frame`, or none when it is not
    // accepted: a confidence below minimumConfidence, a sample point
    // (anchored at `anchorX`, `anchorY` of the box) outside the image, or a
    // box no larger than minimumBoxSize either way.
    static std::optional<TrackPoint> accepted(const platform::tracker::DetectedObjectObservation& o,
                                              double anchorX, double anchorY, std::int64_t frame,
                                              std::int64_t segmentSeed);
};

} // namespace sorvane
