/*
 * Tests how a house scan moves from the start through orienting, scanning and saving, and what it
 * keeps when a step fails. The Scan harness runs the model on a simulated camera, a stepped clock
 * and a serial queue that serves as the interface thread. Its act() makes model calls on that
 * queue and settles the background work they began, while step() delivers a camera frame, samples
 * the video if wanted and moves the clock. FakeRoomCapture lets a test choose how a room ends
 * through a Script that both sides share. Real-time timers and a killed scanning process are
 * tested separately.
 */
#include "platform/depth_session/simulated/PositioningMap.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/TestOwners.h"
#include "platform/files/WorkingFolder.h"
#include "VantrelKit/Capture/ScanModel.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ReferenceVideo/VideoReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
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

// Scan::step() moves the scan's clock by 1/fps, so camera and clock keep the same pace: three
// steps are one second of scan time.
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
    // Held by both the test and the capture, because the model owns the capture and the test has
    // no other way to reach it. The test thread and the model's threads both touch it, hence the
    // atomics, and the mutex for the error, the callbacks and the executor.
    struct Script {
        std::atomic<int> runs = 0;
        std::atomic<bool> withWalls = true;
        std::mutex mutex;
        std::string error; // non-empty: the capture ends with it
        rc::RoomCaptureCallbacks callbacks;
        platform::depth::Executor executor;
    };
    explicit FakeRoomCapture(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    // Kept in the script rather than in the capture, so that a test can also send callbacks of its
    // own through the model's executor.
    void setCallbacks(rc::RoomCaptureCallbacks callbacks,
                      platform::depth::Executor executor) override {
        std::lock_guard lock(script_->mutex);
        script_->callbacks = std::move(callbacks);
        script_->executor = std::move(executor);
    }
    // A run while already running changes nothing, so `runs` counts captures that really started.
    // Each of those gets a fresh identifier, which stop() hands back with its data.
    void run(const rc::RoomCaptureConfiguration&) override {
        if (running_)
            return;
        running_ = true;
        ++script_->runs;
        room_ = platform::Uuid::random();
    }
    // Reports the end once per run: a stop without a running capture sends no callback.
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
        // The chair is there either way, so switching the walls off gives a room that holds
        // something and still has no walls. That is the case the model must refuse.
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
        // The task may run after stop() has returned and the lock is released, so it carries its
        // own copies and does not read the script. With an error set, the elements built above are
        // dropped and the model gets no data at all.
        script_->executor([callbacks = script_->callbacks, data, error] {
            if (error.empty())
                callbacks.ended(data, "");
            else
                callbacks.ended(std::nullopt, error);
        });
    }
    bool running() const override { return running_; }
    // Frames are ignored: what a faked room contains never depends on where the camera looked.
    // Position finding still does, since it runs on the simulated camera, so tests with a fake
    // capture must still walk to reach the doorway.
    void frameUpdated(const platform::depth::FramePointer&) override {}

private:
    std::shared_ptr<Script> script_;
    bool running_ = false;
    platform::Uuid room_;
};

// What a test changes about its scan. The defaults give a new house, the model's own room capture,
// no video and a camera with stepped time.
struct Options {
    bool fakeCapture = false;
    bool recordVideo = false;
    std::optional<HouseDocument> existing = std::nullopt;
    std::optional<platform::Uuid> replacing = std::nullopt;
    bool temporaryFolderIsAFile = false;
    // A test that gives its own camera options replaces this whole value, so it has to name
    // steppedTime again.
    platform::depth::sim::SimulationOptions camera{.steppedTime = true};
    std::optional<fs::path> temporaryFolder = std::nullopt; // none: the test's own
};

// The model on a stepped simulated camera with a serial queue as its
// interface thread, as the command line drives it.
class Scan {
public:
    explicit Scan(Options options = {}) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The UUID keeps parallel or repeated runs apart. The fixed beginning with the test's name
        // lets the killed-process test find and remove a folder whose Scan never got to clean up.
        folder_ = fs::temp_directory_path() / ("ScanModel_test-" + std::string(info->name()) + "-" +
                                               platform::Uuid::random().text());
        fs::create_directories(folder_ / "tmp");
        auto camera = std::make_unique<SimulatedDepthSession>(house(), options.camera);
        // The model takes ownership of the camera below, so this plain pointer is good only as
        // long as the model lives.
        camera_ = camera.get();
        ScanModel::Environment environment;
        environment.camera = std::move(camera);
        if (options.fakeCapture)
            environment.roomCapture = [script = script](platform::depth::DepthSession&) {
                return std::make_unique<FakeRoomCapture>(script);
            };
        environment.interfaceThread = interface_.executor();
        environment.clock = clock_.clock();
        // Runs on the saving worker, not on the test's thread. Failures listed in saveFailures are
        // used up one per attempt, from the front; once the list is empty, saving succeeds. Both
        // outcomes are added to `attempts`, so a test can compare the documents of a failed try
        // and its repeat.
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
                // The movie is copied out because it lives in the staging folder, which is gone
                // once the save succeeds.
                savedVideo = folder_ / "saved.mov";
                fs::copy_file(*video, *savedVideo);
            }
        };
        environment.temporaryFolder = options.temporaryFolder.value_or(folder_ / "tmp");
        if (options.temporaryFolderIsAFile) {
            // An ordinary file where a folder is expected makes creating the staging folder fail.
            environment.temporaryFolder = folder_ / "file";
            std::ofstream(environment.temporaryFolder) << "not a folder";
        }
        environment.steppedVideo = true;
        environment.keepAwake = [this](bool on) {
            awake = on;
        };
        environment.backgroundWork = [this](bool on) {
            background.push_back(on);
        };
        // The model must be made and destroyed on its interface thread, since its queued tasks
        // check only there whether it is still alive. No publish callback is given; tests read
        // state() instead.
        interface_.sync([&] {
            model_ = std::make_unique<ScanModel>(std::move(environment), options.existing,
                                                 options.replacing, nullptr);
            // Left alone for a continued house, so that a test sees the recording choice the model
            // makes by itself.
            if (!options.existing)
                model_->setRecordVideo(options.recordVideo);
        });
    }
    ~Scan() {
        // The model goes first and on its own thread, while the queue and the clock it uses still
        // exist. Only then is the folder it may have been writing in removed.
        interface_.sync([&] { model_.reset(); });
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // All calls made inside one `f` run in a single task, so nothing queued for the interface
    // thread gets in between them. Calls in separate act()s find the work of the earlier one
    // finished.
    template <typename F> void act(F f) {
        interface_.sync([&] { f(*model_); });
        settle();
    }
    // Copied on the interface thread, the only one that changes it, so the test compares a
    // consistent snapshot.
    ScanState state() {
        ScanState copy;
        interface_.sync([&] { copy = model_->state(); });
        return copy;
    }
    // Lets queued work finish and its results reach the interface thread.
    void settle() {
        // Must be called from the test's thread: the interface thread has to stay free to receive
        // the results. The wait covers the work the model counts; the drain after it covers
        // changes that were queued without being counted.
        model_->waitUntilIdle();
        interface_.drain();
    }
    // One camera frame: handed to the scan, sampled into the video, and one
    // frame period of the scan's clock.
    void step() {
        camera_->step();
        // The frame has to reach the model before the video is sampled and before the timers tick,
        // so that all three see the same moment.
        model_->waitUntilIdle();
        if (sampleVideo) {
            model_->stepVideo();
            ++videoSteps;
        }
        // advance() fires due timers on the calling thread, and the model expects its ticks on the
        // interface thread.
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
        // Both ends are included, so `frames` + 1 frames are stepped and the last looks the same
        // way as the first. With 12 frames the camera turns 30 degrees at a time over 13 frames.
        for (int i = 0; i <= frames; ++i)
            hold(Mat4::translation(at) *
                     Mat4::yawPitchRoll(startYaw + 360.0f * static_cast<float>(i) / frames, pitch,
                                        0),
                 1);
    }
    // Settles, then looks around a room from `at`, low and level.
    void lookAround(Vec3 at, float startYaw) {
        // Four still frames, then two turns of 13 frames each: 30 frames, or 10 seconds of scan
        // time at 3 frames per second.
        hold(Mat4::translation(at) * Mat4::yawPitchRoll(startYaw, -25, 0), 4);
        turn(at, -25, 12, startYaw);
        turn(at, 5, 12, startYaw);
    }
    // Walks in a straight line, looking ahead, `step` metres a frame.
    void walk(Vec3 from, Vec3 to, float stepLength) {
        const Vec3 way = to - from;
        // Rounded down, so the real stride can be a little longer than asked. For 3.1 m at 0.12 m
        // this gives 25 strides of 0.124 m and, with both ends, 26 frames. The lower bound of 1
        // keeps the division below valid when the way is shorter than one stride.
        const int frames = std::max(1, static_cast<int>(length(way) / stepLength));
        const Vec3 ahead = way * (1.0f / length(way));
        for (int i = 0; i <= frames; ++i) {
            const Vec3 at = from + way * (static_cast<float>(i) / frames);
            // Looks at a point 3 m ahead and 0.3 m lower, about 6 degrees below level.
            hold(Mat4::lookAt(at, at + ahead * 3.0f + Vec3{0, -0.3f, 0}), 1);
        }
    }
    // Steps frames until `done` holds for the state (at most `frames`).
    bool stepUntil(const std::function<bool(const ScanState&)>& done, int frames) {
        // The state is checked before each step, so nothing is stepped when `done` already holds.
        // The check after the loop counts the effect of the last frame.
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
    // Makes step() sample each frame into the video and count it in videoSteps, which is then the
    // number of video frames a saved house should have.
    bool sampleVideo = false;
    int videoSteps = 0;

private:
    fs::path folder_;
    std::mutex mutex_;
    // Starts away from zero, so that a time wrongly measured from zero would show.
    SteppedScanClock clock_{1000};
    // Declared before the model, whose environment queues tasks on it, so it also outlives the
    // model.
    platform::SerialQueue interface_{"interface"};
    SimulatedDepthSession* camera_ = nullptr;
    std::unique_ptr<ScanModel> model_;
};

// Counts whatever lies in the test's own "tmp" folder. It says nothing about a scan that was given
// another temporary folder.
std::size_t stagingFolders(const Scan& scan) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scan.folder() / "tmp"))
        ++n;
    return n;
}

const Vec3 livingRoomMiddle{2.5f, 1.4f, 2.0f};
const Vec3 kitchenMiddle{6.5f, 1.4f, 2.0f};

// The one test here that uses the model's default room capture, so walls and objects come from
// what the simulated camera saw. It follows the whole path: a room, the walk to the next, a second
// room, and a save begun while that room is still being scanned.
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
    // Object count and live outlines have to be filled while the room is still being scanned, not
    // only once it is finished.
    s = scan.state();
    EXPECT_GT(s.objectCount, 0);
    ASSERT_TRUE(s.liveRoom);
    EXPECT_FALSE(s.liveRoom->walls.empty());
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::betweenRooms) << s.error.value_or("");
    EXPECT_EQ(s.names, std::vector<std::string>{"Lounge"});
    // The next name is proposed from the number of rooms finished so far: one done, so "Room 2".
    // It is used as it stands for the second room below.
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
    // Sampling is off from here on, so the number is final: 30 frames in the living room, 26 on
    // the walk and 30 in the kitchen, 86 in all.
    const int written = scan.videoSteps;
    // Called while scanning, so the model has to end and build the current room before the saving
    // job starts. One act() waits for all of that.
    scan.act([](ScanModel& m) { m.finishHouse(); });

    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::saved) << s.error.value_or("");
    EXPECT_TRUE(s.captureEnded);
    EXPECT_EQ(s.names, (std::vector<std::string>{"Lounge", "Room 2"}));
    ASSERT_EQ(scan.attempts.size(), 1u);
    ASSERT_TRUE(s.saved);
    const HouseDocument& saved = *s.saved;
    EXPECT_EQ(saved, scan.attempts[0]);
    // The blanks around the name typed in at the start are gone.
    EXPECT_EQ(saved.name, "Flat 3");
    ASSERT_EQ(saved.rooms.size(), 2u);
    EXPECT_EQ(saved.rooms[0].id, s.rooms[0].identifier);
    EXPECT_EQ(saved.rooms[1].name, "Room 2");
    EXPECT_TRUE(saved.nativeStructure);
    EXPECT_TRUE(saved.worldMap);
    EXPECT_FALSE(saved.mesh.empty());
    // Counts the items that belong to each room. Items assigned to the wrong room, or to none,
    // would leave one of the two counts too low.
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
    // One save takes the background-work grant once and gives it back once.
    EXPECT_EQ(scan.background, (std::vector<bool>{true, false}));
}

// A positioning map of the living room, as a saved house carries it.
platform::Bytes livingRoomMap() {
    // Built on first use and shared by the tests that need it, since filming the room takes time.
    // If building throws, the value stays unset and the next call tries again.
    static const platform::Bytes map = [] {
        SimulatedDepthSession session(house(), {.steppedTime = true});
        platform::depth::DepthConfiguration configuration;
        configuration.sceneDepth = true;
        configuration.meshReconstruction = true;
        session.run(configuration);
        // 25 frames, 15 degrees apart, make one full turn from 0 to 360 degrees.
        for (int i = 0; i <= 24; ++i) {
            session.setManualPose(Mat4::translation(livingRoomMiddle) *
                                  Mat4::yawPitchRoll(15.0f * static_cast<float>(i), -10, 0));
            session.step();
        }
        std::optional<platform::Bytes> bytes;
        std::string error;
        // The answer is written into local variables and read straight afterwards, so this relies
        // on the simulated session answering before the call returns.
        session.getPositioningMap([&](std::optional<platform::Bytes> m, std::string e) {
            bytes = std::move(m);
            error = std::move(e);
        });
        if (!bytes)
            throw std::runtime_error(error);
        return *bytes;
    }();
    return map;
}

// A saved house of two rooms whose map covers the living room.
HouseDocument savedHouse(std::optional<platform::Bytes> map) {
    // The ids are random, so a test has to keep the house it made to compare ids later. With two
    // rooms in it, the next room is proposed as "Room 3".
    HouseDocument house;
    house.id = platform::Uuid::random();
    house.name = "Old house";
    house.rooms = {{platform::Uuid::random(), "Living room", std::nullopt},
                   {platform::Uuid::random(), "Kitchen", std::nullopt}};
    house.worldMap = std::move(map);
    return house;
}

// The hint shown while the position is being found for less than the time limit; slowText replaces
// it afterwards.
const std::string orientingText = "Walk slowly around the previously scanned area. Keep familiar "
                                  "walls and furniture in view while the iPad gets its bearings.";
const std::string slowText =
    "Still finding your position. Return to the area where you ended the earlier scan, improve "
    "the lighting, and move slowly. You can close this screen and try again.";
const std::string doorwayText = "Position confirmed. Stand at the doorway of the new room, point "
                                "the camera inside, then start scanning.";

TEST(ScanModel, startsTheRoomOnceWhenStartIsPressedTwice) {
    Scan scan({.fakeCapture = true});
    // Both starts fall into one task, so the second comes before anything the first queued for
    // this thread can run. The later start() covers the other case, a press when the room is
    // already being scanned.
    scan.act([](ScanModel& m) {
        m.start();
        m.start();
    });
    EXPECT_EQ(scan.state().phase, ScanPhase::scanning);
    scan.act([](ScanModel& m) { m.start(); });
    EXPECT_EQ(scan.script->runs, 1);
    EXPECT_EQ(stagingFolders(scan), 1u);
}

TEST(ScanModel, refusedCameraAccessSaysWhereToAllowIt) {
    // The permission has not been decided yet, so start() has to ask and gets a refusal. The
    // refusal must leave the scan ready for another try, with no staging folder behind.
    Scan scan({.fakeCapture = true,
               .camera = {.steppedTime = true,
                          .authorization = platform::depth::CameraAuthorization::notDetermined,
                          .grantsAccess = false}});
    scan.act([](ScanModel& m) { m.start(); });
    const ScanState s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::ready);
    EXPECT_EQ(s.error, "Allow Camera access in Settings \u2192 Nestorvale to scan.");
    EXPECT_FALSE(s.started);
    EXPECT_EQ(stagingFolders(scan), 0u);
}

TEST(ScanModel, aSavedHouseWithoutAUsableMapCannotBeContinued) {
    std::string damaged;
    // The expected text is taken from the decoder itself, so the test checks that its message is
    // passed on unchanged without repeating the wording.
    try {
        platform::depth::sim::PositioningMap::decode(platform::Bytes{1, 2, 3});
    } catch (const std::exception& e) {
        damaged = e.what();
    }
    ASSERT_FALSE(damaged.empty());
    const std::string missing =
        "This house has no usable positioning map. Start a new house scan instead.";
    // No map and an empty map are the same to the person and get the same message. Bytes that are
    // present but cannot be decoded report the decoder's reason.
    const struct {
        std::optional<platform::Bytes> map;
        std::string error;
    } cases[] = {{std::nullopt, missing}, {platform::Bytes{}, missing}, {{{1, 2, 3}}, damaged}};
    for (const auto& c : cases) {
        Scan scan({.fakeCapture = true, .existing = savedHouse(c.map)});
        ScanState s = scan.state();
        EXPECT_EQ(s.houseName, "Old house");
        EXPECT_EQ(s.roomName, "Room 3");
        EXPECT_FALSE(s.recordVideo);
        scan.act([](ScanModel& m) { m.start(); });
        s = scan.state();
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.phase, ScanPhase::ready);
        EXPECT_FALSE(s.started);
        // The map is checked before anything starts, so the room capture was never run.
        EXPECT_EQ(scan.script->runs, 0);
    }
}

TEST(ScanModel, continuingFindsThePositionFirstThenAddsTheRoom) {
    const HouseDocument old = savedHouse(livingRoomMap());
    Scan scan({.fakeCapture = true, .existing = old});
    scan.act([](ScanModel& m) { m.start(); });
    ScanState s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::orienting) << s.error.value_or("");
    EXPECT_TRUE(scan.awake);
    EXPECT_EQ(s.instruction, "Walk slowly around an already scanned area. Point the camera at "
                             "familiar walls and furniture while the iPad gets its bearings.");

    // Standing still finds the position but never confirms it; after 45 s
    // the hint changes, and stays until the position is confirmed.
    const Mat4 still = Mat4::lookAt(livingRoomMiddle, {0.3f, 0.9f, 1});
    scan.hold(still, 2);
    EXPECT_EQ(scan.state().instruction, orientingText);
    // The two frames before this took 2/3 s, so the clock now stands about 44.7 s after the start.
    // The next frame brings it to about 45 s, where the first hint still holds, and the jump of 2
    // s after that goes clearly past the limit.
    scan.act([&](ScanModel&) { scan.clock().advance(44); });
    scan.hold(still, 1);
    EXPECT_EQ(scan.state().instruction, orientingText);
    scan.act([&](ScanModel&) { scan.clock().advance(2); });
    scan.hold(still, 1);
    EXPECT_EQ(scan.state().instruction, slowText);
    EXPECT_EQ(scan.state().phase, ScanPhase::orienting);
    const Vec3 towardKitchen{4.5f, 1.4f, 2.0f};
    // Walks up to 1.9 m toward the kitchen in steps of 0.1 m, then begins again from the middle,
    // for at most 40 frames. The late hint is checked before each of them: moving must not bring
    // the earlier one back.
    for (int i = 0; i < 40 && scan.state().phase == ScanPhase::orienting; ++i) {
        EXPECT_EQ(scan.state().instruction, slowText);
        const float t = static_cast<float>(i % 20) / 20.0f;
        const Vec3 at = livingRoomMiddle + (towardKitchen - livingRoomMiddle) * t;
        scan.hold(Mat4::lookAt(at, at + Vec3{3, -0.3f, 0}), 1);
    }
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::doorway);
    EXPECT_EQ(s.instruction, doorwayText);

    // A fast turn at the doorway loses tracking: orientation starts over and
    // is not confirmed by the next good frame.
    scan.hold(Mat4::lookAt(towardKitchen, towardKitchen + Vec3{0, -0.3f, -3}), 1);
    // The view went from along +x to along -z, a quarter turn within one frame of 1/3 s.
    s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::orienting);
    // The camera now stands still, which gives good frames but no movement. The confirmation
    // reached before the turn must not count any more.
    scan.hold(Mat4::lookAt(towardKitchen, towardKitchen + Vec3{0, -0.3f, -3}), 2);
    EXPECT_EQ(scan.state().phase, ScanPhase::orienting);
    scan.walk(towardKitchen, livingRoomMiddle, 0.1f);
    ASSERT_TRUE(
        scan.stepUntil([](const ScanState& st) { return st.phase == ScanPhase::doorway; }, 20));

    // A blank room name counts the house's earlier rooms.
    scan.act([](ScanModel& m) {
        m.setRoomName("   ");
        m.start();
    });
    ASSERT_EQ(scan.state().phase, ScanPhase::scanning);
    scan.act([](ScanModel& m) { m.finishHouse(); });
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::saved) << s.error.value_or("");
    // The blank name falls back to a numbered one: two rooms in the saved house plus this one.
    EXPECT_EQ(s.names, std::vector<std::string>{"Room 3"});
    const HouseDocument& saved = *s.saved;
    EXPECT_EQ(saved.id, old.id);
    EXPECT_EQ(saved.name, "Old house");
    ASSERT_EQ(saved.rooms.size(), 3u);
    EXPECT_EQ(saved.rooms[2].name, "Room 3");
    EXPECT_TRUE(saved.videoFrames.empty());
    EXPECT_FALSE(scan.savedVideo);
    // Searched for rather than compared with the whole list, because other notes may stand beside
    // it.
    EXPECT_NE(std::find(saved.captureNotes.begin(), saved.captureNotes.end(),
                        "Added rooms after restoring the saved positioning map. Check doorway "
                        "alignment. The existing reference video is retained; this addition has "
                        "no new video."),
              saved.captureNotes.end());
}

TEST(ScanModel, reRecordingOneRoomAsksToReplaceItAndAddsNoOther) {
    const HouseDocument old = savedHouse(livingRoomMap());
    Scan scan({.fakeCapture = true, .existing = old, .replacing = old.rooms[1].id});
    // The room being replaced gives its name, so no number is proposed.
    EXPECT_EQ(scan.state().roomName, "Kitchen");
    scan.act([](ScanModel& m) { m.start(); });
    scan.walk(livingRoomMiddle, {4.5f, 1.4f, 2.0f}, 0.1f);
    ASSERT_TRUE(
        scan.stepUntil([](const ScanState& st) { return st.phase == ScanPhase::doorway; }, 20));
    EXPECT_EQ(scan.state().instruction,
              "Position confirmed. Stand at this room\u2019s doorway, point the camera inside, "
              "then re-record it.");
    scan.act([](ScanModel& m) { m.start(); });
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    ScanState s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::betweenRooms);
    EXPECT_EQ(s.instruction, "Review the re-recorded room, then replace it and save. Close to "
                             "discard this replacement.");
    // A replacement is exactly one room, so asking for another leaves the phase as it was.
    scan.act([](ScanModel& m) { m.prepareNextRoom(); });
    EXPECT_EQ(scan.state().phase, ScanPhase::betweenRooms);

    scan.act([](ScanModel& m) { m.finishHouse(); });
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::saved) << s.error.value_or("");
    EXPECT_EQ(s.saved->id, old.id);
    ASSERT_EQ(s.saved->rooms.size(), 2u);
    // The saved room keeps its old id although the new capture had one of its own, so whatever
    // refers to the room by id still finds it. The other room must come through unchanged.
    EXPECT_EQ(s.saved->rooms[1].id, old.rooms[1].id);
    EXPECT_EQ(s.saved->rooms[1].name, "Kitchen");
    EXPECT_EQ(s.saved->rooms[0], old.rooms[0]);
}

TEST(ScanModel, aRoomThatEndsBadlyKeepsTheEarlierRooms) {
    Scan scan({.fakeCapture = true});
    // No walls in the first room: back to the start, nothing kept.
    scan.script->withWalls = false;
    scan.act([](ScanModel& m) { m.start(); });
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    ScanState s = scan.state();
    // With no finished room the model goes back to `ready`; further down, with one room kept, the
    // same failure leads to `betweenRooms`.
    EXPECT_EQ(s.phase, ScanPhase::ready);
    EXPECT_EQ(s.error, "No room walls were captured. Scan the room again.");
    EXPECT_TRUE(s.rooms.empty());
    EXPECT_FALSE(s.interrupted);

    scan.script->withWalls = true;
    scan.act([](ScanModel& m) { m.start(); });
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    scan.act([](ScanModel& m) { m.prepareNextRoom(); });
    ASSERT_EQ(scan.state().rooms.size(), 1u);
    EXPECT_EQ(scan.state().names, std::vector<std::string>{"Room 1"});
    scan.walk(livingRoomMiddle, {4.5f, 1.4f, 2.0f}, 0.1f);
    ASSERT_TRUE(
        scan.stepUntil([](const ScanState& st) { return st.phase == ScanPhase::doorway; }, 20));

    // No walls in the second: the first stays.
    scan.script->withWalls = false;
    scan.act([](ScanModel& m) { m.start(); });
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::betweenRooms);
    EXPECT_EQ(s.error, "No room walls were captured. Scan the room again.");
    EXPECT_EQ(s.rooms.size(), 1u);

    // The capture stops with an error: the first room stays, the scan is
    // interrupted and takes no further room.
    scan.script->withWalls = true;
    {
        // The lock is held only for this block. stop() takes the same mutex on one of the model's
        // threads, and act() waits for that, so holding it any longer would block both.
        std::lock_guard lock(scan.script->mutex);
        scan.script->error = "The camera was covered.";
    }
    scan.act([](ScanModel& m) { m.prepareNextRoom(); });
    scan.walk({4.5f, 1.4f, 2.0f}, livingRoomMiddle, 0.1f);
    ASSERT_TRUE(
        scan.stepUntil([](const ScanState& st) { return st.phase == ScanPhase::doorway; }, 20));
    scan.act([](ScanModel& m) { m.start(); });
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::betweenRooms);
    EXPECT_EQ(s.error, "Room capture stopped: The camera was covered.");
    EXPECT_TRUE(s.interrupted);
    EXPECT_EQ(s.rooms.size(), 1u);
    scan.act([](ScanModel& m) { m.prepareNextRoom(); });
    EXPECT_EQ(scan.state().phase, ScanPhase::betweenRooms);
    // The four runs are the room without walls, the one that was kept, the second without walls
    // and the one that ended with an error. The refused prepareNextRoom() adds none.
    EXPECT_EQ(scan.script->runs, 4);
}

TEST(ScanModel, afterLeavingTheAppOnlySavingRemains) {
    const std::string paused = "Capture paused after leaving the app. Save the rooms already "
                               "scanned; start a new house for more scanning.";
    // Both ways lead to the same result: one room kept and only saving left. While scanning, that
    // room is the one being ended; while orienting, it was finished before.
    for (const bool whileScanning : {true, false}) {
        SCOPED_TRACE(whileScanning ? "left while scanning" : "left while orienting");
        Scan scan({.fakeCapture = true});
        scan.act([](ScanModel& m) { m.start(); });
        scan.hold(Mat4::lookAt(livingRoomMiddle, {0.3f, 0.9f, 1}), 5);
        if (!whileScanning) {
            scan.act([](ScanModel& m) { m.finishRoom(false); });
            scan.act([](ScanModel& m) { m.prepareNextRoom(); });
            ASSERT_EQ(scan.state().phase, ScanPhase::orienting);
        }
        scan.act([](ScanModel& m) { m.handleBackground(); });
        ScanState s = scan.state();
        // Leaving while scanning finishes the room; either way the pause
        // instruction stays up.
        ASSERT_EQ(s.phase, ScanPhase::betweenRooms);
        EXPECT_TRUE(s.interrupted);
        EXPECT_EQ(s.rooms.size(), 1u);
        EXPECT_EQ(s.instruction, paused);
        EXPECT_EQ(scan.camera().step(), nullptr); // paused

        scan.act([](ScanModel& m) { m.prepareNextRoom(); });
        scan.act([](ScanModel& m) { m.start(); });
        // Neither call may move an interrupted scan on, since its later rooms could no longer
        // share one coordinate system with the earlier ones.
        EXPECT_EQ(scan.state().phase, ScanPhase::betweenRooms);
        EXPECT_EQ(scan.script->runs, 1);

        scan.act([](ScanModel& m) { m.finishHouse(); });
        s = scan.state();
        ASSERT_EQ(s.phase, ScanPhase::saved) << s.error.value_or("");
        // No map is taken from an interrupted session.
        EXPECT_FALSE(s.saved->worldMap);
        // Compared as a whole list: the interruption is the only thing noted.
        EXPECT_EQ(s.saved->captureNotes,
                  std::vector<std::string>{
                      "Capture was interrupted. Check room alignment and coverage."});
    }
}

TEST(ScanModel, aFailedSaveIsRetriedWithTheSameDocumentAndVideo) {
    Scan scan({.fakeCapture = true, .recordVideo = true});
    // The first save fails and the second goes through.
    scan.saveFailures = {"storage full"};
    scan.sampleVideo = true;
    scan.act([](ScanModel& m) { m.start(); });
    scan.hold(Mat4::lookAt(livingRoomMiddle, {0.3f, 0.9f, 1}), 6);
    scan.act([](ScanModel& m) { m.finishHouse(); });
    ScanState s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::betweenRooms);
    // The reason thrown by saveHouse is placed between the two fixed sentences exactly as it came.
    EXPECT_EQ(s.error, "Could not save the house: storage full Your rooms are retained here; try "
                       "Save house again.");
    EXPECT_EQ(s.rooms.size(), 1u);
    EXPECT_FALSE(s.saved);
    EXPECT_EQ(scan.background, (std::vector<bool>{true, false}));
    // The staging folder has to outlive the failed save, because the finished movie in it is
    // needed for the next try.
    EXPECT_EQ(stagingFolders(scan), 1u);

    scan.act([](ScanModel& m) { m.finishHouse(); });
    s = scan.state();
    ASSERT_EQ(s.phase, ScanPhase::saved) << s.error.value_or("");
    ASSERT_EQ(scan.attempts.size(), 2u);
    // The repeat has to save the very document prepared the first time. Building it anew could
    // give other ids or lose the video's records.
    EXPECT_EQ(scan.attempts[0], scan.attempts[1]);
    EXPECT_EQ(*s.saved, scan.attempts[1]);
    EXPECT_EQ(s.saved->videoFrames.size(), static_cast<std::size_t>(scan.videoSteps));
    EXPECT_TRUE(scan.savedVideo);
    // Each attempt takes its own grant and returns it, whether it fails or succeeds.
    EXPECT_EQ(scan.background, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(stagingFolders(scan), 0u);
}

TEST(ScanModel, discardRemovesTheStagingFolderAndTheMovie) {
    Scan scan({.fakeCapture = true, .recordVideo = true});
    scan.sampleVideo = true;
    scan.act([](ScanModel& m) { m.start(); });
    scan.hold(Mat4::lookAt(livingRoomMiddle, {0.3f, 0.9f, 1}), 4);
    ASSERT_EQ(stagingFolders(scan), 1u);
    // Noted before the discard, as the folder can no longer be looked up afterwards.
    const fs::path staging = fs::directory_iterator(scan.folder() / "tmp")->path();
    ASSERT_FALSE(fs::is_empty(staging)); // the movie being written
    scan.act([](ScanModel& m) { m.discard(); });
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(scan.awake);
    EXPECT_EQ(scan.camera().step(), nullptr);
    // The room's end after a discard changes nothing.
    EXPECT_EQ(scan.state().phase, ScanPhase::scanning);
    // A save asked for after the discard must not reach the house library.
    scan.act([](ScanModel& m) { m.finishHouse(); });
    EXPECT_TRUE(scan.attempts.empty());
}

TEST(ScanModel, showsTheRoomCapturesInstructionsWhileScanning) {
    Scan scan({.fakeCapture = true});
    // Sends an instruction the way a real capture would, through the callbacks and the executor
    // the model handed over. Those are there only after start() has made the capture.
    const auto instruct = [&scan](rc::Instruction instruction) {
        std::lock_guard lock(scan.script->mutex);
        scan.script->executor([callbacks = scan.script->callbacks, instruction] {
            callbacks.instructionProvided(instruction);
        });
    };
    scan.act([](ScanModel& m) { m.start(); });
    // Covers the named instructions and, with 99, a value the enumeration does not name, which
    // must get the general text.
    const struct {
        rc::Instruction instruction;
        const char* text;
    } cases[] = {
        {rc::Instruction::moveCloseToWall, "Move closer to the wall."},
        {rc::Instruction::moveAwayFromWall, "Step back to see more of the room."},
        {rc::Instruction::slowDown, "Move more slowly."},
        {rc::Instruction::turnOnLight, "More light will improve the scan."},
        {rc::Instruction::lowTexture, "Point toward furniture or a textured surface."},
        {rc::Instruction::normal,
         "Move slowly around the room. Capture furniture from several sides."},
        {static_cast<rc::Instruction>(99), "Continue scanning the room."},
    };
    for (const auto& c : cases) {
        instruct(c.instruction);
        // instruct() only queues the callback; without settling, the state read next could still
        // hold the previous text.
        scan.settle();
        EXPECT_EQ(scan.state().instruction, c.text);
    }
    // Not once the room is done.
    scan.act([](ScanModel& m) { m.finishRoom(false); });
    // An instruction can arrive after its room has ended. It must not overwrite the message about
    // what to do next.
    instruct(rc::Instruction::slowDown);
    scan.settle();
    EXPECT_EQ(scan.state().instruction, "Room captured. Add another room or save your house.");
}

TEST(ScanModel, realTimeTimersTickOnTheInterfaceThreadUntilDestroyed) {
    platform::SerialQueue interface("interface");
    const ScanClock clock = ScanClock::realTime(interface.executor());
    std::mutex mutex;
    std::condition_variable ticked;
    int ticks = 0;
    bool onInterface = true;
    // Ticks 5 ms apart in real time. The flag turns false for good as soon as one tick arrives on
    // another thread, so a single check at the end covers them all.
    std::unique_ptr<ScanTimer> timer = clock.repeat(0.005, [&] {
        std::lock_guard lock(mutex);
        onInterface = onInterface && interface.isCurrent();
        ++ticks;
        ticked.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        // Three ticks need some 15 ms; the 5 s are only there so that a timer that never fires
        // fails the test and does not hang it.
        ASSERT_TRUE(ticked.wait_for(lock, std::chrono::seconds(5), [&] { return ticks >= 3; }));
    }
    // Destroyed on the thread that runs the ticks, so no tick can be under way at that moment.
    interface.sync([&] { timer.reset(); });
    int after = 0;
    {
        std::lock_guard lock(mutex);
        after = ticks;
    }
    // Lets firings that were queued before the timer went away run now. They must do nothing, so
    // the count has to stay as it was.
    interface.drain();
    std::lock_guard lock(mutex);
    EXPECT_EQ(ticks, after);
    EXPECT_TRUE(onInterface);
}

TEST(ScanModel, aStagingFolderThatCannotBeMadeStopsTheStartWithTheSystemsReason) {
    Scan scan({.fakeCapture = true, .temporaryFolderIsAFile = true});
    scan.act([](ScanModel& m) { m.start(); });
    const ScanState s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::ready);
    // The text differs between systems, so it is taken from the standard error code and not
    // written out.
    EXPECT_EQ(s.error, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_FALSE(s.started);
    EXPECT_EQ(scan.script->runs, 0);
}

TEST(ScanModel, whatAKilledScanStagedInTheLibraryGoesWithTheLibrarysNextStart) {
    const fs::path library =
        fs::temp_directory_path() / ("ScanModel_test-library-" + platform::Uuid::random().text());
    fs::create_directories(library);
    // A scan recording its video in another process, which is then killed
    // holding it (its Scan is never destroyed).
    platform::files::testing::OwnerProcess owner([&library] {
        // The staging folder is put straight into the library, which is what lets the library's
        // sweep find it later.
        auto* scan = new Scan({.fakeCapture = true, .recordVideo = true, .temporaryFolder = library});
        scan->sampleVideo = true;
        scan->act([](ScanModel& m) { m.start(); });
        scan->hold(Mat4::lookAt(livingRoomMiddle, {0.3f, 0.9f, 1}), 4);
        // Checked inside the child process, because the parent cannot see this Scan's state.
        if (scan->state().phase != ScanPhase::scanning)
            throw std::runtime_error("the scan did not start");
    });
    ASSERT_TRUE(owner.ready());
    std::vector<fs::path> staged;
    for (const auto& entry : fs::directory_iterator(library))
        staged.push_back(entry.path());
    // Exactly one entry, so staged[0] is the scan's staging folder and the checks below speak
    // about nothing else.
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_TRUE(platform::files::WorkingFolder::isWorkingName(staged[0].filename().string()))
        << staged[0];
    EXPECT_FALSE(fs::is_empty(staged[0])); // the movie being written
    // As when the kill comes after the movie got its name, before the save.
    std::ofstream(staged[0] / "reference.mov") << "a finished movie";

    // While the scan runs, the library's start leaves its folder alone.
    { const HouseRepository opened(library); }
    // The living process still holds the folder's lock, and that is what keeps the sweep away from
    // it.
    EXPECT_TRUE(fs::exists(staged[0]));
    owner.kill();
    { const HouseRepository opened(library); }
    // The lock ended with its process, so the next start of the library takes the folder away
    // together with the movie inside.
    EXPECT_FALSE(fs::exists(staged[0]));
    EXPECT_TRUE(fs::is_empty(library));

    // The killed process's own test folder.
    const std::string ownFolder =
        "ScanModel_test-" +
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-";
    // The child made its folder under a UUID the parent never learns, so it is found by the
    // beginning of its name.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().starts_with(ownFolder))
            fs::remove_all(entry.path());
    fs::remove_all(library);
}

TEST(ScanModel, aHouseThatCannotBeBuiltKeepsTheRoomsForAnotherTry) {
    // The room to re-record is not in the house: the replacement is refused.
    const HouseDocument old = savedHouse(livingRoomMap());
    // An id that matches no room gives no name to take over, so the proposed name is the numbered
    // "Room 3". The mismatch comes up only when the house is put together.
    Scan scan({.fakeCapture = true, .existing = old, .replacing = platform::Uuid::random()});
    EXPECT_EQ(scan.state().roomName, "Room 3");
    scan.act([](ScanModel& m) { m.start(); });
    scan.walk(livingRoomMiddle, {4.5f, 1.4f, 2.0f}, 0.1f);
    ASSERT_TRUE(
        scan.stepUntil([](const ScanState& st) { return st.phase == ScanPhase::doorway; }, 20));
    scan.act([](ScanModel& m) { m.start(); });
    scan.act([](ScanModel& m) { m.finishHouse(); });
    ScanState s = scan.state();
    EXPECT_EQ(s.phase, ScanPhase::betweenRooms);
    EXPECT_EQ(s.error, "Could not save the house: A replacement must contain exactly one room. "
                       "Your rooms are retained here; try Save house again.");
    EXPECT_EQ(s.rooms.size(), 1u);
    // The failure came before the saving step, so saveHouse was never called. The background-work
    // grant is still returned, as the next check shows.
    EXPECT_TRUE(scan.attempts.empty());
    EXPECT_EQ(scan.background, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace vantrel
