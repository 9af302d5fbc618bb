#pragma once

#include "platform/depth_session/DepthSession.h"
#include "platform/depth_session/replay/DepthFusion.h"
#include "platform/depth_session/replay/ReplaySource.h"
#include "platform/depth_session/SteppedCamera.h"

#include <memory>
#include <string>

namespace platform::depth {

struct ReplayOptions {
    // Stepped time: frames come only from step(). Otherwise a worker thread
    // delivers them at their recorded times.
    bool steppedTime = false;
    // New mesh anchors at most this often, in seconds of capture time.
    double anchorInterval = 0.5;
    DepthFusion::Settings fusion;
};

// A depth camera that plays a recorded capture: each frame at its recorded
// time (the capture's intervals, on a clock that goes on rising when the
// capture starts over at its end), with the capture's picture, intrinsics,
// depth, confidence and poses. Mesh anchors are built by fusing the depth
// along the poses. A capture without poses plays as a camera standing still.
//
// It offers one video format, the capture's own; room capture and
// positioning maps cannot be had from a recording, so the session says room
// capture is unsupported and refuses to give a map.
class ReplayDepthSession final : public DepthSession, public SteppedCamera {
public:
    explicit ReplayDepthSession(std::unique_ptr<ReplaySource> source, ReplayOptions options = {});
    ~ReplayDepthSession() override;

    // The name of the capture being played.
    std::string captureName() const;

    DeviceSupport support() const override;
    CameraAuthorization authorization() const override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    std::vector<VideoFormat> supportedVideoFormats() const override;
    VideoFormat highResolutionFormat() const override;
    void setCallbacks(DepthSessionCallbacks callbacks, Executor executor) override;
    void run(const DepthConfiguration& configuration) override;
    void pause() override;
    void removeAnchor(const Uuid& id) override;
    FramePointer currentFrame() const override;
    void captureHighResolutionFrame(
        std::function<void(FramePointer frame, std::string error)> answer) override;
    void getPositioningMap(
        std::function<void(std::optional<Bytes> map, std::string error)> answer) override;
    MappingStatus mappingStatus() const override;

    FramePointer step() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::depth
