// The tracking pass of the review worker, kept apart from the worker's other
// operations because it is the only one that drives the visual tracker.
#include "SorvaneKit/ReviewModel/ReviewWorker.h"
#include "SorvaneKit/ReviewModel/TrackingPass.h"

#include <utility>

namespace sorvane {

std::vector<ObjectTrack> ReviewWorker::track(const std::vector<ObjectSeed>& seeds,
                                             const std::function<void(double)>& progress,
                                             std::stop_token stop) {
    return TrackingPass::run(
        seeds, static_cast<std::int64_t>(clip_.manifest.frames.size()),
        [this](std::int64_t index) { return image(index); }, progress, std::move(stop));
}

} // namespace sorvane
