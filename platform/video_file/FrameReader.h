#pragma once

#include "platform/image/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::video {

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// One decoded frame: its image and the time it is presented at, in ticks of
// 1/60000 s.
struct VideoImage {
    Image image;
    std::int64_t ticks = 0;
};

// Reads the frames of a movie by their exact presentation time.
//
// Images come in the stored orientation (a display rotation in the file is
// ignored), scaled down so that the longer side is at most `maximumSide`
// (never scaled up), as RGBA.
//
// The reader keeps its decoder between calls: asking for the frame after the
// last one read costs one decode, and it seeks only when a request goes
// backwards or lies beyond the next key frame (key frames are found in the
// movie's index). Asking for the last frame read again costs no decoding.
//
// A single-owner object: one call at a time. Every failure throws
// PlatformError naming the file and the reason.
class FrameReader {
public:
    // Opens the movie and its video decoder. Fails for a missing, unreadable
    // or damaged file, one without a video track, or an undecodable codec.
    FrameReader(const std::filesystem::path& file, int maximumSide);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    const std::filesystem::path& file() const;

    // The image of the frame presented at exactly `ticks`. There is no
    // neighbour substitute: when no frame has this time the call fails.
    // `ticks` of the result always equals the request; it is there for
    // callers that compare the actual time with the requested one.
    VideoImage copyFrame(std::int64_t ticks);

    // The frames one after another in presentation order, whatever their
    // times: the first call after opening gives the first frame, each later
    // one the frame after the last frame read (by either call); nothing once
    // the movie ends. For movies made elsewhere, whose times need not be the
    // ones a caller knows, and whose frames may be stored out of order.
    std::optional<VideoImage> nextFrame();

    // Presentation times of all frames in ascending order, from the index
    // (no decoding). For movies whose frames are stored out of presentation
    // order (B-frames) these are the decode times instead; movies of
    // MovieWriter have none.
    std::vector<std::int64_t> frameTimes() const;

    // The time in ticks at which the track ends (for a MovieWriter movie, the
    // end time given to finish()).
    std::int64_t durationTicks() const;

    // Frames the decoder has produced since opening: the cost of the reads,
    // for measurements.
    std::uint64_t decodedFrameCount() const;

    // Stored size of the frames, and the size of the images returned.
    ImageSize storedSize() const;
    ImageSize outputSize() const;

    // `size` fitted into a square of `maximumSide` keeping the aspect ratio
    // (the longer side becomes `maximumSide`), or `size` itself when it fits.
    static ImageSize fittedSize(ImageSize size, int maximumSide);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::video
