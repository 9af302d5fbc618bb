#pragma once

#include "platform/depth_session/DepthSession.h"
#include "platform/depth_session/SteppedCamera.h"
#include "platform/depth_session/simulated/Scene.h"

#include <memory>

namespace platform::depth::sim {

struct SimulationOptions {
    std::uint64_t seed = 1; // noise; with the scene, fixes every pixel of a stepped run
    // Stepped time: frames come only from step(), each one frame period
    // after the previous, so a run is exactly repeatable. Otherwise a worker
    // thread delivers frames in real time at the format's rate.
    bool steppedTime = false;
    CameraAuthorization authorization = CameraAuthorization::authorized;
    // The answer requestAccess() gives when undecided.
    bool grantsAccess = true;
    DeviceSupport support{true, true, true};
    // Makes every high-resolution capture fail (to try the fallback).
    bool highResolutionFails = false;
};

// A depth camera session that films a synthetic scene: colour at the chosen
// video format, depth and confidence at 256 × 192 like the real sensor, mesh
// anchors for the surfaces it has seen (stable ids), tracking that is
// limited while initialising, on fast motion and on featureless views, and a
// positioning map that a later session relocalises against.
//
// The camera follows the scene's camera path, or a pose the person sets
// (manual driving); switching between the two is smooth for tracking.
class SimulatedDepthSession final : public DepthSession, public SteppedCamera {
public:
    static constexpr int depthWidth = 256;
    static constexpr int depthHeight = 192;

    explicit SimulatedDepthSession(Scene scene, SimulationOptions options = {});
    ~SimulatedDepthSession() override;

    const Scene& scene() const;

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

    // Stepped time only: renders the next frame, one frame period after the
    // last, hands it to the frame callback through the executor and returns
    // it. None while the session is not running.
    FramePointer step() override;
    // Seconds of scene time since run().
    double sceneTime() const;

    // The person drives the camera: from now on the camera stays at `pose`
    // (camera-to-world) until the next call or followPath().
    void setManualPose(const Mat4& pose);
    // Back to the scene's camera path, continuing from the current scene time.
    void followPath();
    bool followingPath() const;
    // The pose of the latest frame (or the path's start before any frame).
    Mat4 cameraPose() const;

    // Events a real device has, for trying the callers' handling.
    void simulateInterruption();
    void simulateInterruptionEnd();
    void simulateFailure(const std::string& message);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::depth::sim
