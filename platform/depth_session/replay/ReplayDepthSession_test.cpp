/*
 * Checks the replaying camera against captures whose surfaces are known: a made-up wall with exact
 * depth and a walk recorded from the simulated camera. WallCapture supplies the wall's frames,
 * Recorder collects what the session reports, and Replay joins the two to a session without an
 * executor, so in stepped time the callbacks have run by the time step() returns. The last test
 * lets the worker thread deliver the frames instead, and so reads the recorder under its mutex.
 */
#include "platform/depth_session/replay/RecordedSimulation.h"
#include "platform/depth_session/replay/ReplayDepthSession.h"
#include "platform/depth_session/simulated/Scene.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform::depth {
namespace {

constexpr int depthWidth = 64;
constexpr int depthHeight = 48;
constexpr float wallDistance = 2.0f; // the wall is the plane z = −2 of the world

// A camera walking sideways in front of a wall at irregular intervals:
// exact depth of the wall, confidence by column, poses moving along x.
class WallCapture : public ReplaySource {
public:
    // The gaps are 0.1, 0.05, 0.25 and 0.1 s, so a replay that just counted frame periods would
    // fail the comparison of times.
    std::vector<double> times{0.0, 0.1, 0.15, 0.4, 0.5};
    bool withPoses = true;
    bool withConfidence = true;
    // The default −1 matches no frame, so nothing throws.
    int failAt = -1; // the frame whose reading throws
    int rewinds = 0;

    std::string name() const override { return "wall.r3d"; }
    std::size_t frameCount() const override { return times.size(); }
    VideoFormat format() const override { return {128, 96, 10}; }
    void rewind() override {
        next_ = 0;
        ++rewinds;
    }
    ReplayFrame nextFrame() override {
        if (next_ >= times.size())
            throw std::logic_error("read past the end");
        const int index = static_cast<int>(next_++);
        if (index == failAt)
            throw std::runtime_error("Cannot read “wall.r3d” entry “rgbd/3.depth”: damaged.");
        ReplayFrame frame;
        // Starts at 50 instead of 0, so the session has to subtract the time of the first frame.
        frame.timestamp = 50 + times[static_cast<std::size_t>(index)];
        frame.image = Image(128, 96);
        // The first channel is 0, 40, 80, 120 or 160, so one pixel tells which frame of the
        // capture is shown.
        frame.image.fill(static_cast<std::uint8_t>(index * 40), 0, 0);
        // The optical axis goes through the middle of the picture. The 64 pixels to either side,
        // at a focal length of 100, reach 64 / 100 × 2 = 1.28 m along the wall.
        frame.intrinsics = {100, 100, 64, 48};
        if (withPoses)
            frame.pose = Mat4::translation({0.1f * static_cast<float>(index), 0, 0});
        SceneDepth depth;
        depth.depth.width = depthWidth;
        depth.depth.height = depthHeight;
        // A row takes 272 bytes, of which 256 are depth: code that ignores the row length would
        // read the wrong pixels.
        depth.depth.bytesPerRow = depthWidth * 4 + 16;
        depth.depth.bytes.assign(depth.depth.bytesPerRow * depthHeight, 0);
        ConfidenceMap confidence{depthWidth, depthHeight, depthWidth, {}};
        confidence.bytes.resize(depthWidth * depthHeight);
        for (int y = 0; y < depthHeight; ++y)
            for (int x = 0; x < depthWidth; ++x) {
                depth.depth.row(y)[x] = x == 0 ? 0.0f : wallDistance; // no depth in column 0
                // The confidence runs 0, 1, 2 across the columns. With the fusion's default
                // minimum of 1, every third column is left out of the surface.
                confidence.row(y)[x] = static_cast<std::uint8_t>(x % 3);
            }
        if (withConfidence)
            depth.confidence = std::move(confidence);
        frame.depth = std::move(depth);
        return frame;
    }

private:
    std::size_t next_ = 0;
};

// Collects the frames and failures of a session. The callbacks take the mutex because in real time
// they run on the session's worker thread, while the test waits on `changed`.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FramePointer> frames;
    std::vector<std::string> failures;

    DepthSessionCallbacks callbacks() {
        DepthSessionCallbacks c;
        c.frameUpdated = [this](const FramePointer& f) {
            std::lock_guard lock(mutex);
            frames.push_back(f);
            changed.notify_all();
        };
        c.failed = [this](const std::string& m) {
            std::lock_guard lock(mutex);
            failures.push_back(m);
            changed.notify_all();
        };
        return c;
    }
};

struct Replay {
    WallCapture* capture = nullptr;
    std::unique_ptr<ReplayDepthSession> session;
    Recorder recorder;

    explicit Replay(bool stepped = true, std::unique_ptr<WallCapture> source = nullptr) {
        if (!source)
            source = std::make_unique<WallCapture>();
        capture = source.get();
        ReplayOptions options;
        options.steppedTime = stepped;
        // In the first pass this gives new anchors at 0 and 0.4 s; the frames at 0.1, 0.15 and 0.5
        // s repeat the list made before them.
        options.anchorInterval = 0.2;
        session = std::make_unique<ReplayDepthSession>(std::move(source), options);
        // Without an executor the callbacks run inside step(), so the tests can look at the
        // recorder right after it.
        session->setCallbacks(recorder.callbacks(), nullptr);
    }
};

DepthConfiguration depthAndMesh() {
    DepthConfiguration configuration;
    configuration.sceneDepth = true;
    configuration.meshReconstruction = true;
    return configuration;
}

TEST(ReplayDepthSession, PlaysEveryFrameAtItsRecordedTimeAndGoesOnRisingAfterTheEnd) {
    Replay replay;
    EXPECT_EQ(replay.session->supportedVideoFormats(), (std::vector<VideoFormat>{{128, 96, 10}}));
    EXPECT_EQ(replay.session->highResolutionFormat(), (VideoFormat{128, 96, 10}));
    EXPECT_EQ(replay.session->step(), nullptr); // not running yet
    replay.session->run(depthAndMesh());

    std::vector<double> times;
    // Twelve steps play the five frames twice and the first two a third time, so the capture
    // starts over twice.
    for (int i = 0; i < 12; ++i) {
        const FramePointer frame = replay.session->step();
        ASSERT_TRUE(frame);
        EXPECT_EQ(replay.session->currentFrame(), frame);
        times.push_back(frame->timestamp);
        EXPECT_EQ(frame->imageWidth, 128);
        EXPECT_EQ(frame->capturedImage->pixel(5, 5)[0], (i % 5) * 40);
        EXPECT_EQ(frame->cameraTransform.position().x, 0.1f * static_cast<float>(i % 5));
        EXPECT_EQ(frame->viewMatrix, rigidInverse(frame->cameraTransform));
        EXPECT_EQ(frame->tracking, TrackingState::normal());
    }
    ASSERT_EQ(replay.recorder.frames.size(), 12u);
    // The capture's own intervals; after its last frame one frame period
    // (0.1 s at 10 per second), then the capture again.
    const double expected[] = {0, 0.1, 0.15, 0.4, 0.5, 0.6, 0.7, 0.75, 1.0, 1.1, 1.2, 1.3};
    // Each pass begins 0.6 s after the one before: 0.5 s of capture and one period of 0.1 s. Step
    // 7, the third frame of the second pass, is therefore due at 0.6 + 0.15 = 0.75 s.
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[0], expected[i], 1e-9) << i;

    // Running again starts the capture over, the clock still rising.
    replay.session->run(depthAndMesh());
    const FramePointer again = replay.session->step();
    ASSERT_TRUE(again);
    // The value 0 belongs to the capture's first frame; the twelfth step had ended on the second.
    EXPECT_EQ(again->capturedImage->pixel(5, 5)[0], 0);
    EXPECT_GT(again->timestamp, times.back());
}

TEST(ReplayDepthSession, PassesDepthAndConfidenceOnlyWhenAskedFor) {
    for (bool sceneDepth : {true, false}) {
        SCOPED_TRACE(sceneDepth);
        Replay replay;
        DepthConfiguration configuration;
        configuration.sceneDepth = sceneDepth;
        replay.session->run(configuration);
        const FramePointer frame = replay.session->step();
        ASSERT_TRUE(frame);
        // The capture has depth, but no mesh was asked for, so nothing is fused.
        EXPECT_TRUE(frame->anchors.empty());
        ASSERT_EQ(frame->sceneDepth.has_value(), sceneDepth);
        if (!sceneDepth)
            continue;
        const SceneDepth& depth = *frame->sceneDepth;
        EXPECT_EQ(depth.depth.width, depthWidth);
        EXPECT_EQ(depth.depth.row(7)[0], 0.0f);
        // Row 7 comes out right only if the padding at the end of each row is respected.
        EXPECT_EQ(depth.depth.row(7)[9], wallDistance);
        ASSERT_TRUE(depth.confidence);
        // Column 5 has the confidence 5 % 3 = 2.
        EXPECT_EQ(depth.confidence->row(3)[5], 2);
    }
}

// The fused surface lies on the wall, comes in pieces whose ids last from
// one update to the next, and a removed piece comes back under a new id.
TEST(ReplayDepthSession, BuildsMeshAnchorsOnTheRecordedSurface) {
    Replay replay;
    replay.session->run(depthAndMesh());
    FramePointer frame;
    // One whole pass; the anchors of the fifth frame were extracted at 0.4 s, with the fourth.
    for (int i = 0; i < 5; ++i)
        frame = replay.session->step();
    ASSERT_TRUE(frame);
    ASSERT_FALSE(frame->anchors.empty());
    std::size_t vertices = 0;
    float left = 1e9f, right = -1e9f;
    for (const auto& anchor : frame->anchors) {
        ASSERT_GT(anchor->faceCount, 0u);
        for (std::size_t v = 0; v < anchor->vertexCount; ++v) {
            const Vec3 p = anchor->transform.transformPoint(anchor->vertex(v));
            // The tolerance is just over one voxel of 0.02 m.
            EXPECT_NEAR(p.z, -wallDistance, 0.021f);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            ++vertices;
        }
        for (std::size_t f = 0; f < anchor->faceCount; ++f)
            for (int corner = 0; corner < 3; ++corner)
                ASSERT_LT(anchor->faceIndex(f, corner), anchor->vertexCount);
    }
    EXPECT_GT(vertices, 1000u);
    // The view is 1.28 m wide at 2 m; the camera moved 0.4 m to the right.
    EXPECT_LT(left, -1.0f);
    // At the last extraction the camera stood at x = 0.3, from where the view reaches to about 0.3
    // + 1.28 = 1.58 m.
    EXPECT_GT(right, 1.4f);
    EXPECT_EQ(replay.session->mappingStatus(), MappingStatus::mapped);

    std::vector<Uuid> ids;
    for (const auto& anchor : frame->anchors)
        ids.push_back(anchor->id);
    const Uuid removed = ids.front();
    replay.session->removeAnchor(removed);
    ASSERT_EQ(replay.session->currentFrame(), frame); // frames already made keep theirs
    FramePointer later;
    // These frames come at 0.6, 0.7 and 0.75 s. The last extraction was at 0.4 s and the interval
    // is 0.2 s, so at least one of them brings new anchors.
    for (int i = 0; i < 3; ++i)
        later = replay.session->step();
    std::size_t kept = 0;
    for (const auto& anchor : later->anchors) {
        EXPECT_NE(anchor->id, removed);
        kept += std::count(ids.begin(), ids.end(), anchor->id);
    }
    // Every piece but the removed one is found again under its old id.
    EXPECT_EQ(kept, ids.size() - 1);
}

// A walk a quarter of the way round the object scene's vase, recorded from
// the simulated camera and played back: the fused surface near the vase
// lies on the scene's surfaces to within a fraction of a voxel.
TEST(ReplayDepthSession, FusesARecordedWalkOntoTheScenesSurfaces) {
    const sim::Scene scene = sim::Scene::builtIn("object");
    ReplayOptions options;
    options.steppedTime = true;
    // Ten seconds at 3 frames per second make 30 recorded frames, and the loop below plays each of
    // them once. The scene is copied into the recording, so it is still there for the comparison.
    ReplayDepthSession session(
        std::make_unique<testing::RecordedSimulation>(scene, VideoFormat{160, 120, 3}, 10),
        options);
    session.run(depthAndMesh());
    FramePointer frame;
    for (int i = 0; i < 30; ++i)
        frame = session.step();
    ASSERT_TRUE(frame);
    const sim::SceneSnapshot snapshot = sim::snapshot(scene, 0);
    const Vec3 vase{1.4f, 0.91f, 1.4f}; // its middle, on the table
    double sum = 0;
    std::size_t near = 0;
    for (const auto& anchor : frame->anchors)
        for (std::size_t v = 0; v < anchor->vertexCount; ++v) {
            const Vec3 p = anchor->transform.transformPoint(anchor->vertex(v));
            // Leaves out the rest of the room, so the mean speaks only for the surfaces close to
            // the vase.
            if (length(p - vase) > 0.4f)
                continue;
            // Tries every triangle of the scene and keeps the smallest distance. The table counts
            // as well as the vase, since both lie within the radius.
            float nearest = 1e9f;
            for (const sim::SnapshotMesh& mesh : snapshot.meshes)
                for (const auto& f : mesh.faces)
                    nearest =
                        std::min(nearest, length(p - closestOnTriangle(p, mesh.positions[f[0]],
                                                                       mesh.positions[f[1]],
                                                                       mesh.positions[f[2]])));
            sum += nearest;
            ++near;
        }
    // Keeps the mean from resting on a handful of vertices, or from dividing by zero when there
    // are none.
    ASSERT_GT(near, 1000u);
    const double mean = sum / static_cast<double>(near);
    std::cout << near << " fused vertices near the vase, mean distance to the scene " << mean * 1000
              << " mm\n";
    // 5 mm is a quarter of the default voxel of 20 mm.
    EXPECT_LT(mean, 0.005);
}

TEST(ReplayDepthSession, ACaptureWithoutPosesStandsStillAndOffersNoRoomCaptureOrMap) {
    auto source = std::make_unique<WallCapture>();
    source->withPoses = false;
    Replay replay(true, std::move(source));
    const DeviceSupport support = replay.session->support();
    EXPECT_TRUE(support.sceneDepth);
    EXPECT_TRUE(support.meshReconstruction);
    EXPECT_FALSE(support.roomCapture);
    // Has to be asked before run(), after which the status is never notAvailable again.
    EXPECT_EQ(replay.session->mappingStatus(), MappingStatus::notAvailable);
    replay.session->run(depthAndMesh());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(replay.session->step()->cameraTransform, Mat4::identity());

    std::string mapError;
    // The answer is given before the call returns, as there is no executor, so the captured
    // variables can be checked right below.
    replay.session->getPositioningMap([&](std::optional<Bytes> map, std::string error) {
        EXPECT_FALSE(map);
        mapError = error;
    });
    EXPECT_EQ(mapError, "A replayed capture has no positioning map.");
    FramePointer highResolution;
    replay.session->captureHighResolutionFrame([&](FramePointer frame, std::string error) {
        EXPECT_EQ(error, "");
        highResolution = frame;
    });
    EXPECT_EQ(highResolution, replay.session->currentFrame());
}

TEST(ReplayDepthSession, SaysWhatWentWrongAndStops) {
    {
        Replay replay;
        DepthConfiguration configuration;
        configuration.videoFormat = VideoFormat{1920, 1440, 30};
        replay.session->run(configuration);
        // The refused format kept the run from starting, so there is no frame to step to.
        EXPECT_EQ(replay.session->step(), nullptr);
        ASSERT_EQ(replay.recorder.failures.size(), 1u);
        EXPECT_EQ(replay.recorder.failures[0],
                  "The replayed capture does not offer the video format 1920 × 1440 at 30 frames "
                  "per second; it was recorded at 128 × 96 at 10 frames per second.");
    }
    auto source = std::make_unique<WallCapture>();
    // The frames 0, 1 and 2 play, and reading the fourth throws.
    source->failAt = 3;
    Replay replay(true, std::move(source));
    replay.session->run(depthAndMesh());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(replay.session->step());
    EXPECT_EQ(replay.session->step(), nullptr);
    // After the failure the session is stopped: this step reads nothing and so adds no second
    // message.
    EXPECT_EQ(replay.session->step(), nullptr);
    ASSERT_EQ(replay.recorder.failures.size(), 1u);
    EXPECT_EQ(replay.recorder.failures[0], "The replayed capture stopped: Cannot read “wall.r3d” "
                                           "entry “rgbd/3.depth”: damaged.");
    EXPECT_EQ(replay.recorder.frames.size(), 3u);
}

TEST(ReplayDepthSession, InRealTimeAWorkerDeliversTheFramesUntilPaused) {
    Replay replay(false);
    EXPECT_EQ(replay.session->step(), nullptr);
    replay.session->run(depthAndMesh());
    {
        std::unique_lock lock(replay.recorder.mutex);
        // Seven frames are more than the capture's five, so the timestamps compared below span a
        // start over. They take about 0.7 s to play; the 30 s only bound the wait on a slow
        // machine.
        ASSERT_TRUE(replay.recorder.changed.wait_for(
            lock, std::chrono::seconds(30), [&] { return replay.recorder.frames.size() >= 7; }));
        for (std::size_t i = 1; i < replay.recorder.frames.size(); ++i)
            EXPECT_GT(replay.recorder.frames[i]->timestamp,
                      replay.recorder.frames[i - 1]->timestamp);
    }
    // Called with the recorder's mutex released: pause() joins the worker, which may be waiting
    // for that mutex in a callback.
    replay.session->pause();
    std::size_t delivered = 0;
    {
        std::lock_guard lock(replay.recorder.mutex);
        delivered = replay.recorder.frames.size();
    }
    // Longer than the capture's widest gap of 0.25 s, so a worker still running would have
    // delivered another frame by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard lock(replay.recorder.mutex);
    EXPECT_EQ(replay.recorder.frames.size(), delivered);
    EXPECT_TRUE(replay.recorder.failures.empty());
}

} // namespace
} // namespace platform::depth
