/*
 * Stands in for a device's depth camera by rendering a Scene into frames with colour, depth,
 * confidence, tracking and mesh anchors. run() checks access and configuration, clears the map or
 * restores a saved one, then either leaves the pace to step() or starts a worker thread that
 * renders in real time. Both go through produceOrStop() to produce(), which renders unlocked, then
 * updates tracking and the map under the mutex; deliver() posts the finished frame unless the
 * session was paused or interrupted meanwhile. High-resolution frames share produce() but leave
 * tracking and map alone. Each run raises a generation number, so frames begun for an earlier run
 * are discarded.
 */
#include "platform/depth_session/simulated/SimulatedDepthSession.h"

#include "platform/base/PlatformError.h"
#include "platform/depth_session/SessionCallbacks.h"
#include "platform/depth_session/simulated/PositioningMap.h"
#include "platform/depth_session/simulated/SceneRenderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace platform::depth::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Stepped runs start their clock here, so that timestamps look like a
// device's uptime and never start at zero.
constexpr double steppedClockStart = 1000.0;
// Focal length as a share of the image width: the wide camera of a tablet,
// about 68° across the 4:3 image.
constexpr float focalPerWidth = 0.74f;
// Rows of the depth and confidence maps carry this many bytes past their
// pixels, as the device's buffers do; callers that assume packed rows break.
constexpr std::size_t rowPadding = 64;

constexpr double initializingSeconds = 1.0;
constexpr double relocalizingSeconds = 1.0;
constexpr double extendingSeconds = 2.0;
constexpr float excessiveSpeed = 1.5f;               // metres per second
constexpr float excessiveTurn = 120.0f;              // degrees per second
constexpr double minimumTexturedShare = 0.2;         // of the depth pixels
constexpr std::uint64_t pixelsForAnchor = 300;       // seen with confidence ≥ 1
constexpr std::uint64_t pixelsForRelocalizing = 300; // of mapped shapes in one frame
constexpr float cellSize = 0.1f;                     // metres, the map's grid
constexpr std::size_t maximumCells = 3'000'000;      // keeps maps far below their limit

// Scene times are quotients and sums of frame periods, which can land a hair under a whole second.
// Without this slack, sixty additions of 1/60 might miss a one-second threshold and hold tracking
// back by one more frame.
constexpr double timeSlack = 1e-9;

// Used when the scene names no formats of its own. The order matters: run() takes the first entry
// when the configuration leaves the format open.
const std::vector<VideoFormat>& deviceFormats() {
    static const std::vector<VideoFormat> formats{
        {1920, 1440, 60}, {1920, 1440, 30}, {1920, 1080, 60}, {1920, 1080, 30},
        {1280, 960, 60},  {1280, 960, 30},  {1280, 720, 60},  {3840, 2880, 30},
    };
    return formats;
}

// Square pixels with the principal point at the centre. A 1920 × 1440 image gets a focal length of
// 0.74 · 1920 = 1420.8 pixels and its centre at (960, 720). The height doesn't affect the focal
// length, so a 16:9 format sees the same width and less height.
Intrinsics imageIntrinsics(int width, int height) {
    const float focal = focalPerWidth * static_cast<float>(width);
    return {focal, focal, static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
}

// splitmix64's finaliser: spreads a frame number over the whole seed.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    // The + 1 makes b = 0 shift the sum too, so frame 0 doesn't pass the bare seed on.
    std::uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A name-based id: the same scene, seed and shape always give the same
// anchor, across runs, sessions and restored maps.
Uuid anchorIdFor(const Scene& scene, std::size_t index) {
    return shapeId(scene, index, "orvex.simulated.anchor");
}

// Splits a mesh into a translation to the middle of its bounding box and vertices relative to that
// point. The anchor's transform has no rotation, so adding the centre to a vertex gives back its
// position in the snapshot.
std::shared_ptr<const MeshAnchor> makeAnchor(const Uuid& id, const SnapshotMesh& mesh) {
    Vec3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::max()};
    Vec3 high = low * -1.0f;
    for (const Vec3& p : mesh.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // With no vertices, low and high still hold their extreme starting values, so the centre falls
    // back to the origin.
    const Vec3 centre = mesh.positions.empty() ? Vec3{} : (low + high) * 0.5f;
    std::vector<Vec3> local;
    local.reserve(mesh.positions.size());
    for (const Vec3& p : mesh.positions)
        local.push_back(p - centre);
    // Four bytes of padding after each vertex, as the device's buffers have.
    return MeshAnchor::make(id, Mat4::translation(centre), local, mesh.faces, 16);
}

SceneDepth toSceneDepth(const DepthImage& image) {
    SceneDepth result;
    DepthMap& depth = result.depth;
    depth.width = image.width;
    depth.height = image.height;
    // Four bytes for each float plus the padding: a map 100 pixels wide has rows of 464 bytes here
    // and 164 in the confidence map, which stores one byte a pixel. The source image is packed, so
    // the rows below are copied one at a time rather than as one block.
    depth.bytesPerRow = static_cast<std::size_t>(image.width) * 4 + rowPadding;
    depth.bytes.assign(depth.bytesPerRow * static_cast<std::size_t>(image.height), 0);
    ConfidenceMap confidence;
    confidence.width = image.width;
    confidence.height = image.height;
    confidence.bytesPerRow = static_cast<std::size_t>(image.width) + rowPadding;
    confidence.bytes.assign(confidence.bytesPerRow * static_cast<std::size_t>(image.height), 0);
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const std::size_t from = static_cast<std::size_t>(y) * width;
        std::memcpy(depth.row(y), image.metres.data() + from, width * sizeof(float));
        std::memcpy(confidence.row(y), image.confidence.data() + from, width);
    }
    result.confidence = std::move(confidence);
    return result;
}

// Angle of the turn from one pose to the next, in degrees.
float turnDegrees(const Mat4& from, const Mat4& to) {
    float trace = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += from(c, r) * to(c, r); // trace of fromᵀ · to
    // Rounding can push the cosine just past ±1, where acos returns NaN. Comparisons with NaN are
    // false, so the turn would never count as excessive.
    const float cosine = std::clamp((trace - 1.0f) * 0.5f, -1.0f, 1.0f);
    return std::acos(cosine) * 180.0f / 3.14159265358979323846f;
}

// Packs three signed coordinates into 63 bits, 21 for each, so that a cell can live in a set of
// integers. The bias of 2^20 = 1048576 makes them non-negative: −1 is stored as 1048575 and 0 as
// 1048576. Coordinates outside −1048576 … 1048575 are clamped to that range and so can't spill
// into a neighbour's bits.
std::uint64_t cellKey(const PositioningMap::Cell& cell) {
    constexpr std::int64_t bias = 1 << 20;
    const auto part = [](std::int32_t v) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(v + bias, 0, 2 * bias - 1));
    };
    return part(cell[0]) << 42 | part(cell[1]) << 21 | part(cell[2]);
}

// Reverses cellKey() for coordinates that weren't clamped. The subtraction is unsigned and wraps
// for negative cells; the narrowing to 32 bits then yields the signed value, so 1048575 comes back
// as −1. Both functions must keep the same bias and field width.
PositioningMap::Cell cellOfKey(std::uint64_t key) {
    constexpr std::int64_t bias = 1 << 20;
    constexpr std::uint64_t mask = (1u << 21) - 1;
    const auto part = [](std::uint64_t v) {
        return static_cast<std::int32_t>(v - bias);
    };
    return {part(key >> 42 & mask), part(key >> 21 & mask), part(key & mask)};
}

// Waits in the queue until the worker takes it between two main frames, or answers it with an
// error when it ends because the session stopped running.
struct HighResolutionRequest {
    std::function<void(FramePointer, std::string)> answer;
};

} // namespace

// Everything the session, its worker and its callers share. Where both locks are needed, delivery
// is taken before mutex; the other order could deadlock with deliver(). The mutex isn't recursive:
// functions ending in Locked, and updateTracking() and updateMap(), expect the caller to hold it
// and must not lock it themselves. The scene, options, formats, staticShape and anchorIds are
// filled in by the constructor and not changed later, so they can be read without it.
struct SimulatedDepthSession::State {
    Scene scene;
    SimulationOptions options;
    SceneRenderer renderer{2};
    std::vector<VideoFormat> formats;
    std::vector<bool> staticShape;

    // Held while a frame or an interruption is checked and queued, so that
    // no frame queued after the interruption callback slips in before it.
    // Recursive: a callback run at once may interrupt the session itself.
    std::recursive_mutex delivery;
    mutable std::mutex mutex; // guards everything below
    std::condition_variable wake;
    SessionCallbacks out;
    CameraAuthorization authorization = CameraAuthorization::notDetermined;

    bool everRun = false;
    bool running = false;
    bool interrupted = false;
    std::uint64_t generation = 0; // frames rendered for an older run are dropped
    DepthConfiguration configuration;
    VideoFormat format;
    std::uint64_t nextFrame = 0;
    double clockStart = steppedClockStart;
    // Negative until a main frame has been produced. After that, run() starts the stepped clock
    // one frame later: a last timestamp of 1000.5 at 60 frames per second makes the next run begin
    // near 1000.517.
    double lastTimestamp = -1;

    // While set, it replaces the scene's camera path; empty means that the path is followed.
    std::optional<Mat4> manualPose;
    // Set when the camera switches between path and manual pose. The jump that follows isn't real
    // movement, so the next main frame skips the motion check and clears the flag.
    bool poseSourceChanged = false;
    bool haveFrame = false;
    double frameSceneTime = 0;
    Mat4 framePose;
    FramePointer current;

    TrackingState tracking;
    bool startedWithMap = false; // relocalising takes the place of initialising
    bool relocalizing = false;
    std::vector<bool> mappedShape; // of the map being relocalised against
    // Adds up the time in which enough mapped pixels were seen. A frame with too few doesn't reset
    // it, so the good frames need not be consecutive.
    double relocalizedSeconds = 0;

    std::vector<std::uint64_t> coverage;                    // per shape
    std::vector<std::shared_ptr<const MeshAnchor>> anchors; // per shape; null: none
    std::vector<Uuid> anchorIds;                            // per shape
    // Keeps updateMap() from building an anchor again straight after removeAnchor() took it away,
    // since the shape's coverage stays above the threshold. The next run clears it.
    std::vector<bool> removed;                              // per shape, this run
    // Scene time of the last anchor built in this run. Minus infinity makes the time since then
    // infinite, so a run whose anchors all come from a restored map counts as mapped rather than
    // extending.
    double newestAnchorTime = -std::numeric_limits<double>::infinity();
    std::unordered_set<std::uint64_t> cells;

    std::thread worker;
    // Each worker gets a flag of its own, shared with its thread. A worker that was detached still
    // reads its own flag as true after a new run has put another one here; a single reused flag
    // would bring it back to life.
    std::shared_ptr<std::atomic<bool>> stopWorker;
    std::deque<HighResolutionRequest> highResolutionRequests;

    VideoFormat highResolutionFormat() const;
    std::pair<FramePointer, std::string> serveHighResolution();
    FramePointer produceOrStop(double sceneTime, double timestamp, std::uint64_t frameNumber,
                               const VideoFormat& videoFormat);
    void workerLoop(const std::shared_ptr<std::atomic<bool>>& stop, VideoFormat format);
    void stopWorkerThread();

    // The per-shape vectors follow the order of scene.shapes, and a shape's index is the key into
    // all of them. resetMapping() comes last and sizes the remaining ones.
    State(Scene s, SimulationOptions o) : scene(std::move(s)), options(o) {
        formats = scene.videoFormats.empty() ? deviceFormats() : scene.videoFormats;
        authorization = options.authorization;
        for (const Shape& shape : scene.shapes)
            staticShape.push_back(!shape.path.moving());
        anchorIds.reserve(scene.shapes.size());
        for (std::size_t i = 0; i < scene.shapes.size(); ++i)
            anchorIds.push_back(anchorIdFor(scene, i));
        resetMapping();
    }

    // Leaves the tracking state and the relocalising flags alone; run() sets those itself, and
    // fills in restored shapes only after this call.
    void resetMapping() {
        const std::size_t n = scene.shapes.size();
        coverage.assign(n, 0);
        anchors.assign(n, nullptr);
        removed.assign(n, false);
        mappedShape.assign(n, false);
        newestAnchorTime = -std::numeric_limits<double>::infinity();
        cells.clear();
    }

    void post(std::function<void()> call) { out.post(std::move(call)); }
    void postFailure(const std::string& message) { out.postFailure(message); }

    // The check and the post happen under one hold of delivery, which simulateInterruption() also
    // takes, so an interruption falls wholly before or after a frame. The mutex is released before
    // posting because a callback may run at once and call methods that lock it.
    void deliver(const FramePointer& frame, bool mayDrop) {
        std::lock_guard order(delivery);
        {
            std::lock_guard lock(mutex);
            // A frame rendered while the session was interrupted or paused
            // stays undelivered.
            if (interrupted || !running)
                return;
        }
        out.postFrame(frame, mayDrop);
    }

    // Tracking that is limited for motion or missing features doesn't lower the status; only the
    // two starting phases do. With the last anchor built at scene time 5.0, frames before 7.0
    // report extending, and from 7.0 on the map counts as mapped until another anchor appears.
    MappingStatus mappingStatusLocked() const {
        if (!everRun)
            return MappingStatus::notAvailable;
        if (tracking.kind == TrackingState::Kind::limited &&
            (tracking.reason == "initializing" || tracking.reason == "relocalizing"))
            return MappingStatus::limited;
        const bool anyAnchor =
            std::any_of(anchors.begin(), anchors.end(), [](const auto& a) { return a != nullptr; });
        // Nothing mapped yet is still growing the map, not a finished one.
        if (!anyAnchor || frameSceneTime - newestAnchorTime < extendingSeconds)
            return MappingStatus::extending;
        return MappingStatus::mapped;
    }

    Mat4 poseAtLocked(double sceneTime) const {
        return manualPose ? *manualPose : scene.camera.poseAt(sceneTime);
    }

    // Renders the camera at `sceneTime`. The main frames update tracking and
    // the map; a high-resolution frame only looks.
    FramePointer produce(double sceneTime, double timestamp, std::uint64_t frameNumber,
                         const VideoFormat& videoFormat, bool highResolution) {
        Mat4 pose;
        DepthConfiguration config;
        std::uint64_t runGeneration = 0;
        {
            std::lock_guard lock(mutex);
            // A high-resolution frame repeats the last main frame's pose, even if setManualPose()
            // has been called since, so that it shows the same view. Before the first main frame
            // there is none to repeat.
            pose = highResolution && haveFrame ? framePose : poseAtLocked(sceneTime);
            config = configuration;
            runGeneration = generation;
        }
        // Rendering runs without the mutex, so callers such as currentFrame() or pause() aren't
        // held up by a slow image. That is why pose and configuration were copied above and the
        // run is checked again afterwards.
        const SceneSnapshot snap = snapshot(scene, sceneTime);
        auto image =
            std::make_shared<Image>(Image::forOverwrite(videoFormat.width, videoFormat.height));
        const Intrinsics intrinsics = imageIntrinsics(videoFormat.width, videoFormat.height);
        renderer.renderColor(scene, snap, pose, intrinsics, *image);
        const Intrinsics depthIntrinsics =
            intrinsics.scaled(videoFormat.width, videoFormat.height, depthWidth, depthHeight);
        const DepthImage depth =
            renderer.renderDepth(scene, snap, pose, depthIntrinsics, depthWidth, depthHeight,
                                 mix(options.seed, frameNumber));

        auto frame = std::make_shared<DepthFrame>();
        frame->timestamp = timestamp;
        frame->capturedImage = std::move(image);
        frame->cameraTransform = pose;
        frame->intrinsics = intrinsics;
        frame->imageWidth = videoFormat.width;
        frame->imageHeight = videoFormat.height;
        frame->viewMatrix = rigidInverse(pose);
        if (config.sceneDepth && options.support.sceneDepth)
            frame->sceneDepth = toSceneDepth(depth);

        std::lock_guard lock(mutex);
        // pause(), a failure or a new run() raised the generation while this frame was rendering.
        // Going on would write an old run's pose and coverage into the new run's map. Callers take
        // null to mean that the camera isn't running.
        if (runGeneration != generation || !running)
            return nullptr;
        if (!highResolution) {
            // Tracking comes first because it decides whether this frame may extend the map. Both
            // read framePose, frameSceneTime and haveFrame as the previous frame left them where
            // they need them, so those are overwritten only afterwards.
            updateTracking(sceneTime, pose, depth);
            if (tracking.kind == TrackingState::Kind::normal)
                updateMap(sceneTime, pose, depthIntrinsics, depth, snap);
            haveFrame = true;
            frameSceneTime = sceneTime;
            framePose = pose;
            lastTimestamp = timestamp;
        }
        frame->tracking = tracking;
        // Restored anchors are already in place while relocalising, but frames leave them out
        // until the camera has recognised the place. The frame shares the anchors by pointer, so
        // removing one later doesn't change frames already handed out.
        if (config.meshReconstruction && options.support.meshReconstruction && !relocalizing)
            for (const auto& anchor : anchors)
                if (anchor)
                    frame->anchors.push_back(anchor);
        if (!highResolution)
            current = frame;
        return frame;
    }

    // Decides the tracking state of one main frame. The starting phases take precedence: until
    // relocalising or initialising is over, their reason is reported whatever the motion or
    // texture. After that, excessive motion outranks missing features. The mutex must be held, and
    // it must run once for each main frame, since it uses up poseSourceChanged and adds to the
    // relocalising time.
    void updateTracking(double sceneTime, const Mat4& pose, const DepthImage& depth) {
        const double period = 1.0 / format.framesPerSecond;
        // The first frame of a run has no predecessor and counts as one frame period.
        const double interval = haveFrame ? sceneTime - frameSceneTime : period;
        bool excessiveMotion = false;
        // Speeds are measured in scene time, not in the time spent rendering. At 60 frames per
        // second a move of 0.03 m between frames is 1.8 m/s and limits tracking, while 0.02 m is
        // 1.2 m/s and doesn't. An interval of zero would divide by zero, hence the check.
        if (haveFrame && !poseSourceChanged && interval > 0) {
            const float speed =
                length(pose.position() - framePose.position()) / static_cast<float>(interval);
            const float turn = turnDegrees(framePose, pose) / static_cast<float>(interval);
            excessiveMotion = speed > excessiveSpeed || turn > excessiveTurn;
        }
        poseSourceChanged = false;

        std::size_t textured = 0, mapped = 0;
        for (std::size_t i = 0; i < depth.shapes.size(); ++i) {
            const std::int32_t s = depth.shapes[i];
            if (s < 0 || depth.metres[i] <= 0)
                continue;
            const auto shape = static_cast<std::size_t>(s);
            if (scene.shapes[shape].texture.pattern != Texture::Pattern::solid)
                ++textured;
            if (mappedShape[shape])
                ++mapped;
        }
        // The share is taken of all depth pixels, including those without a reading, so a view
        // mostly out of range counts as featureless just as a plain wall does.
        const bool featureless = static_cast<double>(textured) <
                                 minimumTexturedShare * static_cast<double>(depth.shapes.size());

        // At 60 frames per second, 60 frames that each show at least 300 mapped pixels end this
        // phase. A map from another scene marks no shape as mapped, so its run keeps reporting
        // relocalizing. Once the phase ends, the same frame goes on to the ordinary checks and can
        // already be normal.
        if (relocalizing) {
            if (mapped >= pixelsForRelocalizing)
                relocalizedSeconds += interval;
            if (relocalizedSeconds + timeSlack < relocalizingSeconds) {
                tracking = TrackingState::limited("relocalizing");
                return;
            }
            relocalizing = false;
        } else if (!startedWithMap && sceneTime + timeSlack < initializingSeconds) {
            tracking = TrackingState::limited("initializing");
            return;
        }
        if (excessiveMotion)
            tracking = TrackingState::limited("excessiveMotion");
        else if (featureless)
            tracking = TrackingState::limited("insufficientFeatures");
        else
            tracking = TrackingState::normal();
    }

    // Adds one frame's depth to the map in two passes: pixels first raise their shape's coverage
    // and fill grid cells, then shapes with enough coverage get an anchor. Called only when
    // tracking is normal, with the mutex held. Moving shapes gain no coverage and no anchor,
    // though their pixels do fill cells.
    void updateMap(double sceneTime, const Mat4& pose, const Intrinsics& intrinsics,
                   const DepthImage& depth, const SceneSnapshot& snap) {
        for (int y = 0; y < depth.height; ++y)
            for (int x = 0; x < depth.width; ++x) {
                const std::size_t i =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(depth.width) +
                    static_cast<std::size_t>(x);
                const float d = depth.metres[i];
                if (d <= 0 || depth.confidence[i] < 1)
                    continue;
                const std::int32_t s = depth.shapes[i];
                if (s >= 0 && staticShape[static_cast<std::size_t>(s)])
                    ++coverage[static_cast<std::size_t>(s)];
                // Every other pixel each way is plenty for 10 cm cells.
                if ((x | y) & 1 || cells.size() >= maximumCells)
                    continue;
                // Turns a pixel and its depth back into a point in front of the camera, which
                // looks along −z with y up. Image rows run downwards, hence the minus on y; the
                // half moves from the pixel's corner to its middle. A pixel at the principal point
                // with depth 2 becomes (0, 0, −2).
                const Vec3 inCamera{
                    (static_cast<float>(x) + 0.5f - intrinsics.cx) / intrinsics.fx * d,
                    -(static_cast<float>(y) + 0.5f - intrinsics.cy) / intrinsics.fy * d, -d};
                const Vec3 p = pose.transformPoint(inCamera);
                // Floor rather than a plain cast: a cast rounds towards zero and would put −0.05 m
                // and 0.05 m into the same cell 0, making the cells around each axis twice as
                // wide. Floor gives −1 and 0.
                cells.insert(cellKey({static_cast<std::int32_t>(std::floor(p.x / cellSize)),
                                      static_cast<std::int32_t>(std::floor(p.y / cellSize)),
                                      static_cast<std::int32_t>(std::floor(p.z / cellSize))}));
            }
        // Coverage adds up over frames, so 100 pixels in each of three frames are enough for an
        // anchor. The anchor then holds the shape's whole mesh, not just the part that was seen,
        // and isn't rebuilt later. A shape without a mesh in the snapshot is passed over.
        for (std::size_t s = 0; s < scene.shapes.size(); ++s) {
            if (anchors[s] || removed[s] || !staticShape[s] || coverage[s] < pixelsForAnchor)
                continue;
            const auto mesh =
                std::find_if(snap.meshes.begin(), snap.meshes.end(), [&](const SnapshotMesh& m) {
                    return static_cast<std::size_t>(m.shape) == s;
                });
            if (mesh == snap.meshes.end())
                continue;
            anchors[s] = makeAnchor(anchorIds[s], *mesh);
            newestAnchorTime = sceneTime;
        }
    }
};

namespace {

// Steady rather than wall-clock time, so that real-time timestamps can't jump back when the
// system's clock is set.
double clockSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

} // namespace

SimulatedDepthSession::SimulatedDepthSession(Scene scene, SimulationOptions options)
    : state_(std::make_unique<State>(std::move(scene), options)) {}

// The worker reaches State through a plain reference, so it is stopped here, before state_ is
// destroyed.
SimulatedDepthSession::~SimulatedDepthSession() {
    state_->out.close();
    state_->stopWorkerThread();
}

const Scene& SimulatedDepthSession::scene() const {
    return state_->scene;
}

DeviceSupport SimulatedDepthSession::support() const {
    return state_->options.support;
}

CameraAuthorization SimulatedDepthSession::authorization() const {
    std::lock_guard lock(state_->mutex);
    return state_->authorization;
}

// Decides only while nobody has; later calls repeat the earlier decision. The answer is posted
// after the lock is released, so it may call back into the session.
void SimulatedDepthSession::requestAccess(std::function<void(bool granted)> answer) {
    bool granted = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->authorization == CameraAuthorization::notDetermined)
            state_->authorization = state_->options.grantsAccess ? CameraAuthorization::authorized
                                                                 : CameraAuthorization::denied;
        granted = state_->authorization == CameraAuthorization::authorized;
    }
    if (answer)
        state_->post([answer = std::move(answer), granted] { answer(granted); });
}

std::vector<VideoFormat> SimulatedDepthSession::supportedVideoFormats() const {
    return state_->formats;
}

VideoFormat SimulatedDepthSession::highResolutionFormat() const {
    return state_->highResolutionFormat();
}

// Among formats of equal area the first listed wins, because only a strictly larger one replaces
// it. The list is never empty: the constructor falls back to the device's formats.
VideoFormat SimulatedDepthSession::State::highResolutionFormat() const {
    const VideoFormat preferred{3840, 2880, 30};
    if (std::find(formats.begin(), formats.end(), preferred) != formats.end())
        return preferred;
    VideoFormat largest = formats.front();
    for (const VideoFormat& f : formats)
        if (static_cast<long>(f.width) * f.height >
            static_cast<long>(largest.width) * largest.height)
            largest = f;
    return largest;
}

void SimulatedDepthSession::setCallbacks(DepthSessionCallbacks callbacks, Executor executor) {
    state_->out.set(std::move(callbacks), std::move(executor));
}

// Stops the old worker first, without the mutex, since that worker needs the mutex to finish.
// Access, format, device support and the map are then checked in turn, and the first problem is
// posted as a failure and ends the call. Only after all of them pass is the state replaced, under
// a single lock, so other threads never see a half-started run.
void SimulatedDepthSession::run(const DepthConfiguration& configuration) {
    state_->stopWorkerThread();
    State& s = *state_;

    bool allowed = false;
    {
        std::lock_guard lock(s.mutex);
        // Running asks the person when nobody has yet, as the device does.
        if (s.authorization == CameraAuthorization::notDetermined)
            s.authorization = s.options.grantsAccess ? CameraAuthorization::authorized
                                                     : CameraAuthorization::denied;
        allowed = s.authorization == CameraAuthorization::authorized;
    }
    if (!allowed) {
        s.postFailure("Camera access is not allowed. Allow Orvex Tools to use the camera, then "
                      "try again.");
        return;
    }
    const VideoFormat format = configuration.videoFormat.value_or(s.formats.front());
    if (std::find(s.formats.begin(), s.formats.end(), format) == s.formats.end()) {
        s.postFailure("The camera does not offer the video format " + formatText(format) + ".");
        return;
    }
    if (configuration.sceneDepth && !s.options.support.sceneDepth) {
        s.postFailure("This device does not measure scene depth.");
        return;
    }
    if (configuration.meshReconstruction && !s.options.support.meshReconstruction) {
        s.postFailure("This device does not reconstruct surface meshes.");
        return;
    }
    std::optional<PositioningMap> map;
    if (configuration.initialPositioningMap) {
        try {
            map = PositioningMap::decode(*configuration.initialPositioningMap);
        } catch (const PlatformError& e) {
            s.postFailure(e.what());
            return;
        }
    }
    // Decided by the scene's name. With a map of another scene the run still begins in
    // relocalizing, but none of its shapes, anchors or cells are taken over.
    const bool sameScene = map && map->sceneName == s.scene.name;
    // The restored anchors' meshes: static shapes look the same at any time.
    std::optional<SceneSnapshot> restoredSnapshot;
    try {
        if (sameScene)
            restoredSnapshot = snapshot(s.scene, 0);
    } catch (const std::exception& e) {
        s.postFailure(std::string("The simulated camera stopped: ") + e.what());
        return;
    }

    std::shared_ptr<std::atomic<bool>> stop;
    {
        std::lock_guard lock(s.mutex);
        // Disowns frames still being rendered for the previous run; produce() compares this number
        // before it touches any state.
        ++s.generation;
        s.everRun = true;
        s.running = true;
        s.interrupted = false;
        s.configuration = configuration;
        s.format = format;
        s.nextFrame = 0;
        // Later runs continue the clock, so that timestamps never go back.
        if (s.lastTimestamp >= 0)
            s.clockStart = s.lastTimestamp + 1.0 / format.framesPerSecond;
        // Makes the first frame of this run start afresh: no speed is worked out against the last
        // pose of the previous run.
        s.haveFrame = false;
        s.frameSceneTime = 0;
        s.poseSourceChanged = false;
        s.current = nullptr;
        s.resetMapping();
        s.startedWithMap = map.has_value();
        s.relocalizing = map.has_value();
        s.relocalizedSeconds = 0;
        s.tracking = TrackingState::limited(map ? "relocalizing" : "initializing");
        if (sameScene) {
            for (const PositioningMap::SeenShape& seen : map->shapes) {
                // A scene file edited since the map was saved: only the shapes
                // that are still where the map says count.
                if (seen.index >= s.scene.shapes.size() ||
                    s.scene.shapes[seen.index].name != seen.name)
                    continue;
                s.coverage[seen.index] = seen.coverage;
                // Marks the shapes whose pixels count towards relocalising. This is kept apart
                // from coverage, which goes on growing during the run.
                s.mappedShape[seen.index] = seen.coverage > 0;
                if (seen.anchorId.isNil() || !s.staticShape[seen.index])
                    continue;
                for (const SnapshotMesh& mesh : restoredSnapshot->meshes)
                    if (static_cast<std::size_t>(mesh.shape) == seen.index)
                        s.anchors[seen.index] = makeAnchor(seen.anchorId, mesh);
            }
            for (const PositioningMap::Cell& cell : map->cells)
                if (s.cells.size() < maximumCells)
                    s.cells.insert(cellKey(cell));
        }
        // No thread in stepped time: each frame is made by a call to step(), on the caller's
        // thread.
        if (s.options.steppedTime)
            return;
        stop = std::make_shared<std::atomic<bool>>(false);
        s.stopWorker = stop;
        // Started while the mutex is held, so the worker waits at its first lock until s.worker is
        // assigned and this block is left.
        s.worker = std::thread([&s, stop, format] { s.workerLoop(stop, format); });
    }
}

// Clears running before the worker is told to stop, and that order matters: a worker that ends
// while running is false answers the waiting high-resolution requests, whereas one stopped by
// run() leaves them to its successor. Map, anchors and last frame stay readable until the next
// run.
void SimulatedDepthSession::pause() {
    {
        std::lock_guard lock(state_->mutex);
        state_->running = false;
        ++state_->generation;
    }
    state_->stopWorkerThread();
}

// An unknown id changes nothing. The shape's coverage is kept, so it still appears in a saved map.
void SimulatedDepthSession::removeAnchor(const Uuid& id) {
    std::lock_guard lock(state_->mutex);
    for (std::size_t i = 0; i < state_->anchors.size(); ++i)
        if (state_->anchors[i] && state_->anchors[i]->id == id) {
            state_->anchors[i] = nullptr;
            state_->removed[i] = true;
        }
}

FramePointer SimulatedDepthSession::currentFrame() const {
    std::lock_guard lock(state_->mutex);
    return state_->current;
}

// Answers through the callback in every case, with either a frame or an error text. In stepped
// time the frame is rendered here, on the caller's thread; in real time the request is queued and
// the worker is woken early.
void SimulatedDepthSession::captureHighResolutionFrame(
    std::function<void(FramePointer frame, std::string error)> answer) {
    State& s = *state_;
    std::string error;
    {
        std::lock_guard lock(s.mutex);
        if (!s.running)
            error = "The camera is not running.";
        else if (s.options.highResolutionFails)
            error = "The camera could not take a high-resolution frame.";
        else if (!s.options.steppedTime) {
            // In real time the worker takes it between two frames, so the
            // caller's thread never waits for the large image.
            s.highResolutionRequests.push_back({std::move(answer)});
            s.wake.notify_all();
            return;
        }
    }
    if (error.empty()) {
        // Captured by name: clang 14 cannot capture structured bindings.
        auto served = s.serveHighResolution();
        s.post([answer = std::move(answer), served = std::move(served)] {
            answer(served.first, served.second);
        });
        return;
    }
    s.post([answer = std::move(answer), error] { answer(nullptr, error); });
}

// Saves what run() can restore later: the shapes seen so far, their anchors and the filled cells.
// Data is copied out under the mutex, while sorting and encoding, which can take long for a large
// map, happen after it is released.
void SimulatedDepthSession::getPositioningMap(
    std::function<void(std::optional<Bytes> map, std::string error)> answer) {
    State& s = *state_;
    PositioningMap map;
    bool sufficient = false;
    {
        std::lock_guard lock(s.mutex);
        const MappingStatus status = s.mappingStatusLocked();
        sufficient = status == MappingStatus::extending || status == MappingStatus::mapped;
    }
    if (!sufficient) {
        s.post([answer = std::move(answer)] {
            answer(std::nullopt,
                   "Mapping is not sufficient yet. Move the device slowly around the room.");
        });
        return;
    }
    {
        std::lock_guard lock(s.mutex);
        map.sceneName = s.scene.name;
        map.sceneSeed = s.scene.seed;
        map.cellMillimetres = static_cast<std::uint32_t>(std::lround(cellSize * 1000));
        // Shapes never seen are left out, so a shape's place in the saved list differs from its
        // index in the scene. Both index and name are stored, and run() checks that they still
        // match.
        for (std::size_t i = 0; i < s.scene.shapes.size(); ++i) {
            if (s.coverage[i] == 0)
                continue;
            PositioningMap::SeenShape seen;
            seen.index = static_cast<std::uint32_t>(i);
            seen.name = s.scene.shapes[i].name;
            if (s.anchors[i])
                seen.anchorId = s.anchors[i]->id;
            seen.coverage = s.coverage[i];
            map.shapes.push_back(std::move(seen));
        }
        map.cells.reserve(s.cells.size());
        for (std::uint64_t key : s.cells)
            map.cells.push_back(cellOfKey(key));
    }
    // Sorted, so that the same run gives the same bytes.
    std::sort(map.cells.begin(), map.cells.end());
    Bytes bytes = map.encode();
    s.post([answer = std::move(answer), bytes = std::move(bytes)]() mutable {
        answer(std::move(bytes), {});
    });
}

MappingStatus SimulatedDepthSession::mappingStatus() const {
    std::lock_guard lock(state_->mutex);
    return state_->mappingStatusLocked();
}

// Makes exactly one frame and returns it, or null when time isn't stepped, the session is paused
// or interrupted, or rendering failed. The frame is posted as one that may not be dropped, unlike
// the worker's.
FramePointer SimulatedDepthSession::step() {
    State& s = *state_;
    if (!s.options.steppedTime)
        return nullptr;
    std::uint64_t n = 0;
    VideoFormat format;
    double sceneTime = 0, timestamp = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.running || s.interrupted)
            return nullptr;
        // Scene time comes from the frame number rather than from adding up periods, so rounding
        // doesn't build up: frame 90 at 60 frames per second is at 1.5 s. An interrupted session
        // uses up no numbers, so stepping resumes where it stopped.
        n = s.nextFrame++;
        format = s.format;
        sceneTime = static_cast<double>(n) / format.framesPerSecond;
        timestamp = s.clockStart + sceneTime;
    }
    FramePointer frame = s.produceOrStop(sceneTime, timestamp, n, format);
    if (frame)
        s.deliver(frame, false);
    return frame;
}

double SimulatedDepthSession::sceneTime() const {
    std::lock_guard lock(state_->mutex);
    return state_->frameSceneTime;
}

// Only the change from path to manual excuses the next frame from the motion check. Further manual
// poses are judged by speed and turn like any movement, so a large jump between two of them limits
// tracking.
void SimulatedDepthSession::setManualPose(const Mat4& pose) {
    std::lock_guard lock(state_->mutex);
    if (!state_->manualPose)
        state_->poseSourceChanged = true;
    state_->manualPose = pose;
}

void SimulatedDepthSession::followPath() {
    std::lock_guard lock(state_->mutex);
    if (state_->manualPose)
        state_->poseSourceChanged = true;
    state_->manualPose.reset();
}

bool SimulatedDepthSession::followingPath() const {
    std::lock_guard lock(state_->mutex);
    return !state_->manualPose;
}

// The pose of the last main frame, not one just set: a manual pose shows up here only after the
// next frame, or at once if this run has no frame yet.
Mat4 SimulatedDepthSession::cameraPose() const {
    std::lock_guard lock(state_->mutex);
    if (state_->haveFrame)
        return state_->framePose;
    return state_->poseAtLocked(0);
}

// Holding delivery keeps frames from being posted between setting the flag and posting the
// callback. The callback is copied under the mutex but posted after its release, since it may run
// at once and lock the mutex itself.
void SimulatedDepthSession::simulateInterruption() {
    std::lock_guard order(state_->delivery);
    std::function<void()> interrupted;
    {
        std::lock_guard lock(state_->mutex);
        state_->interrupted = true;
        interrupted = state_->out.get().interrupted;
    }
    if (interrupted)
        state_->post(interrupted);
}

void SimulatedDepthSession::simulateInterruptionEnd() {
    std::function<void()> ended;
    {
        std::lock_guard lock(state_->mutex);
        state_->interrupted = false;
        ended = state_->out.get().interruptionEnded;
    }
    if (ended)
        state_->post(ended);
}

void SimulatedDepthSession::simulateFailure(const std::string& message) {
    // A failed session stops, as the device's does; run() starts it again.
    pause();
    state_->postFailure(message);
}

// Takes the time and pose of the last main frame, and changes neither frame count nor tracking.
// The error text is empty exactly when a frame is returned.
std::pair<FramePointer, std::string> SimulatedDepthSession::State::serveHighResolution() {
    const std::string notRunning = "The camera is not running.";
    double sceneTime = 0, timestamp = 0;
    std::uint64_t n = 0;
    {
        std::lock_guard lock(mutex);
        if (!running)
            return {nullptr, notRunning};
        sceneTime = frameSceneTime;
        timestamp = haveFrame ? lastTimestamp : clockStart;
        n = nextFrame;
    }
    try {
        // Mixing the frame number with a constant gives the depth another seed than the main frame
        // with that number. Null means that the session stopped while the image was being
        // rendered.
        FramePointer frame =
            produce(sceneTime, timestamp, mix(n, 0x4869526573ull), highResolutionFormat(), true);
        return {frame, frame ? std::string() : notRunning};
    } catch (const std::exception& e) {
        return {nullptr,
                std::string("The camera could not take a high-resolution frame: ") + e.what()};
    }
}

// A scene the renderer cannot draw (a mesh built in code with faces out of
// range, say) stops the session with a message instead of ending the
// program from the worker thread.
FramePointer SimulatedDepthSession::State::produceOrStop(double sceneTime, double timestamp,
                                                         std::uint64_t frameNumber,
                                                         const VideoFormat& videoFormat) {
    try {
        return produce(sceneTime, timestamp, frameNumber, videoFormat, false);
    } catch (const std::exception& e) {
        {
            // The worker can't be joined here, because this may be running on it. Clearing running
            // is enough: the worker sees it after this frame and leaves its loop.
            std::lock_guard lock(mutex);
            running = false;
            ++generation;
        }
        postFailure(std::string("The simulated camera stopped: ") + e.what());
        return nullptr;
    }
}

// Sleeps until the next frame is due or a high-resolution request arrives. The mutex is held
// except while waiting, rendering and posting, so callers can pause or queue requests in between.
// Here k is the frame number and also gives the scene time.
void SimulatedDepthSession::State::workerLoop(const std::shared_ptr<std::atomic<bool>>& stop,
                                              VideoFormat format) {
    State& s = *this;
    const auto period = std::chrono::duration<double>(1.0 / format.framesPerSecond);
    const Clock::time_point start = Clock::now();
    std::uint64_t k = 0;
    std::unique_lock lock(s.mutex);
    while (!*stop) {
        // Counted from the start rather than from the previous frame, so late wake-ups don't add
        // up to a slower frame rate.
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(period * static_cast<double>(k));
        s.wake.wait_until(lock, due, [&] { return *stop || !s.highResolutionRequests.empty(); });
        if (*stop)
            break;
        // Requests go first, even when a frame is overdue. After each one the loop starts again,
        // so a stop is noticed before the next large image, and a frame delayed by it is handled
        // as late below.
        if (!s.highResolutionRequests.empty()) {
            HighResolutionRequest request = std::move(s.highResolutionRequests.front());
            s.highResolutionRequests.pop_front();
            lock.unlock();
            auto served = serveHighResolution();
            s.post([answer = std::move(request.answer), served = std::move(served)] {
                answer(served.first, served.second);
            });
            lock.lock();
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < due)
            continue;
        // Behind by a frame or more: those frames are gone, as on a camera
        // whose reader was too slow.
        const double late = std::chrono::duration<double>(now - due).count();
        // At 60 frames per second, being 40 ms late is 2.4 periods: k moves from 10 to 12, and the
        // frame shows scene time 0.2 s. The check above keeps late from being negative, which
        // couldn't be cast to an unsigned number.
        k += static_cast<std::uint64_t>(late / period.count());
        const bool interrupted = s.interrupted;
        lock.unlock();
        if (!interrupted) {
            const double sceneTime = static_cast<double>(k) * period.count();
            if (FramePointer frame = s.produceOrStop(sceneTime, clockSeconds(), k, format))
                s.deliver(frame, true);
        }
        // Also counts while interrupted, so the scene moves on during an interruption and the
        // camera returns to a later moment, unlike in stepped time.
        ++k;
        lock.lock();
        if (!s.running)
            break;
    }
    // Whoever still waits for a large frame hears that none comes (unless
    // a new run's worker takes over the queue).
    std::deque<HighResolutionRequest> unanswered;
    if (!s.running)
        unanswered.swap(s.highResolutionRequests);
    lock.unlock();
    for (HighResolutionRequest& request : unanswered)
        s.post([answer = std::move(request.answer)] {
            answer(nullptr, "The camera is not running.");
        });
}

// Can be called with no worker, and from the worker's own callbacks. The flag is set under the
// mutex so that the worker can't check it, find it false and then miss the wake-up before it
// sleeps.
void SimulatedDepthSession::State::stopWorkerThread() {
    std::thread thread;
    {
        std::lock_guard lock(mutex);
        if (stopWorker)
            *stopWorker = true;
        // Moved out under the lock, so of two threads stopping at once only one gets a joinable
        // thread. The join itself waits outside the lock, because the worker must lock the mutex
        // to finish.
        thread = std::move(worker);
    }
    wake.notify_all();
    if (!thread.joinable())
        return;
    // A frame callback that pauses runs on the worker itself, which ends
    // once the callback returns.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

} // namespace platform::depth::sim
