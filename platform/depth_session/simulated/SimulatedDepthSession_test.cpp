/*
 * Drives a simulated depth camera through a small synthetic room and checks what comes out.
 * testRoom() builds the scene, open() wires a session to a Recorder, and stepTimes() pulls frames
 * one period at a time, so stepped results can be checked as soon as a call returns. Two tests
 * also run in real time, where results arrive through a SerialQueue and must be waited for or
 * drained. Frame counts follow from the rates: a second of initialising is 30 frames at the
 * default format and 5 at the slow one.
 */
#include "platform/depth_session/simulated/PositioningMap.h"
#include "platform/depth_session/simulated/SceneRaycast.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/dispatch/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace platform::depth::sim {
namespace {

// A single key at time 0 keeps the shape in place for the whole run. Rotation is in degrees, turn
// first and tilt second: {0, -90, 0} lays an upright plane flat as a floor, {180, 0, 0} turns a
// wall to face the other way.
Shape staticShape(Shape::Kind kind, std::string name, Vec3 size, Vec3 position, Vec3 rotation,
                  Texture::Pattern pattern) {
    Shape shape;
    shape.kind = kind;
    shape.name = std::move(name);
    shape.size = size;
    shape.texture.pattern = pattern;
    shape.path.keys = {{0, position, rotation, std::nullopt}};
    return shape;
}

// A small room: a checkered floor, a brick back wall 3 m in front of the
// start, a plain wall behind the camera's path, a textured box on the floor and a
// box that slides along the left. Tiny video formats keep every frame cheap.
Scene testRoom(std::string name = "test room") {
    using P = Texture::Pattern;
    // The order of the shapes matters: tests refer to them by index, with floor 0, back wall 1,
    // plain wall 2, crate 3 and slider 4. Put new shapes at the end.
    Scene scene;
    scene.name = std::move(name);
    scene.seed = 7;
    // The first format is the one used when a configuration names none. The second is the largest
    // and so serves for high-resolution captures; the third is the one slowConfiguration() asks
    // for.
    scene.videoFormats = {{160, 120, 30}, {320, 240, 15}, {128, 96, 5}};
    scene.shapes.push_back(
        staticShape(Shape::Kind::plane, "floor", {6, 6, 0}, {0, 0, 0}, {0, -90, 0}, P::checker));
    // The wall is 3 m high and centred at 1.5 m, so it stands on the floor. The camera starts at z
    // = 1.5, which leaves 4.5 m between the two.
    scene.shapes.push_back(staticShape(Shape::Kind::plane, "back wall", {6, 3, 0}, {0, 1.5f, -3},
                                       {0, 0, 0}, P::bricks));
    // The solid pattern gives tracking nothing to hold on to. The camera path looks towards
    // negative z, so this wall comes into view only when a test turns the camera round.
    scene.shapes.push_back(staticShape(Shape::Kind::plane, "plain wall", {6, 3, 0}, {0, 1.5f, 3},
                                       {180, 0, 0}, P::solid));
    // The centre height of 0.3 m is half the edge length, which rests the box on the floor.
    scene.shapes.push_back(staticShape(Shape::Kind::box, "crate", {0.6f, 0.6f, 0.6f},
                                       {0.4f, 0.3f, -1.5f}, {20, 0, 0}, P::noise));
    Shape slider = staticShape(Shape::Kind::box, "slider", {0.5f, 0.5f, 0.5f}, {-1, 0.25f, -1},
                               {0, 0, 0}, P::stripes);
    // A second key is what makes this shape move: 1 m along z in 4 seconds. Moving shapes must not
    // become mesh anchors, and the anchor test relies on this one to show it.
    slider.path.keys.push_back({4, {-1, 0.25f, -2}, {0, 0, 0}, std::nullopt});
    scene.shapes.push_back(slider);
    // A slow walk that keeps the room in view.
    scene.camera.keys = {{0, {0, 1.4f, 1.5f}, {}, Vec3{0, 0.6f, -2}},
                         {20, {0.4f, 1.4f, 1.0f}, {}, Vec3{0, 0.6f, -2}}};
    // The walk covers about 0.64 m in 20 seconds, roughly 1 mm a frame at 30 frames per second, so
    // following the path never counts as fast motion.
    return scene;
}

// Index of the slider in testRoom(); it has to change if shapes are inserted before it.
constexpr std::size_t movingShape = 4;

// Names no video format, so the session takes the scene's first one, 160 × 120 at 30.
DepthConfiguration fullConfiguration() {
    DepthConfiguration configuration;
    configuration.sceneDepth = true;
    configuration.meshReconstruction = true;
    return configuration;
}

// Five frames a second: a second of initialising, relocalising or mapping
// takes five frames, which keeps the longer stories quick.
DepthConfiguration slowConfiguration() {
    DepthConfiguration configuration = fullConfiguration();
    // Has to equal one of the formats testRoom() offers, rate included, or run() reports a failure
    // instead of starting.
    configuration.videoFormat = VideoFormat{128, 96, 5};
    return configuration;
}

// Collects what a session reports; with no executor the session calls at once.
struct Recorder {
    // Guards frames and failures, which a real-time session fills from another thread. The two
    // counters are outside it, so with an executor read them only after the queue has drained.
    std::mutex mutex;
    std::vector<FramePointer> frames;
    std::vector<std::string> failures;
    int interruptions = 0;
    int interruptionEnds = 0;

    // The callbacks capture this, so the recorder must outlive the session. Tests declare it
    // first, which makes it the later one to be destroyed.
    DepthSessionCallbacks callbacks() {
        DepthSessionCallbacks c;
        c.frameUpdated = [this](const FramePointer& f) {
            std::lock_guard lock(mutex);
            frames.push_back(f);
        };
        c.failed = [this](const std::string& m) {
            std::lock_guard lock(mutex);
            failures.push_back(m);
        };
        c.interrupted = [this] {
            ++interruptions;
        };
        c.interruptionEnded = [this] {
            ++interruptionEnds;
        };
        return c;
    }
    // Takes the lock so that it can be called while frames still arrive; stepped tests read the
    // vector directly.
    std::size_t frameCount() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

SimulationOptions stepped(std::uint64_t seed = 1) {
    SimulationOptions options;
    options.steppedTime = true;
    options.seed = seed;
    return options;
}

// Callbacks are set before the caller can call run(), so a refusal by run() is recorded too. The
// null executor makes them arrive on the calling thread, before step() or run() returns.
std::unique_ptr<SimulatedDepthSession> open(Recorder& recorder, Scene scene = testRoom(),
                                            SimulationOptions options = stepped()) {
    auto session = std::make_unique<SimulatedDepthSession>(std::move(scene), options);
    session->setCallbacks(recorder.callbacks(), nullptr);
    return session;
}

// Returns only the last frame; the earlier ones are still in the recorder. The result is null when
// count is zero or the session is not running at the last step.
FramePointer stepTimes(SimulatedDepthSession& session, int count) {
    FramePointer last;
    for (int i = 0; i < count; ++i)
        last = session.step();
    return last;
}

// Sorted, so that two frames can be compared whatever order their anchors come in. Duplicates stay
// in and would make a comparison fail.
std::vector<Uuid> anchorIds(const DepthFrame& frame) {
    std::vector<Uuid> ids;
    for (const auto& anchor : frame.anchors)
        ids.push_back(anchor->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Copies width × 4 bytes from each row and leaves out any padding behind them, so only real pixels
// are compared.
std::vector<std::uint8_t> imageBytes(const Image& image) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < image.height; ++y)
        bytes.insert(bytes.end(), image.row(y), image.row(y) + image.width * 4);
    return bytes;
}

TEST(SimulatedDepthSession, OffersTheDeviceFormatsUnlessTheSceneNarrowsThem) {
    Scene open = testRoom();
    // With no formats in the scene the session falls back to the device's own list.
    open.videoFormats.clear();
    const SimulatedDepthSession device(open);
    const std::vector<VideoFormat> expected{{1920, 1440, 60}, {1920, 1440, 30}, {1920, 1080, 60},
                                            {1920, 1080, 30}, {1280, 960, 60},  {1280, 960, 30},
                                            {1280, 720, 60},  {3840, 2880, 30}};
    EXPECT_EQ(device.supportedVideoFormats(), expected);
    EXPECT_EQ(device.highResolutionFormat(), (VideoFormat{3840, 2880, 30}));

    const SimulatedDepthSession narrowed(testRoom());
    EXPECT_EQ(narrowed.supportedVideoFormats(), testRoom().videoFormats);
    // The largest format is chosen by size, not by place: here it is the middle entry, in the
    // device list above it is the last.
    EXPECT_EQ(narrowed.highResolutionFormat(), (VideoFormat{320, 240, 15}));
}

TEST(SimulatedDepthSession, SteppedRunsRepeatByteForByteAndTheSeedChangesOnlyNoise) {
    Recorder ra, rb, rc;
    // Sessions a and b share seed 1; c differs only in its seed, 2.
    auto a = open(ra), b = open(rb), c = open(rc, testRoom(), stepped(2));
    for (auto* s : {a.get(), b.get(), c.get()})
        s->run(fullConfiguration());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const FramePointer fa = a->step(), fb = b->step(), fc = c->step();
        ASSERT_TRUE(fa && fb && fc);
        // Stops the test before the depth maps are dereferenced below.
        ASSERT_TRUE(fa->sceneDepth && fb->sceneDepth && fc->sceneDepth);
        EXPECT_EQ(imageBytes(*fa->capturedImage), imageBytes(*fb->capturedImage));
        EXPECT_EQ(fa->sceneDepth->depth.bytes, fb->sceneDepth->depth.bytes);
        EXPECT_EQ(fa->sceneDepth->confidence->bytes, fb->sceneDepth->confidence->bytes);
        EXPECT_EQ(fa->timestamp, fb->timestamp);
        // Another seed leaves the colour image as it is and changes the depth, so noise is
        // confined to the measurements.
        EXPECT_EQ(imageBytes(*fa->capturedImage), imageBytes(*fc->capturedImage));
        EXPECT_NE(fa->sceneDepth->depth.bytes, fc->sceneDepth->depth.bytes);
    }
    // The picture is not blank: the room is in view.
    const auto pixels = imageBytes(*a->currentFrame()->capturedImage);
    // An image of one flat colour would have at most four different byte values, one for each byte
    // of a pixel, so more than 20 means there is real content.
    EXPECT_GT(std::set<std::uint8_t>(pixels.begin(), pixels.end()).size(), 20u);
}

TEST(SimulatedDepthSession, FramesCarryTimestampsIntrinsicsAndPosesOfThePath) {
    Recorder recorder;
    auto session = open(recorder);
    EXPECT_EQ(session->step(), nullptr); // not running
    session->run(fullConfiguration());
    // run() only starts the session; the first frame exists after the first step().
    EXPECT_EQ(session->currentFrame(), nullptr);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const FramePointer frame = session->step();
        ASSERT_TRUE(frame);
        // The first frame is at scene time 0, not one period in: n = 3 gives 0.1 s. Timestamps add
        // a base of 1000 to this.
        const double t = n / 30.0;
        EXPECT_DOUBLE_EQ(frame->timestamp, 1000.0 + t);
        EXPECT_DOUBLE_EQ(session->sceneTime(), t);
        // Compared exactly, since the frame's pose must be the path's own value at that time, with
        // no noise on it.
        EXPECT_EQ(frame->cameraTransform, session->scene().camera.poseAt(t));
        EXPECT_EQ(frame->cameraTransform, session->cameraPose());
        EXPECT_EQ(frame->viewMatrix, rigidInverse(frame->cameraTransform));
        // Both focal lengths derive from the width: 0.74 × 160 = 118.4. Using the height for fy
        // would give pixels that are not square.
        EXPECT_FLOAT_EQ(frame->intrinsics.fx, 0.74f * 160);
        EXPECT_FLOAT_EQ(frame->intrinsics.fy, 0.74f * 160);
        EXPECT_FLOAT_EQ(frame->intrinsics.cx, 80);
        EXPECT_FLOAT_EQ(frame->intrinsics.cy, 60);
        EXPECT_EQ(frame->imageWidth, 160);
        EXPECT_EQ(frame->imageHeight, 120);
        EXPECT_EQ(frame->capturedImage->width, 160);
        EXPECT_EQ(frame->capturedImage->height, 120);
        ASSERT_TRUE(frame->sceneDepth);
        const DepthMap& depth = frame->sceneDepth->depth;
        EXPECT_EQ(depth.width, 256);
        EXPECT_EQ(depth.height, 192);
        // 256 floats take 1024 bytes, and rows are longer than that on purpose. Readers have to go
        // through bytesPerRow or row(); treating the bytes as one packed array would shift every
        // row after the first.
        EXPECT_GT(depth.bytesPerRow, 256u * 4);
        EXPECT_EQ(depth.bytes.size(), depth.bytesPerRow * 192);
        ASSERT_TRUE(frame->sceneDepth->confidence);
        EXPECT_EQ(frame->sceneDepth->confidence->bytes.size(),
                  frame->sceneDepth->confidence->bytesPerRow * 192);
        // Compares pointers: step(), currentFrame() and the callback all hand out the same frame
        // object.
        EXPECT_EQ(session->currentFrame(), frame);
        EXPECT_EQ(recorder.frames.back(), frame);
    }
    EXPECT_EQ(recorder.frames.size(), 4u);

    // Another format; no depth asked for, none given. A later run continues
    // the clock.
    DepthConfiguration plain;
    plain.videoFormat = VideoFormat{320, 240, 15};
    // Running again without a pause is allowed and takes up the new configuration.
    session->run(plain);
    const FramePointer frame = session->step();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->capturedImage->width, 320);
    EXPECT_FLOAT_EQ(frame->intrinsics.fx, 0.74f * 320);
    EXPECT_FALSE(frame->sceneDepth);
    EXPECT_GT(frame->timestamp, 1000.0 + 3 / 30.0);
    // Scene time starts again at 0 with each run(), while the timestamp goes on rising, so
    // consumers see frames in order across runs.
    EXPECT_EQ(frame->cameraTransform, session->scene().camera.poseAt(0));
}

// Casts a ray of its own through a grid of depth pixels and compares the hit with the measured
// value, which checks intrinsics, pose, stride and depth convention together.
TEST(SimulatedDepthSession, DepthIsTheSceneAlongEachPixelsRayReadThroughTheStride) {
    Recorder recorder;
    auto session = open(recorder);
    session->run(fullConfiguration());
    const FramePointer frame = stepTimes(*session, 5);
    ASSERT_TRUE(frame && frame->sceneDepth);
    const DepthMap& depth = frame->sceneDepth->depth;
    const ConfidenceMap& confidence = *frame->sceneDepth->confidence;
    // Intrinsics belong to the 160 × 120 image and must be scaled to the depth map. The factor is
    // 1.6 both ways: fx becomes 189.44 and the centre (128, 96).
    const Intrinsics k = frame->intrinsics.scaled(160, 120, depth.width, depth.height);
    // Taken at the time of the last frame, 4/30 s, so that the sliding box is where the camera saw
    // it.
    const SceneSnapshot scene = snapshot(session->scene(), session->sceneTime());
    const Mat4& pose = frame->cameraTransform;
    const Vec3 forward = pose.transformDirection({0, 0, -1});
    int compared = 0, matched = 0;
    // Every eighth pixel each way gives 24 rows × 32 columns, 768 samples, of which more than 400
    // must be confident enough to compare.
    for (int y = 3; y < depth.height; y += 8)
        for (int x = 5; x < depth.width; x += 8) {
            // Pixels of the lowest confidence carry no promise about their depth and are left out.
            if (confidence.row(y)[x] < 1)
                continue;
            // The half moves to the pixel's centre. y is negated because image rows run downwards
            // while the camera's y axis points up, and z is -1 because the camera looks along
            // negative z.
            const Vec3 ray{(static_cast<float>(x) + 0.5f - k.cx) / k.fx,
                           -(static_cast<float>(y) + 0.5f - k.cy) / k.fy, -1};
            const auto hit = raycast(scene, pose.position(), pose.transformDirection(ray));
            ASSERT_TRUE(hit) << x << "," << y;
            // Depth is the distance along the viewing direction, not along the ray. On a wall
            // squarely 3 m ahead, the pixel at x = 253 also reads 3 m, though its ray is about 3.6
            // m long.
            const float expected = dot(hit->point - pose.position(), forward);
            const float measured = depth.row(y)[x];
            ++compared;
            // Allows 2 cm plus 2 % of the distance for noise: 8 cm at 3 m.
            if (std::abs(measured - expected) < 0.02f + 0.02f * expected)
                ++matched;
        }
    EXPECT_GT(compared, 400);
    // Pixels on a depth edge may see the neighbour's surface.
    EXPECT_GT(matched, compared * 95 / 100);
}

TEST(SimulatedDepthSession, TrackingInitialisesThenReportsFastMotionAndBlankViews) {
    Recorder recorder;
    auto session = open(recorder);
    session->run(fullConfiguration());
    // At 30 frames per second these are the frames from 0 to 29/30 s; the next, at exactly 1 s, is
    // the first with normal tracking.
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(session->step()->tracking, TrackingState::limited("initializing")) << n;
    EXPECT_EQ(session->step()->tracking, TrackingState::normal());

    const Mat4 start = session->cameraPose();
    // From 1.5 m away the image covers about 2 m by 1.5 m of the plain wall, well inside its 6 m
    // by 3 m, so nothing textured shows at the edges.
    const Mat4 blankView = Mat4::lookAt({0, 1.5f, 1.5f}, {0, 1.5f, 3});
    struct Step {
        const char* what;
        Mat4 pose;
        TrackingState expected;
    };
    // Each step is judged against the pose of the one before, so the order is part of the test. In
    // one frame of 1/30 s, 2 cm is a slow 0.6 m/s, 20 cm is 6 m/s and 8° is 240° a second. The
    // swing to the wall shows that fast motion is reported ahead of missing features; only holding
    // still there brings out the latter.
    const Step steps[] = {
        // Taking over from the path is smooth, wherever the hand starts.
        {"take over", Mat4::translation({0, 0, 0.5f}) * start, TrackingState::normal()},
        {"hold", Mat4::translation({0, 0, 0.5f}) * start, TrackingState::normal()},
        {"slow step", Mat4::translation({0, 0, 0.52f}) * start, TrackingState::normal()},
        {"jump 20 cm", Mat4::translation({0.2f, 0, 0.52f}) * start,
         TrackingState::limited("excessiveMotion")},
        {"hold again", Mat4::translation({0.2f, 0, 0.52f}) * start, TrackingState::normal()},
        {"turn 8°", Mat4::translation({0.2f, 0, 0.52f}) * start * Mat4::yawPitchRoll(8, 0, 0),
         TrackingState::limited("excessiveMotion")},
        {"swing to the plain wall", blankView, TrackingState::limited("excessiveMotion")},
        {"plain wall", blankView, TrackingState::limited("insufficientFeatures")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        session->setManualPose(s.pose);
        EXPECT_FALSE(session->followingPath());
        const FramePointer frame = session->step();
        EXPECT_EQ(frame->tracking, s.expected);
        EXPECT_EQ(frame->cameraTransform, s.pose);
    }
    // Going back to the path jumps away from the wall in one frame, yet tracking stays normal,
    // because a change of driver is not counted as motion.
    session->followPath();
    EXPECT_TRUE(session->followingPath());
    const FramePointer back = session->step();
    EXPECT_EQ(back->tracking, TrackingState::normal());
    // Scene time ran on during manual driving: this is the 40th frame, so the path is met at 39/30
    // = 1.3 s rather than where the hand took over.
    EXPECT_EQ(back->cameraTransform, session->scene().camera.poseAt(session->sceneTime()));

    // Looking up at the open sky: nothing within range.
    session->setManualPose(Mat4::lookAt({0, 1.5f, 0}, {0, 10, 0}));
    // This frame takes over from the path and its state is not checked; the next one holds the
    // same pose and is judged on features alone.
    session->step();
    EXPECT_EQ(session->step()->tracking, TrackingState::limited("insufficientFeatures"));
}

// Which scene shape an anchor holds, by its triangles; −1 when none.
int shapeOfAnchor(const MeshAnchor& anchor, const SceneSnapshot& scene) {
    // Anchor vertices are local, so they are moved through the anchor's transform before being
    // compared with the snapshot's positions, to within 0.1 mm. Vertices and triangles must also
    // come in the same order.
    for (const SnapshotMesh& mesh : scene.meshes) {
        // Equal counts are needed before the loops below, which use one index for both meshes.
        if (mesh.positions.size() != anchor.vertexCount || mesh.faces.size() != anchor.faceCount)
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < mesh.positions.size(); ++i)
            same = length(anchor.transform.transformPoint(anchor.vertex(i)) - mesh.positions[i]) <
                   1e-4f;
        for (std::size_t f = 0; same && f < mesh.faces.size(); ++f)
            for (int c = 0; c < 3; ++c)
                same = same && anchor.faceIndex(f, c) == mesh.faces[f][static_cast<std::size_t>(c)];
        if (same)
            return mesh.shape;
    }
    return -1;
}

TEST(SimulatedDepthSession, AnchorsHoldSeenStaticShapesUnderStableIds) {
    Recorder recorder;
    auto session = open(recorder);
    session->run(slowConfiguration());
    EXPECT_TRUE(stepTimes(*session, 5)->anchors.empty()); // nothing while initialising
    // Frames 6 to 8, just after the five of initialising.
    const FramePointer frame = stepTimes(*session, 3);
    ASSERT_GE(frame->anchors.size(), 3u);
    // Time 0 will do here, since the shapes an anchor may hold do not move.
    const SceneSnapshot scene = snapshot(session->scene(), 0);
    std::set<int> shapes;
    for (const auto& anchor : frame->anchors) {
        // A position of three floats takes 12 bytes, so readers must advance by the stride and not
        // by the size of a vertex.
        EXPECT_EQ(anchor->vertexStride, 16u);
        EXPECT_EQ(anchor->bytesPerIndex, 2);
        EXPECT_EQ(anchor->vertices.size(), anchor->vertexCount * 16);
        EXPECT_EQ(anchor->faces.size(), anchor->faceCount * 3 * 2);
        const int shape = shapeOfAnchor(*anchor, scene);
        EXPECT_GE(shape, 0);
        EXPECT_NE(shape, static_cast<int>(movingShape));
        shapes.insert(shape);
        // Anchor-local coordinates: the vertices lie around the local origin.
        Vec3 low = anchor->vertex(0), high = low;
        for (std::size_t i = 0; i < anchor->vertexCount; ++i) {
            const Vec3 v = anchor->vertex(i);
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        // low + high is twice the centre of the bounding box, so this says that the box is centred
        // on the anchor's origin.
        EXPECT_LT(length(low + high), 1e-4f);
    }
    // A set smaller than the list would mean that two anchors hold the same shape.
    EXPECT_EQ(shapes.size(), frame->anchors.size());
    EXPECT_TRUE(shapes.count(0) && shapes.count(1) && shapes.count(3)); // floor, wall, crate

    const std::vector<Uuid> ids = anchorIds(*frame);
    const Uuid removed = ids.front();
    // The shape stays in view for the next four frames, so this also checks that a removed anchor
    // is not found again within the run.
    session->removeAnchor(removed);
    const FramePointer later = stepTimes(*session, 4);
    EXPECT_EQ(std::count(later->anchors.begin(), later->anchors.end(), nullptr), 0);
    for (const auto& anchor : later->anchors)
        EXPECT_NE(anchor->id, removed);
    EXPECT_EQ(later->anchors.size(), frame->anchors.size() - 1);

    // A new run starts over and finds the same shapes under the same ids;
    // so does another session of the same scene.
    session->run(slowConfiguration());
    EXPECT_TRUE(session->step()->anchors.empty());
    // With the step above this makes eight frames, as many as the first list took, so the same
    // shapes have been seen. The removed id is back, because a new run forgets removals.
    EXPECT_EQ(anchorIds(*stepTimes(*session, 7)), ids);
    Recorder otherRecorder;
    // The other noise seed shows that anchor ids do not depend on it.
    auto other = open(otherRecorder, testRoom(), stepped(99));
    other->run(slowConfiguration());
    EXPECT_EQ(anchorIds(*stepTimes(*other, 8)), ids);

    // Without mesh reconstruction frames carry no anchors.
    DepthConfiguration noMesh;
    noMesh.sceneDepth = true;
    other->run(noMesh);
    EXPECT_TRUE(stepTimes(*other, 8)->anchors.empty());
}

TEST(SimulatedDepthSession, AnchorsOfLargeMeshesUseFourByteIndices) {
    // A panel of 22,050 triangles with vertices of their own: 66,150 vertices.
    Shape panel = staticShape(Shape::Kind::mesh, "panel", {1, 1, 1}, {0, 0.9f, -1.5f}, {0, 0, 0},
                              Texture::Pattern::grid);
    // 105 × 105 cells of six vertices give 66,150, just over the 65,535 that two-byte indices can
    // hold. 104 cells a side would give 64,896 and miss the case.
    const int cells = 105;
    const float step = 1.0f / cells;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const float x = -0.5f + static_cast<float>(i) * step;
            const float y = -0.5f + static_cast<float>(j) * step;
            // The index of the cell's first vertex, read before its six are added; the two
            // triangles then use base to base + 5 and share none.
            const auto base = static_cast<std::uint32_t>(panel.vertices.size());
            for (Vec3 v : {Vec3{x, y, 0}, Vec3{x + step, y, 0}, Vec3{x + step, y + step, 0},
                           Vec3{x, y, 0}, Vec3{x + step, y + step, 0}, Vec3{x, y + step, 0}})
                panel.vertices.push_back(v);
            panel.faces.push_back({base, base + 1, base + 2});
            panel.faces.push_back({base + 3, base + 4, base + 5});
        }
    Scene scene = testRoom();
    scene.shapes.push_back(panel);
    const int panelIndex = static_cast<int>(scene.shapes.size()) - 1;
    Recorder recorder;
    auto session = open(recorder, scene);
    session->run(slowConfiguration());
    // Five frames of initialising and two more in which the panel can be picked up.
    const FramePointer frame = stepTimes(*session, 7);
    const SceneSnapshot snap = snapshot(session->scene(), 0);
    const auto large = std::find_if(frame->anchors.begin(), frame->anchors.end(),
                                    [](const auto& a) { return a->vertexCount > 65535; });
    ASSERT_NE(large, frame->anchors.end());
    EXPECT_EQ((*large)->bytesPerIndex, 4);
    EXPECT_EQ((*large)->faces.size(), (*large)->faceCount * 3 * 4);
    EXPECT_EQ(shapeOfAnchor(**large, snap), panelIndex);
}

struct MapAnswer {
    std::optional<Bytes> map;
    std::string error;
};

// The callback writes to locals by reference, so this works only when the answer comes before
// getPositioningMap() returns, as it does for sessions from open(), which have no executor.
MapAnswer positioningMap(SimulatedDepthSession& session) {
    MapAnswer answer;
    bool answered = false;
    session.getPositioningMap([&](std::optional<Bytes> map, std::string error) {
        answer = {std::move(map), std::move(error)};
        answered = true;
    });
    EXPECT_TRUE(answered);
    return answer;
}

TEST(SimulatedDepthSession, APositioningMapRestoresTheAnchorsOnceRelocalised) {
    const std::string notYet =
        "Mapping is not sufficient yet. Move the device slowly around the room.";
    Recorder recorder;
    auto session = open(recorder);
    EXPECT_EQ(session->mappingStatus(), MappingStatus::notAvailable);
    // Asking before any run gives the same message as asking too early, not a silent failure.
    EXPECT_EQ(positioningMap(*session).error, notYet);
    session->run(slowConfiguration());
    session->step();
    EXPECT_EQ(session->mappingStatus(), MappingStatus::limited);
    const MapAnswer early = positioningMap(*session);
    EXPECT_FALSE(early.map);
    EXPECT_EQ(early.error, notYet);

    stepTimes(*session, 7);
    // A map can be had as soon as the status is extending; mapped only says that it has stopped
    // growing.
    EXPECT_EQ(session->mappingStatus(), MappingStatus::extending);
    const MapAnswer small = positioningMap(*session);
    ASSERT_TRUE(small.map) << small.error;
    // Standing still adds nothing new: the map settles.
    FramePointer frame = stepTimes(*session, 14);
    EXPECT_EQ(session->mappingStatus(), MappingStatus::mapped);
    const std::vector<Uuid> ids = anchorIds(*frame);
    ASSERT_FALSE(ids.empty());
    const MapAnswer saved = positioningMap(*session);
    ASSERT_TRUE(saved.map);
    EXPECT_TRUE(saved.error.empty());
    EXPECT_EQ(asText(ByteView(*saved.map).first(4)), "OXPM");
    EXPECT_LT(saved.map->size(), 40'000'000u);
    EXPECT_GT(saved.map->size(), small.map->size()); // more ground covered, more cells
    // Saving twice without a step in between gives identical bytes.
    EXPECT_EQ(positioningMap(*session).map, saved.map);

    DepthConfiguration restore = slowConfiguration();
    restore.initialPositioningMap = saved.map;
    Recorder restoredRecorder;
    auto restored = open(restoredRecorder);
    restored->run(restore);
    int relocalizingFrames = 0;
    // The limit of 20 ends the loop if relocalising never succeeds, and the range check below then
    // fails.
    while (relocalizingFrames < 20) {
        frame = restored->step();
        if (frame->tracking != TrackingState::limited("relocalizing"))
            break;
        EXPECT_TRUE(frame->anchors.empty());
        EXPECT_EQ(restored->mappingStatus(), MappingStatus::limited);
        ++relocalizingFrames;
    }
    // Relocalising takes about a second, five frames at this rate, with one frame of leeway either
    // way.
    EXPECT_GE(relocalizingFrames, 4);
    EXPECT_LE(relocalizingFrames, 6);
    EXPECT_EQ(frame->tracking, TrackingState::normal());
    // The anchors are complete in the very first frame with normal tracking, with no time to
    // discover them again.
    EXPECT_EQ(anchorIds(*frame), ids); // restored, not found anew
    EXPECT_TRUE(positioningMap(*restored).map);

    // The ids come from the map, not from the shapes anew.
    PositioningMap edited = PositioningMap::decode(*saved.map);
    // An id the scene would not produce itself, so finding it in a frame proves it was read from
    // the map.
    const Uuid chosen = *Uuid::parse("0A1B2C3D-4E5F-4061-8728-394A5B6C7D8E");
    for (PositioningMap::SeenShape& seen : edited.shapes)
        if (seen.name == "back wall")
            seen.anchorId = chosen;
    restore.initialPositioningMap = edited.encode();
    restored->run(restore);
    // Five frames of relocalising and the first normal one.
    const std::vector<Uuid> editedIds = anchorIds(*stepTimes(*restored, 6));
    EXPECT_EQ(std::count(editedIds.begin(), editedIds.end(), chosen), 1);
    EXPECT_EQ(editedIds.size(), ids.size());

    // The same bytes from another scene never match what the camera sees.
    Recorder strangerRecorder;
    // Only the name differs from the room that was mapped; shapes, textures and seed are the same.
    // That alone must keep the map from matching.
    auto stranger = open(strangerRecorder, testRoom("another room"));
    stranger->run(restore);
    for (int n = 0; n < 20; ++n)
        ASSERT_EQ(stranger->step()->tracking, TrackingState::limited("relocalizing")) << n;
    EXPECT_FALSE(positioningMap(*stranger).map);
}

TEST(SimulatedDepthSession, RefusesToRunWhatItCannotWithAMessage) {
    // Starts with the right four-letter tag but ends after nine bytes, so recognising the tag is
    // not enough to accept a map.
    Bytes damaged = Bytes{'O', 'X', 'P', 'M', 1, 0, 0, 0, 9};
    struct Case {
        const char* what;
        SimulationOptions options;
        DepthConfiguration configuration;
        const char* message;
    };
    SimulationOptions noDepth = stepped();
    noDepth.support = {false, false, false};
    SimulationOptions denied = stepped();
    denied.authorization = CameraAuthorization::denied;
    DepthConfiguration bigFormat;
    bigFormat.videoFormat = VideoFormat{1920, 1440, 60};
    DepthConfiguration mapped;
    mapped.initialPositioningMap = damaged;
    DepthConfiguration depthOnly;
    depthOnly.sceneDepth = true;
    // Depth is supported here, so the configuration passes that check and is refused for its
    // meshes alone.
    SimulationOptions noMeshes = stepped();
    noMeshes.support = {true, false, false};
    const Case cases[] = {
        {"format not offered", stepped(), bigFormat,
         "The camera does not offer the video format 1920 × 1440 at 60 frames per second."},
        {"no depth sensor", noDepth, depthOnly, "This device does not measure scene depth."},
        {"no meshes", noMeshes, fullConfiguration(),
         "This device does not reconstruct surface meshes."},
        {"damaged map", stepped(), mapped, "The positioning map cannot be read"},
        {"access denied", denied, DepthConfiguration{}, "Camera access is not allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        auto session = open(recorder, testRoom(), c.options);
        session->run(c.configuration);
        // A refusal is reported once, through the failed callback and before run() returns; run()
        // itself gives no result.
        ASSERT_EQ(recorder.failures.size(), 1u);
        // rfind with position 0 tests for a prefix, so a message may go on with details, as the
        // one for the damaged map can.
        EXPECT_EQ(recorder.failures[0].rfind(c.message, 0), 0u) << recorder.failures[0];
        EXPECT_EQ(session->step(), nullptr);
        EXPECT_EQ(session->mappingStatus(), MappingStatus::notAvailable);
    }
}

TEST(SimulatedDepthSession, ASceneItCannotDrawStopsTheSessionWithAMessage) {
    Scene broken = testRoom();
    Shape mesh = staticShape(Shape::Kind::mesh, "torn", {1, 1, 1}, {0, 1, -1}, {0, 0, 0},
                             Texture::Pattern::grid);
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three vertices allow indices 0 to 2, so 7 points outside the mesh. run() accepts the scene
    // and the trouble shows when a frame is to be drawn.
    mesh.faces = {{0, 1, 7}};
    broken.shapes.push_back(mesh);
    for (bool steppedTime : {true, false}) {
        SCOPED_TRACE(steppedTime);
        // Declared before the session, so that the queue is still there while the session is
        // destroyed.
        SerialQueue queue("test.camera");
        std::promise<std::string> failure;
        DepthSessionCallbacks callbacks;
        callbacks.failed = [&](const std::string& message) {
            // A promise takes one value and throws on a second, so the failure has to be reported
            // exactly once.
            failure.set_value(message);
        };
        SimulationOptions options;
        options.steppedTime = steppedTime;
        SimulatedDepthSession session(broken, options);
        session.setCallbacks(callbacks, queue.executor());
        session.run({});
        // Null for two reasons: in stepped time drawing fails, and in real time step() gives no
        // frames.
        EXPECT_EQ(session.step(), nullptr);
        // Blocks until the queue has delivered the failure, which in real time begins on the
        // worker thread.
        const std::string message = failure.get_future().get();
        EXPECT_EQ(message.rfind("The simulated camera stopped: ", 0), 0u) << message;
        EXPECT_NE(message.find("torn"), std::string::npos) << message;
        EXPECT_EQ(session.currentFrame(), nullptr);
    }
}

TEST(SimulatedDepthSession, AccessFollowsTheAuthorisationAndTheAnswer) {
    using A = CameraAuthorization;
    struct Case {
        A initially;
        bool grants;
        bool answer;
        A afterwards;
    };
    // grantsAccess counts only while undecided. The other rows set it to the opposite of the
    // expected answer, so a session that consulted it would fail.
    const Case cases[] = {
        {A::notDetermined, true, true, A::authorized}, {A::notDetermined, false, false, A::denied},
        {A::authorized, false, true, A::authorized},   {A::denied, true, false, A::denied},
        {A::restricted, true, false, A::restricted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.initially) * 10 + c.grants);
        SimulationOptions options = stepped();
        options.authorization = c.initially;
        options.grantsAccess = c.grants;
        Recorder recorder;
        auto session = open(recorder, testRoom(), options);
        EXPECT_EQ(session->authorization(), c.initially);
        std::optional<bool> answer;
        session->requestAccess([&](bool granted) { answer = granted; });
        // The optional is empty until the callback runs, so a request left unanswered fails here
        // too.
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(session->authorization(), c.afterwards);
        session->run({});
        EXPECT_EQ(session->step() != nullptr, c.answer);
        EXPECT_EQ(recorder.failures.size(), c.answer ? 0u : 1u);
    }
}

TEST(SimulatedDepthSession, HighResolutionFramesAndTheirFailure) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        SimulationOptions options = stepped();
        options.highResolutionFails = fails;
        Recorder recorder;
        auto session = open(recorder, testRoom(), options);
        std::vector<std::pair<FramePointer, std::string>> answers;
        const auto capture = [&] {
            session->captureHighResolutionFrame(
                [&](FramePointer frame, std::string error) { answers.emplace_back(frame, error); });
        };
        capture(); // not running
        session->run(fullConfiguration());
        const FramePointer current = stepTimes(*session, 3);
        capture();
        // Both requests are answered before they return, the one made before run() included; that
        // one gets an error rather than no answer.
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_FALSE(answers[0].first);
        EXPECT_FALSE(answers[0].second.empty());
        if (fails) {
            EXPECT_FALSE(answers[1].first);
            EXPECT_EQ(answers[1].second, "The camera could not take a high-resolution frame.");
            continue;
        }
        const FramePointer big = answers[1].first;
        ASSERT_TRUE(big) << answers[1].second;
        EXPECT_EQ(big->capturedImage->width, 320);
        EXPECT_EQ(big->capturedImage->height, 240);
        // 320 pixels against 160 doubles the focal length, from 118.4 to 236.8, so the field of
        // view stays the same.
        EXPECT_FLOAT_EQ(big->intrinsics.fx, 2 * current->intrinsics.fx);
        EXPECT_EQ(big->cameraTransform, current->cameraTransform);
        EXPECT_EQ(session->currentFrame(), current); // the stream goes on as it was
        // The large frame goes only to the one who asked: it is neither the current frame nor
        // passed to the frame callback.
        EXPECT_EQ(recorder.frames.size(), 3u);
    }
}

TEST(SimulatedDepthSession, InterruptionsStopFramesUntilTheyEndAndFailuresStopTheSession) {
    Recorder recorder;
    auto session = open(recorder);
    session->run({});
    stepTimes(*session, 2);
    session->simulateInterruption();
    EXPECT_EQ(recorder.interruptions, 1);
    EXPECT_EQ(session->step(), nullptr);
    EXPECT_EQ(recorder.frames.size(), 2u);
    session->simulateInterruptionEnd();
    EXPECT_EQ(recorder.interruptionEnds, 1);
    const FramePointer next = session->step();
    ASSERT_TRUE(next);
    // The third frame comes 2/30 s after the first, as if nothing had happened: the refused step()
    // during the interruption used up no frame period.
    EXPECT_DOUBLE_EQ(next->timestamp, 1000.0 + 2 / 30.0);

    session->simulateFailure("The sensor overheated.");
    EXPECT_EQ(recorder.failures, std::vector<std::string>{"The sensor overheated."});
    EXPECT_EQ(session->step(), nullptr);
}

TEST(SimulatedDepthSession, RealTimeDeliversAtTheFormatRateOnTheExecutorUntilPaused) {
    SerialQueue queue("test.camera");
    Recorder recorder;
    SimulationOptions options;
    options.steppedTime = false;
    SimulatedDepthSession session(testRoom(), options);
    // Written on the queue's thread and read by the test's; once false it stays false, so one
    // frame on the wrong thread is enough to fail.
    std::atomic<bool> onQueue = true;
    DepthSessionCallbacks callbacks = recorder.callbacks();
    // The copy in inner is made before the assignment replaces the callback, so the recorder still
    // gets each frame and the wrapper does not call itself.
    callbacks.frameUpdated = [&, inner = callbacks.frameUpdated](const FramePointer& f) {
        onQueue = onQueue && queue.isCurrent();
        inner(f);
    };
    session.setCallbacks(callbacks, queue.executor());
    session.run(fullConfiguration());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    session.pause();
    // Frames handed to the queue before the pause may still be waiting; draining lets them arrive
    // before they are counted.
    queue.drain();
    const std::size_t delivered = recorder.frameCount();
    // 30 frames per second for 0.6 s is 18; a busy machine drops some.
    EXPECT_GE(delivered, 4u);
    // The upper limit catches a worker that ignores the format's rate, the lower one a worker that
    // hardly runs.
    EXPECT_LE(delivered, 25u);
    EXPECT_TRUE(onQueue);
    for (std::size_t i = 1; i < delivered; ++i)
        EXPECT_GT(recorder.frames[i]->timestamp, recorder.frames[i - 1]->timestamp);

    // 150 ms would be four or five frames at this rate, long enough to show a worker that had not
    // stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    queue.drain();
    EXPECT_EQ(recorder.frameCount(), delivered);

    // A later run continues; an interruption holds the frames back; a large
    // frame is taken between two frames and answered on the executor.
    session.run({});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.simulateInterruption();
    queue.drain();
    const std::size_t beforeInterruption = recorder.frameCount();
    EXPECT_GT(beforeInterruption, delivered);
    std::promise<std::pair<FramePointer, bool>> large;
    // An interrupted session still takes a high-resolution frame; only the stream is held back.
    // The promise is captured by reference, and the get() below keeps it alive until the answer is
    // in.
    session.captureHighResolutionFrame([&](FramePointer frame, std::string) {
        large.set_value({frame, queue.isCurrent()});
    });
    const auto [largeFrame, answeredOnQueue] = large.get_future().get();
    ASSERT_TRUE(largeFrame);
    EXPECT_EQ(largeFrame->capturedImage->width, 320);
    EXPECT_TRUE(answeredOnQueue);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    queue.drain();
    // Neither the interruption nor the large frame has added anything to the stream.
    EXPECT_EQ(recorder.frameCount(), beforeInterruption);
    session.simulateInterruptionEnd();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.pause();
    queue.drain();
    EXPECT_GT(recorder.frameCount(), beforeInterruption);
    EXPECT_EQ(recorder.interruptions, 1);
    EXPECT_EQ(recorder.interruptionEnds, 1);
}

} // namespace
} // namespace platform::depth::sim
