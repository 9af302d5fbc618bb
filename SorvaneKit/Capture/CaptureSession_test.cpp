/*
 * Runs a CaptureSession against a camera that the tests operate by hand, with a serial queue as
 * the interface thread and a temporary folder for the recordings. A typical test opens a session,
 * starts it, delivers frames and compares the state, the saved clip, the hook calls and the
 * folder. Frame times are made up, so the interval between screen updates needs no real waiting.
 * Results travel from the capture queue to the interface queue, so the helpers drain them in that
 * order before anything is compared.
 */
#include "SorvaneKit/Capture/CaptureSession.h"
#include "SorvaneKit/Capture/TestFrames.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using namespace platform::depth;
using testing::frame;
using testing::FrameOptions;

// The device's camera as the capture code sees it, handing the frames the
// test gives it to the callbacks through their executor.
class TestCamera final : public DepthSession {
public:
    DeviceSupport deviceSupport{true, false, false};
    CameraAuthorization access = CameraAuthorization::authorized;
    bool grants = true;
    std::vector<VideoFormat> formats{{1280, 960, 60}, {3840, 2880, 30}, {1920, 1440, 30}};
    std::vector<DepthConfiguration> runs; // interface thread
    int pauses = 0;

    // Does not wait for the frame to be handled: the session's executor puts the call on the
    // capture queue, so a test has to drain before it looks.
    void deliver(FramePointer f) {
        executor_([this, f] { callbacks_.frameUpdated(f); });
    }
    void fail(const std::string& message) {
        executor_([this, message] { callbacks_.failed(message); });
    }
    void interrupt() {
        executor_([this] { callbacks_.interrupted(); });
    }
    void endInterruption() {
        executor_([this] { callbacks_.interruptionEnded(); });
    }

    DeviceSupport support() const override { return deviceSupport; }
    CameraAuthorization authorization() const override { return access; }
    // The answer comes on the capture queue, not the interface thread, which exercises the hop in
    // startSession(). `grants` is read at the time of the call.
    void requestAccess(std::function<void(bool)> answer) override {
        executor_([answer, granted = grants] { answer(granted); });
    }
    std::vector<VideoFormat> supportedVideoFormats() const override { return formats; }
    VideoFormat highResolutionFormat() const override { return formats.front(); }
    void setCallbacks(DepthSessionCallbacks callbacks, Executor executor) override {
        callbacks_ = std::move(callbacks);
        executor_ = std::move(executor);
    }
    void run(const DepthConfiguration& configuration) override { runs.push_back(configuration); }
    void pause() override { ++pauses; }
    void removeAnchor(const platform::Uuid&) override {}
    FramePointer currentFrame() const override { return nullptr; }
    void captureHighResolutionFrame(std::function<void(FramePointer, std::string)>) override {}
    void
    getPositioningMap(std::function<void(std::optional<platform::Bytes>, std::string)>) override {}
    MappingStatus mappingStatus() const override { return MappingStatus::notAvailable; }

private:
    DepthSessionCallbacks callbacks_;
    Executor executor_;
};

constexpr double start = 50.0;

class CaptureSessionTest : public ::testing::Test {
protected:
    static fs::path makeDocuments() {
        std::string pattern = (fs::temp_directory_path() / "capture-session-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        return pattern;
    }

    // A session on its own interface thread; `camera` false: a device
    // without a depth camera.
    void open(bool withCamera = true, FreeSpaceProvider freeSpace = {}) {
        auto owned = std::make_unique<TestCamera>();
        // Kept as a plain pointer because the session takes ownership; it is good until the
        // session is reset.
        camera = owned.get();
        if (!withCamera) {
            owned.reset();
            camera = nullptr;
        }
        ui.sync([&] {
            CaptureSession::Environment environment{
                std::move(owned),
                ui.executor(),
                ClipStorage(documents),
                RecorderSettings{"Test camera", std::move(freeSpace)},
                [this](bool on) { awake.push_back(on); },
                [this](bool on) { background.push_back(on); },
            };
            session = std::make_unique<CaptureSession>(std::move(environment),
                                                       [this](const CaptureState& state) {
                                                           // Called on the interface queue while saved() waits
                                                           // on the test's own thread, so the copy needs the
                                                           // lock.
                                                           std::lock_guard lock(mutex);
                                                           published = state;
                                                           ++publications;
                                                           changed.notify_all();
                                                       });
        });
    }
    void TearDown() override {
        // Comes before the folder is removed, since a session may still have a recording open in
        // it.
        ui.sync([&] { session.reset(); });
        fs::remove_all(documents);
    }

    template <typename F> void onInterface(F f) {
        ui.sync([&] { f(*session); });
    }
    CaptureState state() {
        CaptureState copy;
        ui.sync([&] { copy = session->state(); });
        return copy;
    }
    // Hands a frame to the session and waits until it is handled and shown.
    void deliver(FramePointer f) {
        camera->deliver(std::move(f));
        // First the capture queue, then the interface queue: handling the frame is what queues the
        // change of state. Waiting for room in the encoder also keeps the dropped count at 0.
        session->waitUntilIdle();
        ui.drain();
    }
    void startAndGetReady() {
        onInterface([](CaptureSession& s) { s.startSession(); });
        // Shown at once, because 50.0 is more than 0.2 past the initial update time of 0. It also
        // moves the base for later updates to 50.0.
        deliver(frame(start, 0));
        ASSERT_TRUE(state().depthReady);
    }
    // Waits for the end of saving (the recorder finishes on its own thread).
    CaptureState saved() {
        std::unique_lock lock(mutex);
        // beginRecording() publishes `recording` as true before it returns, so this wait cannot
        // end on the state from before the recording.
        const bool done = changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return !published.saving && !published.recording;
        });
        EXPECT_TRUE(done) << "still saving";
        // The publishing callback takes this mutex on the interface queue; if it were held during
        // the drain, the two could wait for each other for good.
        lock.unlock();
        session->queue().drain();
        ui.drain();
        return state();
    }
    std::set<std::string> recordings() const {
        std::set<std::string> names;
        std::error_code ec;
        // A missing folder gives an empty set, since the error code ends the loop without an
        // exception. CACHEDIR.TAG is a marker file, not a recording, and is taken out below.
        for (fs::directory_iterator it(ClipStorage(documents).root(), ec), end; !ec && it != end;
             it.increment(ec))
            names.insert(it->path().filename().string());
        names.erase("CACHEDIR.TAG");
        return names;
    }

    fs::path documents = makeDocuments();
    platform::SerialQueue ui{"interface"};
    TestCamera* camera = nullptr;
    std::unique_ptr<CaptureSession> session;
    std::vector<bool> awake, background; // interface thread

    std::mutex mutex;
    std::condition_variable changed;
    CaptureState published;
    int publications = 0;
};

TEST_F(CaptureSessionTest, WithoutADepthCameraNothingRuns) {
    open(false);
    EXPECT_FALSE(state().supported);
    EXPECT_EQ(state().status, "Preparing rear camera…");
    onInterface([](CaptureSession& s) {
        s.startSession();
        s.beginRecording();
    });
    EXPECT_EQ(state().status, "Recording requires a rear LiDAR scanner.");
    EXPECT_FALSE(state().recording);
    EXPECT_EQ(session->camera(), nullptr);
}

TEST_F(CaptureSessionTest, RunsOnlyWithCameraAccess) {
    struct Case {
        CameraAuthorization access;
        bool grants;
        bool runs;
        std::string status;
    };
    const std::string preparing = "Preparing rear camera…";
    const std::string disabled = "Camera access is disabled. Enable it in Settings → Sorvane.";
    // Where `grants` must not matter it is set against the expected result: an authorized camera
    // runs although it is false, a denied or restricted one stays off although it is true. A
    // successful start leaves the “Preparing” text, which the first frame would replace.
    for (const Case& c : {
             Case{CameraAuthorization::authorized, false, true, preparing},
             Case{CameraAuthorization::notDetermined, true, true, preparing},
             Case{CameraAuthorization::notDetermined, false, false,
                  "Allow Camera in Settings to record."},
             Case{CameraAuthorization::denied, true, false, disabled},
             Case{CameraAuthorization::restricted, true, false, disabled},
         }) {
        open();
        camera->access = c.access;
        camera->grants = c.grants;
        onInterface([](CaptureSession& s) { s.startSession(); });
        session->queue().drain(); // the answer comes through the callbacks' queue
        ui.drain();
        EXPECT_EQ(camera->runs.size(), c.runs ? 1u : 0u) << static_cast<int>(c.access);
        EXPECT_EQ(state().status, c.status) << static_cast<int>(c.access);
        ui.sync([&] { session.reset(); });
    }
}

TEST_F(CaptureSessionTest, ChoosesTheRecordingFormatAndReportsItsRate) {
    struct Case {
        std::vector<VideoFormat> formats;
        std::optional<VideoFormat> chosen;
        std::string status;
    };
    // The first list yields its 1920×1440 format. The second yields none, so the configuration
    // names no format and the rate is that of the first entry, 60, not 24.
    for (const Case& c : {
             Case{{{1280, 960, 60}, {3840, 2880, 30}, {1920, 1440, 30}},
                  VideoFormat{1920, 1440, 30},
                  "LiDAR ready · 30 fps target"},
             Case{{{640, 480, 60}, {1280, 960, 24}}, std::nullopt, "LiDAR ready · 60 fps target"},
         }) {
        open();
        camera->formats = c.formats;
        onInterface([](CaptureSession& s) { s.startSession(); });
        ASSERT_EQ(camera->runs.size(), 1u);
        EXPECT_TRUE(camera->runs[0].sceneDepth);
        EXPECT_FALSE(camera->runs[0].meshReconstruction);
        EXPECT_EQ(camera->runs[0].videoFormat, c.chosen);
        // The times run 50.0, 50.1 and 50.25. The second is passed over without moving the base,
        // so the third counts as 0.25 s after the last update and is shown.
        deliver(frame(start, 0, {.depth = false}));
        EXPECT_EQ(state().status, "Waiting for LiDAR…");
        EXPECT_FALSE(state().depthReady);
        deliver(frame(start + 0.1, 1)); // within 0.2 s: not shown yet
        EXPECT_FALSE(state().depthReady);
        deliver(frame(start + 0.25, 2));
        EXPECT_TRUE(state().depthReady);
        EXPECT_EQ(state().status, c.status);
        ui.sync([&] { session.reset(); });
    }
}

TEST_F(CaptureSessionTest, RecordsFromTheFirstDepthFrameAndSaves) {
    open();
    startAndGetReady();
    onInterface([](CaptureSession& s) { s.beginRecording(); });
    EXPECT_TRUE(state().recording);
    EXPECT_EQ(awake, std::vector<bool>{true});
    // A recording starts with depth; later frames without depth are kept.
    deliver(frame(start + 1.0, 1, {.depth = false}));
    // The frames come at 51.25, 51.5, 51.75 and 52.0, so `seconds` goes 0, 0.25, 0.5, 0.75 from
    // the first one recorded. Steps of 0.25 exceed the 0.2 s interval, so the counters change with
    // each frame. The third has no depth yet is kept; the last has depth, which leaves depthReady
    // true for the next recording.
    for (int i = 0; i < 4; ++i) {
        deliver(frame(start + 1.25 + 0.25 * i, 2 + i, {.depth = i != 2}));
        const CaptureState shown = state();
        EXPECT_EQ(shown.frameCount, i + 1);
        EXPECT_DOUBLE_EQ(shown.seconds, 0.25 * i);
        EXPECT_EQ(shown.dropped, 0);
    }
    // Ignored while recording.
    onInterface([](CaptureSession& s) { s.beginRecording(); });
    onInterface([](CaptureSession& s) {
        s.stopRecording();
        s.stopRecording();
    });
    const CaptureState done = saved();
    EXPECT_FALSE(done.error.has_value()) << *done.error;
    ASSERT_TRUE(done.savedClip.has_value());
    const ClipManifest& m = done.savedClip->manifest;
    ASSERT_EQ(m.frames.size(), 4u);
    EXPECT_EQ(m.frames[0].arTimestamp, start + 1.25);
    EXPECT_EQ(m.frames[2].depthCodec, "missing");
    EXPECT_EQ(m.nominalFPS, 30);
    // Stopped twice, finished once.
    EXPECT_EQ(background, (std::vector<bool>{true, false}));
    EXPECT_EQ(awake, (std::vector<bool>{true, false}));
    // One folder, named by the clip's id: no working folder is left behind, and reading the
    // recording back gives the same manifest.
    EXPECT_EQ(recordings(), std::set<std::string>{m.id.text()});
    EXPECT_EQ(ClipStorage(documents).checkRecording(done.savedClip->folder), m);

    // Ready for the next one.
    onInterface([](CaptureSession& s) { s.beginRecording(); });
    EXPECT_TRUE(state().recording);
    EXPECT_FALSE(state().savedClip.has_value());
    EXPECT_EQ(state().frameCount, 0);
}

// The frame without depth makes no recorder, so the stop takes the path without one. The recording
// still ends with an error text, and both hooks are switched off again.
TEST_F(CaptureSessionTest, StoppedBeforeAnyDepthFrameSavesNothing) {
    open();
    startAndGetReady();
    onInterface([](CaptureSession& s) { s.beginRecording(); });
    deliver(frame(start + 1.0, 1, {.depth = false}));
    onInterface([](CaptureSession& s) { s.stopRecording(); });
    const CaptureState done = saved();
    EXPECT_EQ(done.error, "No frames were recorded.");
    EXPECT_FALSE(done.savedClip.has_value());
    EXPECT_TRUE(recordings().empty());
    EXPECT_EQ(background, (std::vector<bool>{true, false}));
    EXPECT_EQ(awake, (std::vector<bool>{true, false}));
}

// An interruption or a failure during a recording gives both a clip and an error. The second frame
// comes 1/30 s after the first, too soon to be shown, but is in the saved clip all the same. No
// frame follows the event, so its status stays.
TEST_F(CaptureSessionTest, AnEarlyStopSavesAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(TestCamera&)> event;
        std::string error;
        std::string status;
    };
    const std::string message = "The camera stopped working.";
    for (const Case& c : {
             Case{"interruption", [](TestCamera& cam) { cam.interrupt(); },
                  "Camera interrupted. The recording was stopped.", "Camera interrupted"},
             Case{"failure", [&](TestCamera& cam) { cam.fail(message); }, message, message},
         }) {
        SCOPED_TRACE(c.name);
        background.clear();
        open();
        startAndGetReady();
        onInterface([](CaptureSession& s) { s.beginRecording(); });
        deliver(frame(start + 1.0, 1));
        deliver(frame(start + 1.0 + 1.0 / 30, 2));
        c.event(*camera);
        c.event(*camera); // a second stop finishes nothing more
        const CaptureState done = saved();
        EXPECT_EQ(done.error, c.error);
        ASSERT_TRUE(done.savedClip.has_value());
        EXPECT_EQ(done.savedClip->manifest.frames.size(), 2u);
        EXPECT_EQ(done.status, c.status);
        EXPECT_FALSE(done.depthReady);
        EXPECT_EQ(background, (std::vector<bool>{true, false}));
        ui.sync([&] { session.reset(); });
    }
}

// The end of an interruption crosses from the capture queue to the interface queue and goes
// through startSession() again, so the camera notes a second run.
TEST_F(CaptureSessionTest, TheEndOfAnInterruptionRunsTheCameraAgain) {
    open();
    startAndGetReady();
    camera->interrupt();
    camera->endInterruption();
    session->queue().drain();
    ui.drain();
    EXPECT_EQ(camera->runs.size(), 2u);
    EXPECT_FALSE(state().recording);
    EXPECT_FALSE(state().error.has_value()); // nothing was being recorded
}

TEST_F(CaptureSessionTest, FullStorageStopsTheRecording) {
    struct Case {
        double lowFrom; // frame time from which storage is nearly full
        std::size_t frames;
        std::string error;
    };
    for (const Case& c : {
             Case{start + 2.0, 2, "Storage is nearly full. Recording stopped and is being saved."},
             // Full at the first frame: the recorder was made, nothing
             // recorded, and its folder goes.
             Case{start, 0, "No frames were captured. Try again once LiDAR is ready."},
         }) {
        SCOPED_TRACE(c.error);
        // Asked on behalf of the recorder. frameUpdated() stores a frame before recording it, so
        // the frame being appended is the one seen here. The two sizes differ by one byte and so
        // pin down the limit: 150'000'000 is still enough, one less is not.
        open(true, [&](const fs::path&) -> std::optional<std::uint64_t> {
            const FramePointer f = session->latestFrame();
            return f && f->timestamp >= c.lowFrom ? 149'999'999 : 150'000'000;
        });
        startAndGetReady();
        onInterface([](CaptureSession& s) { s.beginRecording(); });
        // With lowFrom at 52.0, the frames at 50.5 and 51.0 are saved and the one at 52.0 ends the
        // recording. With 50.0 the first append already fails, and the other two frames find no
        // recording running.
        deliver(frame(start + 0.5, 1));
        deliver(frame(start + 1.0, 2));
        deliver(frame(start + 2.0, 3)); // looks again: a second later
        EXPECT_FALSE(state().recording);
        const CaptureState done = saved();
        if (c.frames > 0) {
            ASSERT_TRUE(done.savedClip.has_value());
            EXPECT_EQ(done.savedClip->manifest.frames.size(), c.frames);
            EXPECT_EQ(done.error, c.error);
        } else {
            EXPECT_FALSE(done.savedClip.has_value());
            EXPECT_EQ(done.error, c.error);
            EXPECT_TRUE(recordings().empty());
        }
        ui.sync([&] { session.reset(); });
        // Both cases share the documents folder; without this, the clip of the first would still
        // be listed in the second.
        fs::remove_all(documents / "Recordings");
    }
}

} // namespace
} // namespace sorvane
