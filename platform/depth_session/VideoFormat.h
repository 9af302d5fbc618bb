#pragma once

#include <optional>
#include <span>
#include <string>

namespace platform::depth {

// One camera mode of the device: image size in the sensor's landscape
// orientation and frame rate.
struct VideoFormat {
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
    friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

// The format for video recording: among the formats with exactly 30 frames
// per second, the one whose width is closest to 1920 (the first of equal
// candidates). None when no format has 30 frames per second; the session's
// default format then stays.
std::optional<VideoFormat> recordingFormat(std::span<const VideoFormat> formats);

// "1920 × 1440 at 30 frames per second", for messages.
std::string formatText(const VideoFormat& format);

} // namespace platform::depth
