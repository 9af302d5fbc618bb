#pragma once

// For tests: a capture recorded from the simulated camera, so that the
// replaying camera can be checked against a scene whose surfaces are known.

#include "platform/depth_session/replay/ReplaySource.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace platform::depth::testing {

// `seconds` of the scene's camera path at `format`, in stepped time: every
// frame's picture, intrinsics, pose, depth and confidence.
class RecordedSimulation : public ReplaySource {
public:
    RecordedSimulation(sim::Scene scene, VideoFormat format, double seconds) : format_(format) {
        scene.videoFormats = {format};
        sim::SimulationOptions options;
        options.steppedTime = true;
        options.seed = scene.seed;
        sim::SimulatedDepthSession camera(std::move(scene), options);
        DepthConfiguration configuration;
        configuration.sceneDepth = true;
        camera.run(configuration);
        const auto count = static_cast<int>(seconds * format.framesPerSecond);
        for (int i = 0; i < count; ++i) {
            const FramePointer frame = camera.step();
            if (!frame)
                throw std::runtime_error("the simulated camera stopped");
            ReplayFrame recorded;
            recorded.timestamp = frame->timestamp;
            recorded.image = *frame->capturedImage;
            recorded.intrinsics = frame->intrinsics;
            recorded.pose = frame->cameraTransform;
            recorded.depth = frame->sceneDepth;
            frames_.push_back(std::move(recorded));
        }
    }

    std::string name() const override { return "recorded simulation"; }
    std::size_t frameCount() const override { return frames_.size(); }
    VideoFormat format() const override { return format_; }
    ReplayFrame nextFrame() override {
        if (next_ >= frames_.size())
            throw std::logic_error("read past the end");
        return frames_[next_++];
    }
    void rewind() override { next_ = 0; }

private:
    VideoFormat format_;
    std::vector<ReplayFrame> frames_;
    std::size_t next_ = 0;
};

} // namespace platform::depth::testing
