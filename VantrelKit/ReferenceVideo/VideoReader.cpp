#include "VantrelKit/ReferenceVideo/VideoReader.h"

#include "platform/video_file/FrameReader.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <vector>

namespace vantrel {

struct VideoReader::State {
    platform::video::FrameReader reader;
    std::vector<std::int64_t> times; // presentation times, ascending

    explicit State(const std::filesystem::path& movie)
        : reader(movie, maximumSide), times(reader.frameTimes()) {}
};

VideoReader::VideoReader(const std::filesystem::path& movie)
    : state_(std::make_unique<State>(movie)) {}

VideoReader::~VideoReader() = default;

platform::Image VideoReader::image(std::int64_t ticks) {
    // The movie's frame nearest to the request; a record and its movie frame
    // agree to the tick when both were written together, but a movie remuxed
    // elsewhere may round its times.
    const auto& times = state_->times;
    auto next = std::lower_bound(times.begin(), times.end(), ticks);
    std::int64_t best = -1;
    std::int64_t bestDistance = toleranceTicks;
    for (auto it : {next, next == times.begin() ? times.end() : next - 1}) {
        if (it == times.end())
            continue;
        const std::int64_t distance = *it > ticks ? *it - ticks : ticks - *it;
        if (distance < bestDistance) {
            best = *it;
            bestDistance = distance;
        }
    }
    if (best < 0)
        throw HouseError("The exact reference frame could not be decoded.");
    return std::move(state_->reader.copyFrame(best).image);
}

} // namespace vantrel
