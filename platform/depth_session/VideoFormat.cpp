/*
 * Picks the format for recording in one pass over the offered formats, and words a format for
 * messages.
 */
#include "platform/depth_session/VideoFormat.h"

#include <cstdlib>

namespace platform::depth {

std::optional<VideoFormat> recordingFormat(std::span<const VideoFormat> formats) {
    std::optional<VideoFormat> best;
    for (const VideoFormat& f : formats) {
        if (f.framesPerSecond != 30)
            continue;
        // Only a strictly closer width replaces the best so far: 1280 is 640 away and beats 3840,
        // which is 1920 away.
        if (!best || std::abs(f.width - 1920) < std::abs(best->width - 1920))
            best = f;
    }
    return best;
}

std::string formatText(const VideoFormat& f) {
    return std::to_string(f.width) + " × " + std::to_string(f.height) + " at " +
           std::to_string(f.framesPerSecond) + " frames per second";
}

} // namespace platform::depth
