#pragma once

#include "platform/image/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vantrel {

// Pictures of a house's reference video by their frame records' ticks: always
// the recorded frame itself, never a neighbour, in the sensor's landscape
// orientation (so that normalised points match the frame records), at most
// 1600 pixels on the longer side.
//
// A single-owner component: one call at a time (the review runs it on its
// own serial executor).
class VideoReader {
public:
    static constexpr int maximumSide = 1600;
    // How far the decoded frame may lie from the requested time: 1 ms.
    static constexpr std::int64_t toleranceTicks = 60;

    // Opens the movie. Throws platform::PlatformError for a missing,
    // unreadable or undecodable file, with the reason.
    explicit VideoReader(const std::filesystem::path& movie);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // The picture of the frame presented at `ticks`. Throws HouseError "The
    // exact reference frame could not be decoded." when no frame lies within
    // a millisecond of it, platform::PlatformError when decoding fails.
    platform::Image image(std::int64_t ticks);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantrel
