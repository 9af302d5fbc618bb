/*
 * Turns seeds into full-length tracks by following each patch away from its seed frame in both
 * directions. run() checks the seeds, prepares one track per seed and then walks the frames twice
 * with one lambda, upward and then downward. At each frame the live trackers search the picture
 * first, accepted() turns a result into a point or refuses it, and only then do the seeds of that
 * frame start. Both walks write into the same tracks but never to the same point: one fills the
 * frames after a seed, the other those before it.
 */
#include "SorvaneKit/ReviewModel/TrackingPass.h"

#include "platform/tracker/SequenceRequestHandler.h"
#include "platform/tracker/TrackObjectRequest.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/OperationCancelled.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace sorvane {

namespace {

using platform::tracker::DetectedObjectObservation;
using platform::tracker::ImageOrientation;
using platform::tracker::SequenceRequestHandler;
using platform::tracker::TrackingLevel;
using platform::tracker::TrackObjectRequest;

// The working state of one seed during one direction of a pass. Each has its
// own handler: a handler carries the appearance of what it follows, so
// trackers are never shared.
struct PatchTracker {
    // Also the position of this seed's track, because run() builds its tracks in seed order.
    std::size_t seedIndex;
    // Not owned: it points into the caller's seed list, which outlives the pass.
    const ObjectSeed* seed;
    std::unique_ptr<SequenceRequestHandler> handler;
    std::unique_ptr<TrackObjectRequest> request;
    // Where the sample point sits in the box, as a share of its size.
    double anchorX;
    double anchorY;

    // A box at x 0.2 with width 0.4 and a sample point at x 0.3 gives anchorX 0.25. The box must
    // have a size other than zero, as both sides are divided by it.
    PatchTracker(std::size_t index, const ObjectSeed& s)
        : seedIndex(index), seed(&s), handler(std::make_unique<SequenceRequestHandler>()),
          request(std::make_unique<TrackObjectRequest>(
              DetectedObjectObservation{s.box.visionRect(), 1.0})),
          anchorX((s.point.x - s.box.x) / s.box.width),
          anchorY((s.point.y - s.box.y) / s.box.height) {
        request->trackingLevel = TrackingLevel::accurate;
    }

    void perform(const platform::Image& image) {
        handler->perform({request.get()}, image, ImageOrientation::up);
    }
};

// The seed's frame must lie in 0 to frameCount − 1, which run() checks first.
ObjectTrack initialTrack(const ObjectSeed& seed, std::int64_t frameCount) {
    ObjectTrack track;
    track.id = seed.id;
    track.name = seed.name;
    track.seedFrame = seed.frame;
    track.colorIndex = seed.colorIndex;
    track.points.resize(static_cast<std::size_t>(frameCount));
    // Starting every frame as lost means the pass has nothing to write when a tracker is dropped.
    for (std::int64_t i = 0; i < frameCount; ++i) {
        TrackPoint& p = track.points[static_cast<std::size_t>(i)];
        p.frame = i;
        p.source = TrackPointSource::lost;
    }
    track.points[static_cast<std::size_t>(seed.frame)] = TrackPoint{
        seed.frame, seed.box, std::nullopt, TrackPointSource::seed, seed.point, seed.frame};
    return track;
}

} // namespace

std::optional<TrackPoint> TrackingPass::accepted(const DetectedObjectObservation& o, double anchorX,
                                                 double anchorY, std::int64_t frame,
                                                 std::int64_t segmentSeed) {
    // Written as a negated comparison so that a confidence that is not a number is refused too.
    if (!(o.confidence >= minimumConfidence))
        return std::nullopt;
    const NormalizedBox b = NormalizedBox::fromVisionRect(o.boundingBox);
    const NormalizedPoint anchored{b.x + b.width * anchorX, b.y + b.height * anchorY};
    // Only the sample point has to be inside; the box itself may stick out over the edge of the
    // image.
    if (!anchored.isInImage() || !(b.width > minimumBoxSize) || !(b.height > minimumBoxSize))
        return std::nullopt;
    return TrackPoint{frame, b, o.confidence, TrackPointSource::vision, anchored, segmentSeed};
}

std::vector<ObjectTrack> TrackingPass::run(const std::vector<ObjectSeed>& seeds,
                                           std::int64_t frameCount, const ImageSource& image,
                                           const Progress& progress, std::stop_token stop) {
    const auto byFrame = [](const ObjectSeed& a, const ObjectSeed& b) {
        return a.frame < b.frame;
    };
    // Must come before the searches below, whose results cannot be dereferenced for an empty list.
    if (seeds.empty())
        throw SorvaneError(std::string(invalidStartMessage));
    const std::int64_t lo = std::min_element(seeds.begin(), seeds.end(), byFrame)->frame;
    const std::int64_t hi = std::max_element(seeds.begin(), seeds.end(), byFrame)->frame;
    if (lo < 0 || hi >= frameCount)
        throw SorvaneError(std::string(invalidStartMessage));

    std::vector<ObjectTrack> tracks;
    tracks.reserve(seeds.size());
    for (const ObjectSeed& seed : seeds)
        tracks.push_back(initialTrack(seed, frameCount));

    // Seeds grouped by frame, since several may start on the same one.
    std::map<std::int64_t, std::vector<std::size_t>> startingAt;
    for (std::size_t i = 0; i < seeds.size(); ++i)
        startingAt[seeds[i].frame].push_back(i);

    // Frames of both walks together: with 12 frames and seeds on 3 and 7, 9 forward plus 8
    // backward make 17.
    const double total = static_cast<double>(frameCount - lo + hi + 1);
    std::int64_t steps = 0;

    const auto runDirection = [&](std::int64_t start, std::int64_t direction) {
        std::vector<PatchTracker> active;
        for (std::int64_t s = start; s >= 0 && s < frameCount; s += direction) {
            if (stop.stop_requested())
                throw OperationCancelled();
            const auto starting = startingAt.find(s);
            if (!active.empty() || starting != startingAt.end()) {
                // Fetched once and shared by all trackers of this frame, running or starting.
                const platform::Image picture = image(s);

                std::vector<PatchTracker> kept;
                for (PatchTracker& tracker : active) {
                    tracker.perform(picture);
                    const auto& results = tracker.request->results();
                    if (results.empty())
                        continue;
                    const DetectedObjectObservation& observation = results.front();
                    const auto point = accepted(observation, tracker.anchorX, tracker.anchorY, s,
                                                tracker.seed->frame);
                    if (!point)
                        continue;
                    // The next search starts from this box. It is set only after acceptance, so a
                    // refused result never steers a tracker.
                    tracker.request->inputObservation = observation;
                    tracks[tracker.seedIndex].points[static_cast<std::size_t>(s)] = *point;
                    // Comes last because the move leaves this tracker without its handler and
                    // request.
                    kept.push_back(std::move(tracker));
                }
                active = std::move(kept);

                if (starting != startingAt.end()) {
                    // Starting after the loop above keeps a new tracker from being run twice on
                    // its first picture. Its result is not read: the run only introduces the patch
                    // to the handler, and the seed point stays as it was set.
                    for (const std::size_t index : starting->second) {
                        PatchTracker tracker(index, seeds[index]);
                        tracker.perform(picture);
                        active.push_back(std::move(tracker));
                    }
                }
            }
            // Skipped frames count too, so progress keeps moving after all trackers are dropped.
            ++steps;
            if (steps % 5 == 0 && progress)
                progress(static_cast<double>(steps) / total);
        }
    };
    runDirection(lo, +1);
    runDirection(hi, -1);
    if (progress)
        progress(1.0);
    return tracks;
}

} // namespace sorvane
