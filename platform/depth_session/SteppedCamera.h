#pragma once

#include "platform/depth_session/DepthFrame.h"

namespace platform::depth {

// A camera in stepped time: frames come only when asked for, one frame
// period (or the recorded interval) after the previous, so that a run is
// exactly repeatable. The command line and the tests drive cameras this way.
class SteppedCamera {
public:
    virtual ~SteppedCamera() = default;
    // Makes the next frame, hands it to the frame callback through the
    // executor and returns it. None while the camera does not run.
    virtual FramePointer step() = 0;
};

} // namespace platform::depth
