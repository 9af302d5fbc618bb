/*
 * Tests of the object scan model on two levels. The first ones call the tick's static rules with
 * hand-made matrices and points; the later ones drive a whole model. There a serial queue plays
 * the interface thread and time stands still until a test moves it: a camera pose is set, the
 * clock is advanced half a second so that one tick sees that frame, and the test waits for the
 * photo and object work before it looks at the state. That order is what makes the expected photo
 * and direction counts exact.
 */
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/dispatch/SerialQueue.h"
#include "VantrelKit/ObjectCapture/ObjectCaptureModel.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <numbers>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::depth::sim;
using platform::depth::Mat4;
using platform::depth::Vec3;

constexpr float pi = std::numbers::pi_v<float>;

// Element for element, without transposing: both types keep the translation in elements 12 to 14,
// which the tests below read and write directly.
Matrix4 matrixOf(const Mat4& m) {
    Matrix4 out{};
    std::copy(m.m.begin(), m.m.end(), out.begin());
    return out;
}

// --- The tick's rules ------------------------------------------------------

TEST(ObjectCaptureRules, RegionFollowsTheViewRayWithLevelAxes) {
    // Straight down or up: no horizontal direction, the box stays.
    for (const float pitch : {-90.0f, 90.0f, -89.0f})
        EXPECT_FALSE(
            ObjectCaptureModel::followingRegion(matrixOf(Mat4::yawPitchRoll(30, pitch, 0)), 0.8))
            << pitch;

    // Yaw turns the box with the camera while pitch must not tilt it. The pairs cover looking
    // down, looking up and a level view, where the ray is already horizontal.
    const struct { float yaw, pitch; } views[] = {{0, -30}, {90, -30}, {-135, 20}, {0, 0}};
    for (const auto& v : views) {
        Mat4 camera = Mat4::yawPitchRoll(v.yaw, v.pitch, 0);
        // The rotation is built first and the eye position written into its translation column, so
        // the view direction stays that of the yaw and pitch.
        camera.m[12] = 1.4f, camera.m[13] = 1.2f, camera.m[14] = 2.2f;
        const auto region = ObjectCaptureModel::followingRegion(matrixOf(camera), 0.8);
        ASSERT_TRUE(region) << v.yaw << " " << v.pitch;
        const Matrix4& r = *region;
        const Vec3 centre{r[12], r[13], r[14]};
        const Vec3 eye{1.4f, 1.2f, 2.2f};
        // A camera looks along its own negative z axis, hence the unit vector (0, 0, -1) turned
        // into world axes.
        const Vec3 view = normalized(camera.transformDirection({0, 0, -1}));
        // 0.8 m straight along the view ray: 0.4 m below the camera at 30°
        // down.
        EXPECT_NEAR(length(centre - (eye + view * 0.8f)), 0, 1e-5);
        // The centre's height depends on pitch alone: at -30° it is 1.2 - 0.8 * 0.5 = 0.8 m, at
        // 20° about 1.47 m.
        EXPECT_NEAR(centre.y, 1.2f + 0.8f * std::sin(v.pitch * pi / 180), 1e-5);
        // Level axes, right-handed, z horizontal and back towards the camera.
        const Vec3 x{r[0], r[1], r[2]}, y{r[4], r[5], r[6]}, z{r[8], r[9], r[10]};
        // Compared without tolerance: the up axis must be exactly vertical, not the result of
        // rounded trigonometry.
        EXPECT_EQ(y, (Vec3{0, 1, 0}));
        EXPECT_FLOAT_EQ(x.y, 0);
        EXPECT_FLOAT_EQ(z.y, 0);
        EXPECT_NEAR(length(cross(x, y) - z), 0, 1e-6);
        // Dropping the height difference leaves the horizontal way from the box back to the eye.
        // It would have no length for a vertical view, the case the rule refuses.
        const Vec3 back = normalized(Vec3{eye.x - centre.x, 0, eye.z - centre.z});
        EXPECT_NEAR(dot(z, back), 1, 1e-5);
    }
}

// The expected bins match the angle atan2(x, z) plus half a turn, divided into 15° steps. Due +x
// is 90°, so (90 + 180) / 15 = 18; the tangent of 15° is about 0.26795, so 0.2679 stays in bin 12
// and 0.2680 reaches (15 + 180) / 15 = 13. Due -z is the seam where bin 23 meets bin 0.
TEST(ObjectCaptureRules, DirectionBinsCountAroundTheCentre) {
    const struct {
        Point3 offset;
        int bin;
    } cases[] = {
        {{0, 0.3f, 1}, 12},     // due +z
        {{1e-7f, 0, -1}, 23},   // due −z, a hair towards +x
        {{-1e-7f, 0, -1}, 0},   // due −z, a hair towards −x
        {{1, 0, 0}, 18},        // due +x
        {{-1, 0, 0}, 5},        // due −x: 3.1415925 is a hair under π
        {{0.2679f, 0, 1}, 12},  // just under 15° from +z
        {{0.2680f, -2, 1}, 13}, // just over; height does not count
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectCaptureModel::directionBin(c.offset), c.bin)
            << c.offset.x << ", " << c.offset.z;
}

TEST(ObjectCaptureRules, PhotosNeedDistanceOrTurn) {
    // A unit viewing direction turned about the vertical axis, starting from -z: 0° gives (0, 0,
    // -1). The rule compares cosines, so the length must be 1.
    const auto turned = [](float degrees) {
        const float a = degrees * pi / 180;
        return Point3{std::sin(a), 0, -std::cos(a)};
    };
    const Point3 last{0, 1, 0};
    // One sufficient change makes a photo different; both must be small for it to count as
    // similar. The cosine limit 0.994 lies at about 6.3°, between the 5° (0.9962) and 7° (0.9925)
    // tried here.
    const struct {
        float moved;   // metres along x
        float degrees; // turn about y
        bool similar;
    } cases[] = {
        {0.03f, 5, true},  // 3 cm is under 3.5 cm and cos 5° is over 0.994
        {0.04f, 5, false}, // moved far enough
        {0.0f, 7, false},  // turned far enough: cos 7° < 0.994
        {0.0f, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ObjectCaptureModel::similarToLast({c.moved, 1, 0}, turned(c.degrees), last, turned(0)),
            c.similar)
            << c.moved << " m, " << c.degrees << "°";
}

// A camera that only reports poses: tiny frames made on demand, no
// rendering, for rules that need many frames.
class PoseOnlyCamera final : public platform::depth::DepthSession {
public:
    platform::depth::DeviceSupport support() const override { return {false, true, false}; }
    platform::depth::CameraAuthorization authorization() const override {
        return platform::depth::CameraAuthorization::authorized;
    }
    // Answers within the call itself, not through the executor, so permission is settled before
    // requestAccess returns.
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    std::vector<platform::depth::VideoFormat> supportedVideoFormats() const override {
        return {format};
    }
    platform::depth::VideoFormat highResolutionFormat() const override { return format; }
    // The callbacks are dropped and just the executor is kept. A model on this camera gets no
    // frame events and has to fetch poses through currentFrame().
    void setCallbacks(platform::depth::DepthSessionCallbacks,
                      platform::depth::Executor e) override {
        executor = std::move(e);
    }
    void run(const platform::depth::DepthConfiguration&) override {}
    void pause() override {}
    void removeAnchor(const platform::Uuid&) override {}
    platform::depth::FramePointer currentFrame() const override { return frame; }
    // The frame pointer is copied when the call is made, so a show() before the queued answer runs
    // does not change which frame is delivered. The executor must have been set by setCallbacks
    // first.
    void captureHighResolutionFrame(
        std::function<void(platform::depth::FramePointer, std::string)> answer) override {
        executor([answer, f = frame] { answer(f, {}); });
    }
    void getPositioningMap(
        std::function<void(std::optional<platform::Bytes>, std::string)> answer) override {
        answer(std::nullopt, "No map.");
    }
    platform::depth::MappingStatus mappingStatus() const override {
        return platform::depth::MappingStatus::notAvailable;
    }

    // Makes a new frame for each pose instead of altering the last one, so a holder of an earlier
    // pointer keeps its pose and image. Call it on the interface thread: `frame` has no lock.
    void show(const Mat4& pose, double timestamp) {
        auto f = std::make_shared<platform::depth::DepthFrame>();
        f->timestamp = timestamp;
        f->capturedImage = std::make_shared<platform::Image>(format.width, format.height);
        f->imageWidth = format.width;
        f->imageHeight = format.height;
        f->cameraTransform = pose;
        f->intrinsics = {8, 8, 4, 4};
        f->tracking = platform::depth::TrackingState::normal();
        frame = std::move(f);
    }

    // Eight pixels square keeps hundreds of photos cheap to encode; two frames a second fits the
    // half second the test advances per pose.
    const platform::depth::VideoFormat format{8, 8, 2};
    platform::depth::Executor executor;
    platform::depth::FramePointer frame;
};

// --- The model on the simulated camera ---------------------------------------

// Where the vase of the built-in object scene stands, halfway up.
const Vec3 vase{1.4f, 0.91f, 1.4f};

// The camera `radius` metres from the vase at `angle` radians round from
// +z, 0.24 m above its middle, looking at it.
Mat4 aroundVase(float angle, float radius = 0.75f) {
    // Angle 0 puts the eye at (1.4, 1.15, 2.15), and growing angles move it towards +x. With the
    // default radius the eye is hypot(0.24, 0.75), about 0.787 m, from the vase's middle, the
    // distance the tests set to centre the box on it.
    return Mat4::lookAt(vase + Vec3{radius * std::sin(angle), 0.24f, radius * std::cos(angle)},
                        vase);
}

// The model with the simulated camera in stepped time, two frames a second:
// every frame is one tick.
class ObjectCaptureModelTest : public ::testing::Test {
protected:
    // A random folder name keeps runs apart, and an empty folder at the start lets tests use
    // is_empty(base) to show that the photo folder is gone.
    void SetUp() override {
        base =
            fs::path(::testing::TempDir()) / ("object-capture-" + platform::Uuid::random().text());
        fs::create_directories(base);
    }
    // The model has to be destroyed on the interface thread, and before its folder is deleted. A
    // test that already reset it leaves nothing to do but the folder.
    void TearDown() override {
        if (model)
            interface.sync([&] { model.reset(); });
        fs::remove_all(base);
    }

    void make(sim::SimulationOptions simulation = {},
              std::function<std::optional<std::uint64_t>(const fs::path&)> freeSpace = {}) {
        sim::Scene scene = sim::Scene::builtIn("object");
        scene.videoFormats = {{160, 120, 2}};
        simulation.steppedTime = true;
        auto session = std::make_unique<sim::SimulatedDepthSession>(scene, simulation);
        // Taken before ownership moves into the environment. The pointer is valid only as long as
        // the model that then owns the camera.
        camera = session.get();
        ObjectCaptureModel::Environment environment;
        environment.camera = std::move(session);
        environment.interfaceThread = interface.executor();
        environment.clock = clock.clock();
        environment.temporaryFolder = temporary.empty() ? base : temporary;
        // Answers "not known" by default, so the free space of the machine running the tests does
        // not decide whether photos are taken.
        environment.freeSpace = freeSpace ? freeSpace : [](const fs::path&) {
            return std::optional<std::uint64_t>();
        };
        // Called on the object queue, hence the lock. Whether the folder exists is noted at this
        // moment because the model removes it once the object is saved; a later look would find
        // nothing.
        environment.saveObject = [this](const ObjectAsset& asset,
                                        const std::optional<fs::path>& images) {
            std::lock_guard lock(mutex);
            saved.push_back(asset);
            savedImages.push_back(images && fs::exists(*images));
        };
        interface.sync([&] {
            model = std::make_unique<ObjectCaptureModel>(
                std::move(environment), [this](const ObjectCaptureState&) { ++publications; });
        });
    }

    // Runs an operation where the model expects it and then waits for what it started. Call it
    // from the test's thread: waiting on the interface thread would block the queue being waited
    // for.
    template <typename F> void call(F f) {
        interface.sync([&] { f(*model); });
        settle();
    }
    // Draining the interface queue can run tasks that begin further work, so a second wait follows
    // the drain.
    void settle() {
        model->waitUntilIdle();
        interface.drain();
        model->waitUntilIdle();
    }
    // Copies the state on the interface thread, so the caller compares a snapshot that later ticks
    // cannot change.
    ObjectCaptureState state() {
        ObjectCaptureState copy;
        interface.sync([&] { copy = model->state(); });
        return copy;
    }
    // The order matters: the pose goes into the frame made by step(), and the clock then fires the
    // tick that reads this frame. Half a second equals tickInterval, so one call is one tick.
    // Settling afterwards lets a photo finish before the next pose.
    void frame(const Mat4& pose) {
        camera->setManualPose(pose);
        ASSERT_TRUE(camera->step());
        interface.sync([&] { clock.advance(0.5); });
        settle();
    }
    void hold(const Mat4& pose, int frames) {
        for (int i = 0; i < frames; ++i)
            frame(pose);
    }
    // Started, the box placed round the vase (after the camera's second of
    // start-up), capturing.
    void capture(bool colored, double size = 0.4) {
        // The size, colour choice and distance are set before start(). Four still frames then last
        // two seconds, enough for the start-up and for a tick to place the box.
        make();
        call([&](ObjectCaptureModel& m) {
            m.setColored(colored);
            m.setDistance(std::hypot(0.24, 0.75));
            m.setSize(size, size, size);
            m.start();
        });
        ASSERT_EQ(state().phase, ObjectCapturePhase::positioning);
        hold(aroundVase(0), 4);
        call([](ObjectCaptureModel& m) { m.beginCapture(); });
        ASSERT_EQ(state().phase, ObjectCapturePhase::capturing);
    }
    // Counts from 1, so the first frame is already one step away from angle 0, where the box was
    // placed.
    void walk(int frames, float step = 0.1f) {
        for (int i = 1; i <= frames; ++i)
            frame(aroundVase(static_cast<float>(i) * step));
    }

    fs::path base;
    fs::path temporary; // empty: `base`
    // Declared before the model that runs on it, so the queue outlives the model.
    platform::SerialQueue interface { "interface" };
    SteppedScanClock clock;
    sim::SimulatedDepthSession* camera = nullptr;
    std::unique_ptr<ObjectCaptureModel> model;
    // Guards `saved` and `savedImages` while the object queue appends to them.
    std::mutex mutex;
    std::vector<ObjectAsset> saved;
    std::vector<bool> savedImages;
    int publications = 0;
};

// A start can fail in two ways here, by a refused permission or by a folder that cannot be made.
// Both must leave the model in `ready` with an error to show.
TEST_F(ObjectCaptureModelTest, StartNeedsTheCameraAndAPhotoFolder) {
    sim::SimulationOptions refusing;
    refusing.authorization = platform::depth::CameraAuthorization::notDetermined;
    refusing.grantsAccess = false;
    make(refusing);
    call([](ObjectCaptureModel& m) { m.start(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::ready);
    EXPECT_EQ(state().error, "Allow Camera access in Settings \u2192 Orvex Tools.");
    EXPECT_FALSE(state().captureView);
    EXPECT_TRUE(fs::is_empty(base));
    // The first model goes on the interface thread before make() replaces it and the camera
    // pointer.
    interface.sync([&] { model.reset(); });

    // The temporary folder is a file: the system's reason, still ready.
    std::ofstream(base / "file") << "x";
    // A folder cannot be created beneath a regular file, which forces the failure without touching
    // permissions.
    temporary = base / "file";
    make();
    call([](ObjectCaptureModel& m) { m.start(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::ready);
    ASSERT_TRUE(state().error);
    EXPECT_FALSE(state().error->empty());
}

TEST_F(ObjectCaptureModelTest, PositioningPlacesTheBoxUntilLockedAndKeepsItWhenLookingDown) {
    make();
    call([](ObjectCaptureModel& m) { m.start(); });
    ASSERT_EQ(state().phase, ObjectCapturePhase::positioning);
    ASSERT_TRUE(model->images() && fs::is_directory(*model->images()));
    EXPECT_EQ(model->images()->filename(), "Images");
    EXPECT_EQ(model->images()->parent_path().filename().string().rfind("VantrelObject-", 0), 0u);
    // No box before one is placed: nothing to lock.
    call([](ObjectCaptureModel& m) { m.beginCapture(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::positioning);

    // One frame lies within the camera's first second, when tracking is not yet normal. The box
    // stays unplaced until the three frames that follow.
    hold(aroundVase(0), 1); // tracking still settling
    EXPECT_EQ(state().status, "Move slowly and keep the object well lit while tracking settles.");
    EXPECT_FALSE(state().box);
    hold(aroundVase(0), 3);
    ASSERT_TRUE(state().box);
    EXPECT_EQ(state().status,
              "Fit the amber box tightly around the object. Leave out the floor and background.");
    // Kept as a copy for exact comparison: an unmoved box must be identical, not merely close.
    const Pose placed = *state().box;
    EXPECT_EQ(model->region(), placed);

    // Looking straight down leaves the box where it was.
    Mat4 down = Mat4::yawPitchRoll(0, -90, 0);
    // The eye moves as well as turning down, so a box that still followed the camera would give a
    // different pose.
    down.m[12] = 1.4f, down.m[13] = 1.4f, down.m[14] = 1.6f;
    hold(down, 2);
    EXPECT_EQ(state().box, placed);

    // Capture may begin while the camera looks straight down, because the box placed earlier is
    // enough to lock.
    call([](ObjectCaptureModel& m) { m.beginCapture(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::capturing);
    hold(aroundVase(1), 1);
    EXPECT_EQ(state().box, placed) << "locked";
}

TEST_F(ObjectCaptureModelTest, ColoredCaptureTakesDistinctPhotosAndCountsDirections) {
    capture(true);
    // One step is 0.75 * 0.3 = 0.225 m, far over the 0.035 m spacing. At 17.2° it is also wider
    // than a 15° bin, so no two ticks share a bin, and 12 steps make 206°, short of a full turn
    // that would revisit one.
    walk(12, 0.3f); // 0.22 m and 17° a tick: every tick a photo
    ObjectCaptureState s = state();
    EXPECT_EQ(s.status, "Walk slowly around the object. Make another pass higher up, then lower "
                        "down. Keep the object still.");
    EXPECT_EQ(s.photoCount, 12);
    EXPECT_EQ(s.directions, 12); // 0.3 rad a tick over 3.6 rad, 15° bins
    ASSERT_EQ(model->photos().size(), 12u);
    const ObjectPhoto& first = model->photos().front();
    EXPECT_EQ(first.url, *model->images() / "image_0000.jpg");
    EXPECT_TRUE(fs::is_regular_file(first.url));
    EXPECT_EQ(first.frame.width, 160);
    EXPECT_EQ(first.frame.tracking, "normal");
    EXPECT_GT(first.frame.fx, 0);
    // The first photo belongs to the walk's first pose at 0.3 rad, which shows that beginCapture
    // itself takes none.
    const Point3 eye = first.frame.camera.position();
    const Vec3 expected = aroundVase(0.3f).position();
    EXPECT_NEAR(eye.x, expected.x, 1e-4);
    EXPECT_NEAR(eye.z, expected.z, 1e-4);

    // Standing still: no more photos, no more directions.
    hold(aroundVase(3.6f), 3);
    EXPECT_EQ(state().photoCount, 12);
    EXPECT_EQ(state().directions, 12);
}

TEST_F(ObjectCaptureModelTest, PureLidarScanTakesNoPhotosAndStillCountsDirections) {
    capture(false);
    walk(8, 0.3f);
    EXPECT_EQ(state().photoCount, 0);
    EXPECT_EQ(state().directions, 8);
    // The "Images" folder is made for an uncolored scan too; it just stays empty.
    EXPECT_TRUE(fs::is_empty(*model->images()));
}

TEST_F(ObjectCaptureModelTest, ThePhotoLimitAndAMissingFrameOnPoseOnlyFrames) {
    auto owned = std::make_unique<PoseOnlyCamera>();
    PoseOnlyCamera& poses = *owned;
    // Neither saveObject nor freeSpace is set, so the defaults apply. The scan fails before it
    // reaches saving, but the photos need at least 150,000,000 bytes really free on the volume.
    ObjectCaptureModel::Environment environment;
    environment.camera = std::move(owned);
    environment.interfaceThread = interface.executor();
    environment.clock = clock.clock();
    environment.temporaryFolder = base;
    interface.sync(
        [&] { model = std::make_unique<ObjectCaptureModel>(std::move(environment), nullptr); });
    // The frame and the clock change in one interface task, so the tick fired by the advance reads
    // exactly this pose.
    const auto show = [&](float angle) {
        interface.sync([&] {
            poses.show(aroundVase(angle), clock.now());
            clock.advance(0.5);
        });
        settle();
    };
    call([](ObjectCaptureModel& m) { m.start(); });
    // One frame is enough to place the box, as this camera reports normal tracking from the start.
    show(0);
    call([](ObjectCaptureModel& m) { m.beginCapture(); });

    // The 200th photo is the last.
    for (int i = 1; i <= 215; ++i)
        show(static_cast<float>(i) * 0.07f); // 5 cm a tick
    EXPECT_EQ(state().photoCount, ObjectCaptureModel::maximumPhotos);
    ASSERT_EQ(model->photos().size(), 200u);
    EXPECT_EQ(model->photos().back().url.filename(), "image_0199.jpg");
    EXPECT_EQ(state().directions, 24);

    // No frame to build from: back to `interrupted` with everything kept.
    interface.sync([&] { poses.frame = nullptr; });
    call([](ObjectCaptureModel& m) { m.finish(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::interrupted);
    EXPECT_EQ(state().error, "No surface scan is available.");
    EXPECT_EQ(model->photos().size(), 200u);
    EXPECT_TRUE(fs::exists(model->photos().front().url));
}

TEST_F(ObjectCaptureModelTest, PhotoFailuresAreShownAndRetried) {
    // Starts one byte below the minimum. It is atomic because the model may ask for the free space
    // on another thread than the one changing it here.
    std::atomic<std::uint64_t> free = 149'999'999;
    make({}, [&free](const fs::path&) { return std::optional<std::uint64_t>(free.load()); });
    call([&](ObjectCaptureModel& m) {
        m.setDistance(std::hypot(0.24, 0.75));
        m.start();
    });
    hold(aroundVase(0), 4);
    call([](ObjectCaptureModel& m) { m.beginCapture(); });
    walk(2, 0.3f);
    EXPECT_EQ(state().status, "Storage is nearly full. Finish the scan now.");
    EXPECT_EQ(state().photoCount, 0);

    // Exactly the minimum is enough: the limit itself counts as sufficient space.
    free = 150'000'000;
    frame(aroundVase(0.9f));
    EXPECT_EQ(state().photoCount, 1);

    // The photo folder vanished: not saved, not counted, taken again later.
    const fs::path images = *model->images();
    // Removed behind the model's back, so that writing the next photo fails while the scan goes
    // on.
    fs::remove_all(images);
    frame(aroundVase(1.2f));
    EXPECT_EQ(state().status, "Could not save an object photo.");
    EXPECT_EQ(state().photoCount, 1);
    fs::create_directories(images);
    frame(aroundVase(1.5f));
    EXPECT_EQ(state().photoCount, 2);
    // The failed photo used up no number: the next good one is image_0001, so names stay without
    // gaps and match the count.
    EXPECT_TRUE(fs::exists(images / "image_0001.jpg"));
}

TEST_F(ObjectCaptureModelTest, FinishSavesTheCroppedSurfaceUnderItsTrimmedName) {
    // Blank ends are cut, the no-break space included; a name with nothing left falls back to the
    // default, and 300 letters are shortened to maximumNameLength.
    const struct {
        std::string typed;
        std::string saved;
    } names[] = {
        {" \n\t\u00A0", "My object"},
        {"  Striped vase\n", "Striped vase"},
        {std::string(300, 'v'), std::string(200, 'v')},
    };
    for (const auto& n : names) {
        saved.clear();
        capture(false);
        call([&](ObjectCaptureModel& m) { m.setName(n.typed); });
        // 0.4 rad is about 22.9°, wider than a bin, so six ticks cover six separate directions.
        walk(6, 0.4f);
        call([](ObjectCaptureModel& m) { m.finish(); });
        ASSERT_EQ(state().phase, ObjectCapturePhase::saved) << state().error.value_or("");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].name, n.saved);
        EXPECT_EQ(state().saved, saved[0]);
        EXPECT_EQ(saved[0].coveredDirections, 6);
        EXPECT_GT(saved[0].triangleCount(), 0u);
        EXPECT_FALSE(savedImages[0]) << "no photos, no folder";
        EXPECT_TRUE(fs::is_empty(base)) << "the photo folder is gone once saved";
        // Everything kept lies inside the 0.4 m box, in its own frame.
        for (const MeshPatch& patch : saved[0].mesh)
            for (const auto& p : patch.positions())
                for (const float c : p)
                    EXPECT_LE(std::abs(c), 0.2f + 1e-5f);
        interface.sync([&] { model.reset(); });
    }
}

TEST_F(ObjectCaptureModelTest, AnEmptyRegionFailsValidationAndKeepsThePhotos) {
    make();
    call([](ObjectCaptureModel& m) {
        // The vase's middle is about 0.787 m away, so a box centred at 0.3 m ends well short of it
        // and holds no surface.
        m.setDistance(0.3); // in the air between the camera and the vase
        m.setSize(0.1, 0.1, 0.1);
        m.start();
    });
    hold(aroundVase(0), 4);
    call([](ObjectCaptureModel& m) { m.beginCapture(); });
    walk(3, 0.3f);
    ASSERT_EQ(state().photoCount, 3);
    call([](ObjectCaptureModel& m) { m.finish(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::interrupted);
    EXPECT_EQ(state().error, "The object scan is incomplete.");
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(model->photos().size(), 3u);
    EXPECT_TRUE(fs::exists(model->photos().back().url));
    // Finishing again is allowed (and fails the same way).
    call([](ObjectCaptureModel& m) { m.finish(); });
    EXPECT_EQ(state().error, "The object scan is incomplete.");

    call([](ObjectCaptureModel& m) { m.discard(); });
    EXPECT_TRUE(fs::is_empty(base));
}

// What is lost decides the outcome: without photos or directions the scan is dropped together with
// its folder, while a running capture is kept so that it can still be saved.
TEST_F(ObjectCaptureModelTest, LeavingWhilePositioningEndsTheScanWhileCapturingPausesIt) {
    make();
    call([](ObjectCaptureModel& m) { m.start(); });
    hold(aroundVase(0), 4);
    call([](ObjectCaptureModel& m) { m.interrupt(); });
    EXPECT_EQ(state().phase, ObjectCapturePhase::ready);
    EXPECT_FALSE(state().captureView);
    EXPECT_FALSE(state().box);
    EXPECT_TRUE(fs::is_empty(base));
    interface.sync([&] { model.reset(); });

    capture(true);
    walk(4, 0.3f);
    call([](ObjectCaptureModel& m) { m.interrupt(); });
    ObjectCaptureState s = state();
    EXPECT_EQ(s.phase, ObjectCapturePhase::interrupted);
    EXPECT_EQ(s.status, "Capture paused. Save the surfaces already scanned or close to discard.");
    EXPECT_EQ(s.photoCount, 4);
    // Paused: ticks change nothing.
    interface.sync([&] { clock.advance(2); });
    EXPECT_EQ(state().directions, s.directions);

    // Saving straight from the pause is allowed; the interruption is recorded as the first note of
    // the object.
    call([](ObjectCaptureModel& m) { m.finish(); });
    ASSERT_EQ(state().phase, ObjectCapturePhase::saved) << state().error.value_or("");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(savedImages[0]);
    EXPECT_EQ(saved[0].photoCount, 4);
    EXPECT_EQ(saved[0].colorMode, ObjectAsset::colored);
    ASSERT_EQ(saved[0].notes.size(), 3u);
    EXPECT_EQ(saved[0].notes[0], "Capture was interrupted; check coverage.");
    EXPECT_EQ(saved[0].notes[2].rfind("Photo-derived vertex colors are approximate.", 0), 0u);
    EXPECT_TRUE(fs::is_empty(base));
}

} // namespace
} // namespace vantrel
