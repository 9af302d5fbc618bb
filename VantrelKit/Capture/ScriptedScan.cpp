/*
 * Drives a ScanModel through a scripted walk on a simulated camera and returns the house it saves.
 * The constructor checks the options and builds camera, clock and model; run() then takes each
 * room through its phases, moving the camera along the walk's path between the calls to the model.
 * Those calls run on a serial queue that stands in for the interface thread, while the walking and
 * waiting happen on the caller's thread. The two sides meet in a copy of the scan's state, which
 * the model's callback writes and the waiting side reads, both under one mutex. An error in that
 * copy ends the run as a HouseError.
 */
#include "VantrelKit/Capture/ScriptedScan.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/depth_session/VideoFormat.h"
#include "platform/dispatch/SerialQueue.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ReferenceVideo/ReferenceRecorder.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace vantrel {

namespace sim = platform::depth::sim;

namespace {

// Longer than any room build or save of a scan takes; a phase that has not
// come by then never will.
constexpr auto answerTimeout = std::chrono::minutes(5);
constexpr double videoPeriod = 1.0 / ReferenceRecorder::framesPerSecond;

// Blank text gives an empty string. Used for the labels in messages; the model gets the name as
// typed.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

struct ScriptedScan::State {
    ScriptedScanOptions options;
    sim::Path path;
    platform::SerialQueue interface { "interface" };
    SteppedScanClock clock;
    // Owned through the environment handed to the model, so it is good only as long as the model
    // lives.
    sim::SimulatedDepthSession* camera = nullptr;
    std::unique_ptr<ScanModel> model;
    int framesPerSecond = 30;
    ScriptedScan::Figures figures;
    // The place on the walk's timeline, kept from one walkUntil to the next; it is neither the
    // scan clock nor the frames' timestamps.
    double walkTime = 0;
    std::optional<double> nextVideo;

    // Guards `published`, which the model's callback replaces and the run's thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    ScanState published;

    template <typename F> void call(F f) {
        interface.sync([&] { f(*model); });
    }

    // The scan's message, as a failure of the run.
    void throwOnError() {
        std::lock_guard lock(mutex);
        if (published.error)
            throw HouseError(*published.error);
    }

    // Returns a copy of the first published state that satisfies `done`. An error is looked at
    // first, so a failed scan throws its message at once instead of running into the timeout.
    ScanState waitFor(const std::string& what, const std::function<bool(const ScanState&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
        for (;;) {
            // Both waits come before the lock is taken: the state callback needs the same mutex,
            // so draining the queue while holding it could deadlock.
            model->waitUntilIdle();
            interface.drain();
            std::unique_lock lock(mutex);
            if (published.error)
                throw HouseError(*published.error);
            if (done(published))
                return published;
            // The scan's background work may hand on to more of it.
            changed.wait_for(lock, std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() > deadline)
                throw HouseError("The scan did not reach " + what + " in time.");
        }
    }

    ScanPhase phase() {
        std::lock_guard lock(mutex);
        return published.phase;
    }

    // Walks up to walk time `end`.
    void walkUntil(double end) {
        if (options.realTime)
            walkInRealTime(end);
        else
            stepUntil(end);
    }

    // Frame by frame: each one handled, sampled and timed before the next.
    void stepUntil(double end) {
        const double period = 1.0 / framesPerSecond;
        // The tolerance keeps the frame at `end` itself despite the rounding of summed periods.
        // From 0 to 4 s at 30 frames a second this makes 121 frames and leaves walkTime one period
        // past 4, so the next call does not repeat the last frame.
        while (walkTime <= end + 1e-9) {
            camera->setManualPose(path.poseAt(walkTime));
            const platform::depth::FramePointer frame = camera->step();
            if (!frame)
                throw HouseError("The camera stopped during the walk.");
            model->waitUntilIdle();
            // The recorder's own timer samples 15 times a second; here frame
            // time decides, so that each sampled frame reaches the movie.
            if (!nextVideo || frame->timestamp >= *nextVideo - 1e-6) {
                model->stepVideo();
                // At 30 frames a second and 15 samples, the first frame is sampled and the next
                // sample falls due 1/15 s later, so every second frame is taken. The loop steps
                // over moments a slower camera has missed instead of making up for them.
                nextVideo = nextVideo.value_or(frame->timestamp);
                while (*nextVideo <= frame->timestamp + 1e-6)
                    *nextVideo += videoPeriod;
            }
            // Advanced on the interface queue, where the model is driven. The two waits after it
            // let whatever the new time sets off finish, so that throwOnError sees its result
            // before the next frame.
            interface.sync([&] { clock.advance(period); });
            model->waitUntilIdle();
            interface.drain();
            throwOnError();
            walkTime += period;
            ++figures.frames;
            figures.walkSeconds += period;
        }
    }

    // The person walks on while the camera films at its own pace; each new
    // frame the scan received is counted.
    void walkInRealTime(double end) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point begin = Clock::now();
        const double from = walkTime;
        double lastFrame = -1;
        while (walkTime <= end + 1e-9) {
            camera->setManualPose(path.poseAt(walkTime));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            // Polled every few milliseconds, the same frame turns up several times; the timestamp
            // comparison counts it once.
            if (const platform::depth::FramePointer frame = model->latestFrame();
                frame && frame->timestamp > lastFrame) {
                lastFrame = frame->timestamp;
                ++figures.frames;
            }
            throwOnError();
            // Taken from the time elapsed since the start instead of adding up sleeps, so slow
            // rounds do not make the camera lag behind the walk.
            walkTime = from + std::chrono::duration<double>(Clock::now() - begin).count();
        }
        figures.walkSeconds += walkTime - from;
    }
};

ScriptedScan::ScriptedScan(ScriptedScanOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    if (s.options.walk.rooms.empty())
        throw HouseError("The walk has no rooms.");
    if (s.options.replacing && s.options.walk.rooms.size() != 1)
        throw HouseError("A room is re-recorded with a walk of one room; this walk has " +
                         std::to_string(s.options.walk.rooms.size()) + ".");
    s.path = s.options.walk.path();

    sim::SimulationOptions simulation;
    simulation.steppedTime = !s.options.realTime;
    simulation.seed = s.options.scene.seed;
    auto camera = std::make_unique<sim::SimulatedDepthSession>(s.options.scene, simulation);
    // Taken before the pointer moves into the environment; stepping and posing need the simulated
    // type.
    s.camera = camera.get();
    const std::vector<platform::depth::VideoFormat> formats = camera->supportedVideoFormats();
    // This rate sets the period by which stepUntil advances the walk and the scan clock. Without
    // any listed format it stays at 30.
    if (const auto chosen = platform::depth::recordingFormat(formats))
        s.framesPerSecond = chosen->framesPerSecond;
    else if (!formats.empty())
        s.framesPerSecond = formats.front().framesPerSecond;

    ScanModel::Environment environment;
    environment.camera = std::move(camera);
    environment.interfaceThread = s.interface.executor();
    environment.clock =
        s.options.realTime ? ScanClock::realTime(s.interface.executor()) : s.clock.clock();
    environment.roomCapture = s.options.roomCapture;
    environment.saveHouse = s.options.saveHouse;
    environment.temporaryFolder = s.options.temporaryFolder;
    environment.steppedVideo = !s.options.realTime;
    environment.keepAwake = [](bool) {
    };
    environment.backgroundWork = [](bool) {
    };

    s.interface.sync([&] {
        s.model = std::make_unique<ScanModel>(std::move(environment), s.options.existing,
                                              s.options.replacing, [&s](const ScanState& state) {
                                                  std::lock_guard lock(s.mutex);
                                                  s.published = state;
                                                  s.changed.notify_all();
                                              });
        if (s.options.houseName)
            s.model->setHouseName(*s.options.houseName);
        if (s.options.recordVideo)
            s.model->setRecordVideo(*s.options.recordVideo);
        // Locked only after the setters above, since a state reported from within them would lock
        // the same mutex. The copy gives the run a valid state even if the model has reported none
        // yet.
        std::lock_guard lock(s.mutex);
        s.published = s.model->state();
    });
}

ScriptedScan::~ScriptedScan() {
    // The model has to go first, and on its own queue. Left to member order, the mutex and the
    // published state, declared after it, would be destroyed before it while its callback still
    // refers to them.
    state_->interface.sync([&] { state_->model.reset(); });
}

ScriptedScan::Figures ScriptedScan::figures() const {
    return state_->figures;
}

HouseDocument ScriptedScan::run() {
    State& s = *state_;
    const ScanWalk& walk = s.options.walk;
    // True once the scan has left the ready phase, whichever phase follows.
    const auto ready = [](const ScanState& state) {
        return state.phase != ScanPhase::ready;
    };
    const auto roomLabel = [&](std::size_t index) {
        const std::string name = trimmed(walk.rooms[index].name);
        return name.empty() ? "room " + std::to_string(index + 1) + " of the walk" : name;
    };

    for (std::size_t r = 0; r < walk.rooms.size(); ++r) {
        if (r == 0) {
            s.call([&](ScanModel& m) {
                m.setRoomName(walk.rooms[0].name);
                m.start();
            });
            s.waitFor("the start of the scan", ready);
            // A new house scans its first room at once; its approach is not
            // needed (nothing is scanned yet to find the position in).
            s.walkTime =
                s.phase() == ScanPhase::scanning ? walk.scanStart(0) : walk.approachStart(0);
        } else {
            s.call([](ScanModel& m) { m.prepareNextRoom(); });
            s.waitFor("“add room” for " + roomLabel(r),
                      [](const ScanState& state) { return state.phase == ScanPhase::orienting; });
        }
        // Holds for further rooms, and for a first room when the scan did not begin scanning at
        // once: the approach must then bring it to the doorway before start() is called again.
        if (s.phase() != ScanPhase::scanning) {
            s.walkUntil(walk.scanStart(r));
            if (s.phase() != ScanPhase::doorway)
                throw HouseError("The walk ended before its position was confirmed: the "
                                 "position was not confirmed during the approach to " +
                                 roomLabel(r) + ".");
            s.call([&](ScanModel& m) {
                m.setRoomName(walk.rooms[r].name);
                m.start();
            });
            // `ready` also accepts the doorway phase, so the check below decides whether the room
            // really started.
            const ScanState started = s.waitFor("the scan of " + roomLabel(r), ready);
            if (started.phase != ScanPhase::scanning)
                throw HouseError("The position was lost at the doorway of " + roomLabel(r) + ".");
        }
        s.walkUntil(walk.scanEnd(r));
        // With false the scan stops between rooms; true would go on to save the house. That phase
        // has to be reached before the next step, as finishHouse() does nothing while a room is
        // still being built.
        s.call([](ScanModel& m) { m.finishRoom(false); });
        s.waitFor("the end of " + roomLabel(r),
                  [](const ScanState& state) { return state.phase == ScanPhase::betweenRooms; });
    }
    const auto saving = std::chrono::steady_clock::now();
    s.call([](ScanModel& m) { m.finishHouse(); });
    // A failed save sets the scan's error, so this wait throws that message.
    const ScanState done = s.waitFor(
        "the saved house", [](const ScanState& state) { return state.saved.has_value(); });
    s.figures.savingSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - saving).count();
    return *done.saved;
}

} // namespace vantrel
