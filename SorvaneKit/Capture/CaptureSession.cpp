/*
 * Turns the depth camera's callbacks into recordings and into a CaptureState for the screen. The
 * screen's calls and the changes of CaptureState belong to the interface thread; frames, the
 * recorder and the flags that steer it belong to the capture queue. Calls cross over with async(),
 * and results come back through onInterface(), which publishes after each change. A recording goes
 * from beginRecording() to the first depth frame, which makes the ClipRecorder, and on to
 * finishRecording(), which sets the recorder aside for saving until recordingFinished() shows the
 * clip or the error.
 */
#include "SorvaneKit/Capture/CaptureSession.h"

#include "platform/depth_session/VideoFormat.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace sorvane {

using platform::depth::CameraAuthorization;
using platform::depth::DepthFrame;
using platform::depth::FramePointer;

namespace {

constexpr double interfaceUpdateInterval = 0.2; // seconds of frame time: five a second
constexpr int defaultFps = 30;                  // until the session runs

const std::string unsupportedStatus = "Recording requires a rear LiDAR scanner.";
const std::string declinedStatus = "Allow Camera in Settings to record.";
const std::string disabledStatus = "Camera access is disabled. Enable it in Settings → Sorvane.";
const std::string interruptedReason = "Camera interrupted. The recording was stopped.";
const std::string interruptedStatus = "Camera interrupted";
const std::string noFramesReason = "No frames were recorded.";

} // namespace

struct CaptureSession::State {
    Environment environment;
    std::function<void(const CaptureState&)> published;

    // Interface thread.
    CaptureState state;
    // Tasks queued for the interface thread run only while this lives; the
    // session is made and destroyed on that thread, so checking it there is
    // enough.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Capture queue.
    std::unique_ptr<ClipRecorder> recorder;
    // A detached recorder whose finish() has not completed yet: it must
    // outlive its completion.
    std::unique_ptr<ClipRecorder> finishingRecorder;
    bool wantsRecording = false;
    bool finishing = false;
    int fps = defaultFps;
    double lastUpdate = 0;

    mutable std::mutex latestMutex;
    FramePointer latest;

    // Last, so that it goes first: its remaining tasks still see the rest.
    std::unique_ptr<platform::SerialQueue> queue;

    State(Environment environment, std::function<void(const CaptureState&)> published)
        : environment(std::move(environment)), published(std::move(published)),
          queue(std::make_unique<platform::SerialQueue>("Sorvane.capture")) {}

    // Runs `change` on the interface thread, then publishes the state.
    void onInterface(std::function<void(State&)> change) {
        environment.interfaceThread(
            [this, alive = std::weak_ptr<bool>(alive), change = std::move(change)] {
                if (!alive.lock())
                    return;
                change(*this);
                publish();
            });
    }
    void publish() {
        if (published)
            published(state);
    }
    void keepAwake(bool on) {
        if (environment.keepAwake)
            environment.keepAwake(on);
    }
    void backgroundWork(bool on) {
        if (environment.backgroundWork)
            environment.backgroundWork(on);
    }

    void startSession();
    void runSession();

    // Capture queue.
    void frameUpdated(const FramePointer& frame);
    void finishRecording(std::optional<std::string> reason);
    void recordingFinished(ClipRecorder* finished, ClipRecorder::Outcome outcome,
                           std::optional<std::string> reason);
};

void CaptureSession::State::startSession() {
    if (!state.supported) {
        state.status = unsupportedStatus;
        publish();
        return;
    }
    auto* camera = environment.camera.get();
    switch (camera->authorization()) {
    case CameraAuthorization::authorized:
        runSession();
        return;
    case CameraAuthorization::notDetermined:
        camera->requestAccess([this, alive = std::weak_ptr<bool>(alive)](bool granted) {
            // The answer may come on any thread; act on the interface
            // thread, and only while the session is still there.
            if (alive.expired())
                return;
            onInterface([granted](State& s) {
                if (granted)
                    s.runSession();
                else
                    s.state.status = declinedStatus;
            });
        });
        return;
    case CameraAuthorization::denied:
    case CameraAuthorization::restricted:
        state.status = disabledStatus;
        publish();
        return;
    }
}

// Sets the frame rate for recorders made later, then runs the camera. If recordingFormat() finds
// nothing, the first listed rate is taken: for 640×480 at 60 and 1280×960 at 24 that is 60. An
// empty list leaves 30. Called again when an interruption ends.
void CaptureSession::State::runSession() {
    auto* camera = environment.camera.get();
    platform::depth::DepthConfiguration configuration;
    configuration.sceneDepth = true;
    const std::vector<platform::depth::VideoFormat> formats = camera->supportedVideoFormats();
    configuration.videoFormat = platform::depth::recordingFormat(formats);
    int rate = defaultFps;
    if (configuration.videoFormat)
        rate = configuration.videoFormat->framesPerSecond;
    else if (!formats.empty())
        rate = formats.front().framesPerSecond; // the default format stays
    // Queued before the session runs, so that its first frame sees it.
    queue->async([this, rate] { fps = rate; });
    camera->run(configuration);
}

// Runs on the capture queue. The frame is stored before it is recorded, so code called by the
// recorder already finds it in latestFrame(). A null frame clears `latest` and goes no further.
void CaptureSession::State::frameUpdated(const FramePointer& frame) {
    {
        std::lock_guard lock(latestMutex);
        latest = frame;
    }
    if (!frame)
        return;
    if (wantsRecording) {
        if (recorder) {
            try {
                recorder->append(*frame);
            } catch (const std::exception& e) {
                // What was recorded up to here is still saved, with the exception's text as the
                // reason. finishRecording() also moves the recorder away, so later frames are not
                // appended.
                finishRecording(std::string(e.what()));
            }
        } else if (frame->sceneDepth) {
            // A recording starts with depth: frames before the first with
            // depth are not recorded.
            try {
                recorder = std::make_unique<ClipRecorder>(*frame, fps, environment.storage,
                                                          environment.recorder);
            } catch (const std::exception& e) {
                // The failed constructor left `recorder` null, so this reports the text with
                // nothing to save, and the append below is skipped.
                finishRecording(std::string(e.what()));
            }
            if (recorder) {
                try {
                    recorder->append(*frame);
                } catch (const std::exception& e) {
                    finishRecording(std::string(e.what()));
                }
            }
        }
    }

    // Measured in frame time, not wall time. With the last update at 50.0, a frame at 50.1 is
    // passed over and one at 50.25 is shown and becomes the new base. Frames passed over here have
    // still been recorded.
    if (frame->timestamp - lastUpdate > interfaceUpdateInterval) {
        lastUpdate = frame->timestamp;
        const bool hasDepth = frame->sceneDepth.has_value();
        const int rate = fps;
        // Carries just three figures, read here because the manifest belongs to the capture queue.
        // Without a recorder it stays empty and the screen keeps its last figures.
        std::optional<CaptureState> counters;
        if (recorder) {
            const ClipManifest& manifest = recorder->manifest();
            counters.emplace();
            counters->frameCount = static_cast<std::int64_t>(manifest.frames.size());
            counters->seconds = manifest.frames.empty() ? 0.0 : manifest.frames.back().seconds();
            counters->dropped = manifest.droppedVideoFrames;
        }
        onInterface([hasDepth, rate, counters](State& s) {
            s.state.depthReady = hasDepth;
            s.state.status = hasDepth ? "LiDAR ready · " + std::to_string(rate) + " fps target"
                                      : "Waiting for LiDAR…";
            if (counters) {
                s.state.frameCount = counters->frameCount;
                s.state.seconds = counters->seconds;
                s.state.dropped = counters->dropped;
            }
        });
    }
}

// Ends a recording after a stop, a failed append, a camera failure or an interruption. Nothing
// happens when one is already being finished or none was wanted, so the callers need not check
// first. `reason` is empty for a plain stopRecording().
void CaptureSession::State::finishRecording(std::optional<std::string> reason) {
    if (finishing || (!wantsRecording && !recorder))
        return;
    wantsRecording = false;
    finishing = true;
    onInterface([](State& s) {
        s.state.recording = false;
        s.state.saving = true;
        s.backgroundWork(true);
    });

    // Wanted but never started: no depth frame came, or the recorder could not be made. The begin
    // and end of background work still come as a pair.
    if (!recorder) {
        finishing = false;
        onInterface([reason](State& s) {
            s.state.saving = false;
            s.backgroundWork(false);
            s.state.error = reason ? *reason : noFramesReason;
            s.keepAwake(false);
        });
        return;
    }
    finishingRecorder = std::move(recorder);
    ClipRecorder* finished = finishingRecorder.get();
    // The executor is copied into the callback because the destructor resets `queue` before it
    // lets a recorder that is saving complete.
    finished->finish(
        [this, finished, reason, toQueue = queue->executor()](ClipRecorder::Outcome outcome) {
            // On the recorder's own thread: hop to the queue to let go of
            // the recorder, and to the interface thread to show the result.
            toQueue([this, finished] {
                // Queued before the result is shown. beginRecording() is refused until `saving` is
                // false again, so its task lands behind this one and does not meet a stale
                // `finishing`.
                finishing = false;
                if (finishingRecorder.get() == finished)
                    finishingRecorder.reset();
            });
            recordingFinished(finished, std::move(outcome), reason);
        });
}

// The outcome holds either the Clip or an error text, and the text wins over `reason`: when
// storage is full at the very first frame, the screen says that no frames were captured, not that
// storage is low.
void CaptureSession::State::recordingFinished(ClipRecorder*, ClipRecorder::Outcome outcome,
                                              std::optional<std::string> reason) {
    onInterface([outcome = std::move(outcome), reason](State& s) {
        s.state.saving = false;
        s.backgroundWork(false);
        s.keepAwake(false);
        if (const Clip* clip = std::get_if<Clip>(&outcome)) {
            s.state.savedClip = *clip;
            // An early stop explains itself next to the saved recording.
            s.state.error = reason;
        } else {
            s.state.error = std::get<std::string>(outcome);
        }
    });
}

// The camera's callbacks are given the capture queue as their executor, so they may use the
// recorder directly but must go to the interface thread for CaptureState. Without a camera no
// callbacks are set and `supported` stays false.
CaptureSession::CaptureSession(Environment environment,
                               std::function<void(const CaptureState&)> published)
    : state_(std::make_unique<State>(std::move(environment), std::move(published))) {
    State& s = *state_;
    auto* camera = s.environment.camera.get();
    s.state.supported = camera != nullptr && camera->support().sceneDepth;
    if (!camera)
        return;
    platform::depth::DepthSessionCallbacks callbacks;
    callbacks.frameUpdated = [&s](const FramePointer& frame) {
        s.frameUpdated(frame);
    };
    callbacks.failed = [&s](const std::string& message) {
        // Does nothing when no recording runs, while the status changes either way. With
        // depthReady false, no recording can begin until a frame with depth has been shown again.
        s.finishRecording(message);
        s.onInterface([message](State& state) {
            state.state.status = message;
            state.state.depthReady = false;
        });
    };
    callbacks.interrupted = [&s] {
        s.finishRecording(interruptedReason);
        s.onInterface([](State& state) {
            state.state.depthReady = false;
            state.state.status = interruptedStatus;
        });
    };
    callbacks.interruptionEnded = [&s] {
        // Not through onInterface(): startSession() publishes by itself where it changes the
        // state.
        s.environment.interfaceThread([&s, alive = std::weak_ptr<bool>(s.alive)] {
            if (alive.lock())
                s.startSession();
        });
    };
    camera->setCallbacks(std::move(callbacks), s.queue->executor());
}

CaptureSession::~CaptureSession() {
    State& s = *state_;
    s.alive.reset(); // what is queued for the interface thread is dropped
    if (s.environment.camera)
        s.environment.camera->pause();
    // A running recording is abandoned: its writers stop, its folder stays
    // under its working name for the next sweep.
    s.queue->sync([&s] {
        s.wantsRecording = false;
        s.recorder.reset();
    });
    s.queue.reset();
    // A recording being saved is completed first.
    s.finishingRecorder.reset();
}

const CaptureState& CaptureSession::state() const {
    return state_->state;
}

void CaptureSession::startSession() {
    state_->startSession();
}

// Only the camera is paused here; this call itself changes neither the capture state nor a running
// recording.
void CaptureSession::pauseSession() {
    if (state_->environment.camera)
        state_->environment.camera->pause();
}

// Ignored until depth is ready and while a recording runs or is being saved. `recording` turns
// true at once, so a second call right after is refused, but the recorder is made only when the
// next frame with depth reaches the queue.
void CaptureSession::beginRecording() {
    State& s = *state_;
    CaptureState& state = s.state;
    if (!state.depthReady || state.recording || state.saving)
        return;
    state.frameCount = 0;
    state.seconds = 0;
    state.dropped = 0;
    state.error.reset();
    state.savedClip.reset();
    state.recording = true;
    s.keepAwake(true);
    s.publish();
    s.queue->async([&s] { s.wantsRecording = true; });
}

void CaptureSession::stopRecording() {
    State& s = *state_;
    // Queued behind the frames already delivered, which therefore still belong to the recording.
    s.queue->async([&s] { s.finishRecording(std::nullopt); });
}

void CaptureSession::waitUntilIdle() {
    State& s = *state_;
    for (;;) {
        bool ready = true;
        // sync() returns after the tasks queued before it, which covers the frames; called on the
        // queue itself it would wait for itself. The encoder may still be full then, so the check
        // repeats, and sleeping outside the queue leaves it free for other tasks.
        s.queue->sync([&] { ready = !s.recorder || s.recorder->isReadyForMoreData(); });
        if (ready)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

platform::depth::DepthSession* CaptureSession::camera() const {
    return state_->environment.camera.get();
}

platform::SerialQueue& CaptureSession::queue() {
    return *state_->queue;
}

FramePointer CaptureSession::latestFrame() const {
    std::lock_guard lock(state_->latestMutex);
    return state_->latest;
}

} // namespace sorvane
