#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "platform/depth_session/VideoFormat.h"
#include "platform/image/Image.h"

#include <cstddef>
#include <optional>
#include <string>

namespace platform::depth {

// One recorded frame as a capture kept it: the picture in the sensor's
// landscape orientation with its intrinsics, depth in metres (0 or NaN: no
// measurement) with confidence 0…2 (255: not known), and the camera's pose
// where the capture knows it.
struct ReplayFrame {
    double timestamp = 0; // seconds on the capture's own clock
    Image image;
    Intrinsics intrinsics;    // pixels of `image`
    std::optional<Mat4> pose; // camera-to-world, y up, looking along −z
    std::optional<SceneDepth> depth;
};

// A recorded capture read frame by frame, in order, from the start again
// after rewind(). Every fault throws an exception whose message names the
// capture and the fault.
class ReplaySource {
public:
    virtual ~ReplaySource() = default;

    // What the person knows the capture by (its file or folder name).
    virtual std::string name() const = 0;
    virtual std::size_t frameCount() const = 0;
    // The picture size and the rate the capture was made at.
    virtual VideoFormat format() const = 0;

    // The next frame; after the last one, throws.
    virtual ReplayFrame nextFrame() = 0;
    // Back to the first frame.
    virtual void rewind() = 0;
};

} // namespace platform::depth
