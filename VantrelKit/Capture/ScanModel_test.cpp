#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/dispatch/SerialQueue.h"
#include "VantrelKit/Capture/ScanModel.h"
#include "VantrelKit/ReferenceVideo/VideoReader.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
namespace rc = platform::roomcapture;
using platform::depth::Mat4;
using platform::depth::Vec3;
using platform::depth::sim::Scene;
using platform::depth::sim::SimulatedDepthSession;

constexpr int fps = 3; // slow enough for the room capture's turns, few frames per second

// The built-in flat, filmed at a tiny picture (depth stays at the sensor's
// 256 × 192, which is what tracking and the room capture look at).
Scene house() {
    Scene scene = Scene::builtIn("house");
    scene.videoFormats = {{64, 48, fps}};
    return scene;
}

// A room capture that ends as the test says: with data holding the given
// elements, or with an error. Counts its runs.
class FakeRoomCapture final : public rc::RoomCaptureSession {
public:
    struct Script {
        std::atomic<int> runs = 0;
        std::atomic<bool> withWalls = true;
        std::mutex mutex;
        std::string error; // non-empty: the capture ends with it
        rc::RoomCaptureCallbacks callbacks;
        platform::depth::Executor executor;
    };
    explicit FakeRoomCapture(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    void setCallbacks(rc::RoomCaptureCallbacks callbacks,
                      platform::depth::Executor executor) override {
        std::lock_guard lock(script_->mutex);
        script_->callbacks = std::move(callbacks);
        script_->executor = std::move(executor);
    }
    void run(const rc::RoomCaptureConfiguration&) override {
        if (running_)
            return;
        running_ = true;
        ++script_->runs;
        room_ = platform::Uuid::random();
    }
    void stop() override {
        if (!running_)
            return;
        running_ = false;
        std::lock_guard lock(script_->mutex);
        rc::CapturedRoomData data;
        data.identifier = room_;
        rc::ObservedElement chair;
        chair.identifier = platform::Uuid::random();
        chair.object = rc::ObjectCategory::chair;
        chair.dimensions = {0.5f, 0.9f, 0.5f};
        chair.transform = Mat4::translation({1, 0.45f, 1});
        chair.seenFraction = 0.5f;
        data.elements.push_back(chair);
        if (script_->withWalls) {
            rc::ObservedElement wall;
            wall.identifier = platform::Uuid::random();
            wall.surface = rc::SurfaceCategory::wall;
            wall.dimensions = {4, 2.5f, 0.1f};
            wall.transform = Mat4::translation({0, 1.25f, 0});
            wall.seenFraction = 0.7f;
            data.elements.push_back(wall);
        }
        const std::string error = script_->error;
        script_->executor([callbacks = script_->callbacks, data, error] {
            if (error.empty())
                callbacks.ended(data, "");
            else
                callbacks.ended(std::nullopt, error);
        });
    }
    bool running() const override { return running_; }
    void frameUpdated(const platform::depth::FramePointer&) override {}

private:
    std::shared_ptr<Script> script_;
    bool running_ = false;
    platform::Uuid room_;
};

struct Options {
    bool fakeCapture = false;
    bool recordVideo = false;
    std::optional<HouseDocument> existing = std::nullopt;
    std::optional<platform::Uuid> replacing = std::nullopt;
    platform::depth::sim::SimulationOptions camera{.steppedTime = true};
};

// The model on a stepped simulated camera with a serial queue as its
// interface thread, as the command line drives it.
class Scan {
public:
    explicit Scan(Options options = {}) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("ScanModel_test-" + std::string(info->name()) + "-" +
                                               platform::Uuid::random().text());
        fs::create_directories(folder_ / "tmp");
        auto camera = std::make_unique<SimulatedDepthSession>(house(), options.camera);
        camera_ = camera.get();
        ScanModel::Environment environment;
        environment.camera = std::move(camera);
        if (options.fakeCapture)
            environment.roomCapture = [script = script](platform::depth::DepthSession&) {
                return std::make_unique<FakeRoomCapture>(script);
            };
        environment.interfaceThread = interface_.executor();
        environment.clock = clock_.clock();
        environment.saveHouse = [this](const HouseDocument& document,
                                       const std::optional<fs::path>& video) {
            std::lock_guard lock(mutex_);
            if (!saveFailures.empty()) {
                const std::string failure = saveFailures.front();
                saveFailures.erase(saveFailures.begin());
                attempts.push_back(document);
                throw std::runtime_error(failure);
            }
            attempts.push_back(document);
            if (video) {
                savedVideo = folder_ / "saved.mov";
                fs::copy_file(*video, *savedVideo);
            }
        };
        environment.temporaryFolder = folder_ / "tmp";
        environment.steppedVideo = true;
        environment.keepAwake = [this](bool on) {
            awake = on;
        };
        environment.backgroundWork = [this](bool on) {
            background.push_back(on);
        };
        interface_.sync([&] {
            model_ = std::make_unique<ScanModel>(std::move(environment), options.existing,
                                                 options.replacing, nullptr);
            if (!options.existing)
                model_->setRecordVideo(options.recordVideo);
        });
    }
    ~Scan() {
        interface_.sync([&] { model_.reset(); });
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    template <typename F> void act(F f) {
        interface_.sync([&] { f(*model_); });
        settle();
    }
    ScanState state() {
        ScanState copy;
        interface_.sync([&] { copy = model_->state(); });
        return copy;
    }
    // Lets queued work finish and its results reach the interface thread.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            model_->waitUntilIdle();
            interface_.drain();
        }
    }
    // One camera frame: handed to the scan, sampled into the video, and one
    // frame period of the scan's clock.
    void step() {
        camera_->step();
        model_->waitUntilIdle();
        if (sampleVideo) {
            model_->stepVideo();
            ++videoSteps;
        }
        interface_.sync([&] { clock_.advance(1.0 / fps); });
        settle();
    }
    void hold(const Mat4& pose, int frames) {
        camera_->setManualPose(pose);
        for (int i = 0; i < frames; ++i)
            step();
    }
    // A full turn on the spot at `pitch` degrees, in `frames` frames.
    void turn(Vec3 at, float pitch, int frames, float startYaw) {
        for (int i = 0; i <= frames; ++i)
            hold(Mat4::translation(at) *
                     Mat4::yawPitchRoll(startYaw + 360.0f * static_cast<float>(i) / frames, pitch,
                                        0),
                 1);
    }
    // Settles, then looks around a room from `at`, low and level.
    void lookAround(Vec3 at, float startYaw) {
        hold(Mat4::translation(at) * Mat4::yawPitchRoll(startYaw, -25, 0), 4);
        turn(at, -25, 12, startYaw);
        turn(at, 5, 12, startYaw);
    }
    // Walks in a straight line, looking ahead, `step` metres a frame.
    void walk(Vec3 from, Vec3 to, float stepLength) {
        const Vec3 way = to - from;
        const int frames = std::max(1, static_cast<int>(length(way) / stepLength));
        const Vec3 ahead = way * (1.0f / length(way));
        for (int i = 0; i <= frames; ++i) {
            const Vec3 at = from + way * (static_cast<float>(i) / frames);
            hold(Mat4::lookAt(at, at + ahead * 3.0f + Vec3{0, -0.3f, 0}), 1);
        }
    }
    // Steps frames until `done` holds for the state (at most `frames`).
    bool stepUntil(const std::function<bool(const ScanState&)>& done, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (done(state()))
                return true;
            step();
        }
        return done(state());
    }

    const fs::path& folder() const { return folder_; }
    SteppedScanClock& clock() { return clock_; }
    SimulatedDepthSession& camera() { return *camera_; }

    std::shared_ptr<FakeRoomCapture::Script> script = std::make_shared<FakeRoomCapture::Script>();
    std::vector<std::string> saveFailures;
    std::vector<HouseDocument> attempts;
    std::optional<fs::path> savedVideo;
    std::atomic<bool> awake = false;
    std::vector<bool> background;
    bool sampleVideo = false;
    int videoSteps = 0;

private:
    fs::path folder_;
    std::mutex mutex_;
    SteppedScanClock clock_{1000};
    platform::SerialQueue interface_{"interface"};
    SimulatedDepthSession* camera_ = nullptr;
    std::unique_ptr<ScanModel> model_;
};

std::size_t stagingFolders(const Scan& scan) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scan.folder() / "tmp"))
        ++n;
    return n;
}

const Vec3 livingRoomMiddle{2.5f, 1.4f, 2.0f};
const Vec3 kitchenMiddle{6.5f, 1.4f, 2.0f};

TEST(ScanModel, scansTwoRoomsOfOneSessionAndSavesThemAsOneHouseWithItsVideo) {
    Scan scan({.recordVideo = true});
    scan.sampleVideo = true;
    scan.act([](ScanModel& m) {
        m.setHouseName("  Flat 3  ");
        m.setRoomName("Lounge");
        m.start();
    });
    ScanState s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::scanning) << s.error.value_or("");
    EXPECT_TRUE(s.started);
    EXPECT_TRUE(scan.awake);
    EXPECT_EQ(stagingFolders(scan), 1u);

    scan.lookAround(livingRoomMiddle, 0);
    s = scan.state();
    EXPECT_GT(s.objectCount, 0);
    ASSERT_TRUE(s.liveRoom);
    EXPECT_FALSE(s.liveRoom->walls.empty());
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::betweenRooms) << s.error.value_or("");
    EXPECT_EQ(s.names, std::vector<std::string>{"Lounge"});
    EXPECT_EQ(s.roomName, "Room 2");
    EXPECT_EQ(s.instruction, "Room captured. Add another room or save your house.");
    EXPECT_FALSE(s.liveRoom);

    // Into the kitchen: position confirmed on the way, then the room from
    // its doorway; save while scanning it.
    scan.act([](ScanModel& m) { m.prepareNextRoom(); });
    EXPECT_EQ(scan.state().phase, ScanPhase::orienting);
    scan.walk(livingRoomMiddle, {5.6f, 1.4f, 2.0f}, 0.12f);
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::doorway);
    EXPECT_EQ(s.instruction, "Position confirmed. Stand at the doorway of the new room, point the "
                             "camera inside, then start scanning.");
    scan.act([](ScanModel& m) { m.start(); });
    ASSERT_EQ(scan.state().phase, ScanPhase::scanning);
    scan.lookAround(kitchenMiddle, 90);
    scan.sampleVideo = false;
    const int written = scan.videoSteps;
    scan.act([](ScanModel& m) { m.finishHouse(); });

    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::saved) << s.error.value_or("");
    EXPECT_TRUE(s.captureEnded);
    EXPECT_EQ(s.names, (std::vector<std::string>{"Lounge", "Room 2"}));
    ASSERT_EQ(scan.attempts.size(), 1u);
    ASSERT_TRUE(s.saved);
    const HouseDocument& saved = *s.saved;
    EXPECT_EQ(saved, scan.attempts[0]);
    EXPECT_EQ(saved.name, "Flat 3");
    ASSERT_EQ(saved.rooms.size(), 2u);
    EXPECT_EQ(saved.rooms[0].id, s.rooms[0].identifier);
    EXPECT_EQ(saved.rooms[1].name, "Room 2");
    EXPECT_TRUE(saved.nativeStructure);
    EXPECT_TRUE(saved.worldMap);
    EXPECT_FALSE(saved.mesh.empty());
    std::size_t inRoom[2] = {0, 0};
    for (const HouseItem& item : saved.items)
        for (std::size_t r = 0; r < 2; ++r)
            if (item.roomID == saved.rooms[r].id)
                ++inRoom[r];
    EXPECT_GT(inRoom[0], 3u);
    EXPECT_GT(inRoom[1], 3u);

    // Every sampled frame went into the movie, and its records match it.
    EXPECT_EQ(saved.videoFrames.size(), static_cast<std::size_t>(written));
    ASSERT_TRUE(scan.savedVideo);
    VideoReader reader(*scan.savedVideo);
    EXPECT_EQ(reader.image(saved.videoFrames.back().ticks).width, 64);

    // The session is over: the staging folder gone, the screen may sleep,
    // the grant ended.
    EXPECT_EQ(stagingFolders(scan), 0u);
    EXPECT_FALSE(scan.awake);
    EXPECT_EQ(scan.background, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace vantrel
