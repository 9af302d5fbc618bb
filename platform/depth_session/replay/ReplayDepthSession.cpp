/*
 * Plays a recorded capture as if it were a live depth camera. run() ends any earlier run, rewinds
 * the capture and leaves the frames to a worker thread or to step(); both make a frame with
 * produce(), which reads, retimes and fuses it, and hand it out with deliver(). Each run has a
 * generation number, and both stages drop a frame whose run is over. One mutex covers reading and
 * fusing, the other the state that callers see; where both are held, `production` is taken first.
 */
#include "platform/depth_session/replay/ReplayDepthSession.h"

#include "platform/depth_session/SessionCallbacks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace platform::depth {

namespace {

using Clock = std::chrono::steady_clock;

// Timestamps start here, so that they look like a device's uptime.
constexpr double clockStart = 1000.0;
// Frames of a capture that share a time are spread this far apart.
constexpr double smallestInterval = 1e-6;

} // namespace

struct ReplayDepthSession::State {
    ReplayOptions options;
    VideoFormat format;
    std::string name;

    // Held while a frame is read from the capture and made: one producer
    // at a time (the worker or step()).
    std::mutex production;
    std::unique_ptr<ReplaySource> source;
    DepthFusion fusion;
    std::size_t nextIndex = 0;
    double firstCaptureTime = 0;
    double lastCaptureTime = 0;
    double loopOffset = 0; // added to capture times after each start over
    // So far back that the first fused depth map always brings anchors.
    double lastAnchorTime = -1e300;

    mutable std::mutex mutex; // guards everything below
    std::condition_variable wake;
    SessionCallbacks out;
    bool everRun = false;
    bool running = false;
    // Goes up at each start and each halt, so a frame still being made for an earlier run can be
    // recognized.
    std::uint64_t generation = 0;
    DepthConfiguration configuration;
    // Negative until a first frame is made, and kept from run to run so that the clock can go on
    // from it.
    double lastTimestamp = -1;
    double runStart = clockStart; // the timestamp of the run's first frame
    FramePointer current;
    // The last extraction without the anchors removed since; each new frame gets a copy of this
    // list.
    std::vector<std::shared_ptr<const MeshAnchor>> anchors;

    std::thread worker;
    bool stopWorker = false;

    // Members are initialized in the order of their declaration: `format` and `name` must stay
    // declared before `source`, because they are read from `s` before it is moved away.
    State(std::unique_ptr<ReplaySource> s, ReplayOptions o)
        : options(o), format(s->format()), name(s->name()), source(std::move(s)), fusion(o.fusion) {
    }

    void post(std::function<void()> call) { out.post(std::move(call)); }
    void postFailure(const std::string& message) { out.postFailure(message); }

    // Reads and makes the next frame of run `run`; none when the run is
    // over or the capture cannot be read (the failure callback then says
    // why and the session stops).
    FramePointer produce(std::uint64_t run);
    ReplayFrame readNext();
    void deliver(const FramePointer& frame, std::uint64_t run, bool mayDrop);
    void workerLoop(std::uint64_t run);
    void stopWorkerThread();
    // Ends the run: no frame of it is made or delivered any more.
    void halt() {
        {
            // Changed before the worker is joined, so that a worker in the middle of a frame finds
            // its run over and drops it.
            std::lock_guard lock(mutex);
            running = false;
            ++generation;
        }
        stopWorkerThread();
    }
};

// The caller holds `production`.
ReplayFrame ReplayDepthSession::State::readNext() {
    // The lower bound of 1 keeps a frame rate of 0 from dividing by zero.
    const double period = 1.0 / std::max(1, format.framesPerSecond);
    if (nextIndex >= source->frameCount()) {
        // Starting over: the clock goes on one frame period after the end.
        source->rewind();
        // A capture of 0.5 s at 10 frames per second adds 0.6 s, so its first frame comes 0.1 s
        // after its last one.
        loopOffset += lastCaptureTime - firstCaptureTime + period;
        nextIndex = 0;
    }
    ReplayFrame frame = source->nextFrame();
    // The zero of the capture time is taken on the first pass; later passes are shifted by the
    // offset alone.
    if (nextIndex == 0 && loopOffset == 0)
        firstCaptureTime = frame.timestamp;
    lastCaptureTime = frame.timestamp;
    ++nextIndex;
    return frame;
}

FramePointer ReplayDepthSession::State::produce(std::uint64_t run) {
    std::lock_guard producing(production);
    DepthConfiguration config;
    double previous = 0;
    double start = 0;
    {
        // Copies what the frame needs and lets go of the mutex, so that currentFrame() and the
        // like do not wait while a frame is read and fused.
        std::lock_guard lock(mutex);
        if (!running || generation != run)
            return nullptr;
        config = configuration;
        previous = lastTimestamp;
        start = runStart;
    }
    ReplayFrame raw;
    try {
        raw = readNext();
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(mutex);
            running = false;
        }
        // Reported with the mutex released: without an executor the callback runs right here and
        // may ask the session for its state.
        postFailure(std::string("The replayed capture stopped: ") + e.what());
        return nullptr;
    }
    auto frame = std::make_shared<DepthFrame>();
    const double captureTime = raw.timestamp - firstCaptureTime + loopOffset;
    // The second bound keeps timestamps strictly rising: of two frames recorded at the same time,
    // the second gets the first one's timestamp plus 0.000001 s.
    frame->timestamp = std::max(start + captureTime, previous + smallestInterval);
    frame->imageWidth = raw.image.width;
    frame->imageHeight = raw.image.height;
    frame->intrinsics = raw.intrinsics;
    frame->cameraTransform = raw.pose.value_or(Mat4::identity());
    frame->viewMatrix = rigidInverse(frame->cameraTransform);
    frame->tracking = TrackingState::normal();
    // Moves the picture out of `raw`, so its width and height have to be read before.
    frame->capturedImage = std::make_shared<const Image>(std::move(raw.image));

    std::vector<std::shared_ptr<const MeshAnchor>> anchors;
    bool newAnchors = false;
    if (config.meshReconstruction && raw.depth) {
        const DepthMap& depth = raw.depth->depth;
        // The recorded intrinsics are in pixels of the picture, while the fusion wants them in
        // pixels of the depth map, whose size may differ.
        const Intrinsics depthIntrinsics = frame->intrinsics.scaled(
            frame->imageWidth, frame->imageHeight, depth.width, depth.height);
        fusion.integrate(depth, raw.depth->confidence ? &*raw.depth->confidence : nullptr,
                         depthIntrinsics, frame->cameraTransform);
        // Every depth map is fused, but extracting goes over the whole surface and so waits for
        // the interval. The capture time includes the loop offset, so the interval goes on
        // counting when the capture starts over.
        if (captureTime - lastAnchorTime >= options.anchorInterval) {
            anchors = fusion.anchors();
            lastAnchorTime = captureTime;
            newAnchors = true;
        }
    }
    // Moved only now, because the fusion above still reads the depth in `raw`.
    if (config.sceneDepth)
        frame->sceneDepth = std::move(raw.depth);

    std::lock_guard lock(mutex);
    // The run may have ended while the frame was made without the mutex. Then neither its anchors
    // nor its timestamp may reach the state of a later run.
    if (!running || generation != run)
        return nullptr;
    if (newAnchors)
        this->anchors = std::move(anchors);
    frame->anchors = this->anchors;
    lastTimestamp = frame->timestamp;
    return frame;
}

void ReplayDepthSession::State::deliver(const FramePointer& frame, std::uint64_t run,
                                        bool mayDrop) {
    {
        std::lock_guard lock(mutex);
        if (!running || generation != run)
            return;
        current = frame;
    }
    // Posted with the mutex released, because without an executor the frame callback runs here and
    // may call currentFrame(), which takes it.
    out.postFrame(frame, mayDrop);
}

void ReplayDepthSession::State::workerLoop(std::uint64_t run) {
    const Clock::time_point started = Clock::now();
    double first = -1;
    for (;;) {
        const FramePointer frame = produce(run);
        if (!frame)
            return;
        if (first < 0)
            first = frame->timestamp;
        // Each frame is timed from the start of the run, not from the frame before, so delays do
        // not add up: with a first timestamp of 1000.0, a frame of 1000.4 is due 0.4 s after the
        // start. A frame that is already late goes out at once.
        const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(frame->timestamp - first));
        {
            std::unique_lock lock(mutex);
            // True only when the worker is asked to stop; when the due time is reached the wait
            // gives false and the frame is delivered.
            if (wake.wait_until(lock, due, [&] { return stopWorker; }))
                return;
        }
        deliver(frame, run, true);
    }
}

void ReplayDepthSession::State::stopWorkerThread() {
    {
        std::lock_guard lock(mutex);
        stopWorker = true;
    }
    wake.notify_all();
    // The mutex must be free during the join, since the worker needs it to notice the stop.
    if (worker.joinable())
        worker.join();
    std::lock_guard lock(mutex);
    // Cleared only after the join; left set, it would end the next run's worker at its first wait.
    stopWorker = false;
}

ReplayDepthSession::ReplayDepthSession(std::unique_ptr<ReplaySource> source, ReplayOptions options)
    : state_(std::make_unique<State>(std::move(source), options)) {}

ReplayDepthSession::~ReplayDepthSession() {
    // Closed first, so that calls still queued in the executor do not run, nor a frame the worker
    // finishes before it is joined.
    state_->out.close();
    state_->halt();
}

std::string ReplayDepthSession::captureName() const {
    return state_->name;
}

DeviceSupport ReplayDepthSession::support() const {
    return {true, true, false};
}

CameraAuthorization ReplayDepthSession::authorization() const {
    return CameraAuthorization::authorized;
}

void ReplayDepthSession::requestAccess(std::function<void(bool granted)> answer) {
    if (answer)
        state_->post([answer = std::move(answer)] { answer(true); });
}

std::vector<VideoFormat> ReplayDepthSession::supportedVideoFormats() const {
    return {state_->format};
}

VideoFormat ReplayDepthSession::highResolutionFormat() const {
    return state_->format;
}

void ReplayDepthSession::setCallbacks(DepthSessionCallbacks callbacks, Executor executor) {
    state_->out.set(std::move(callbacks), std::move(executor));
}

void ReplayDepthSession::run(const DepthConfiguration& configuration) {
    State& s = *state_;
    s.halt();
    // Checked after the halt, so a refused format also leaves an earlier run stopped.
    if (configuration.videoFormat && *configuration.videoFormat != s.format) {
        s.postFailure("The replayed capture does not offer the video format " +
                      formatText(*configuration.videoFormat) + "; it was recorded at " +
                      formatText(s.format) + ".");
        return;
    }
    // Running again starts the capture and its surface over, as tracking
    // restarts on a device.
    {
        std::lock_guard producing(s.production);
        try {
            s.source->rewind();
        } catch (const std::exception& e) {
            s.postFailure(std::string("The replayed capture cannot start: ") + e.what());
            return;
        }
        s.nextIndex = 0;
        s.loopOffset = 0;
        s.lastAnchorTime = -1e300;
        // Clears the ids too, so anchors of the new run never share one with the old run's.
        s.fusion.reset();
    }
    std::uint64_t run = 0;
    {
        std::lock_guard lock(s.mutex);
        run = ++s.generation;
        s.everRun = true;
        s.running = true;
        s.configuration = configuration;
        s.current = nullptr;
        s.anchors.clear();
        // Later runs continue the clock, so that timestamps never go back.
        s.runStart = s.lastTimestamp >= 0
                         ? s.lastTimestamp + 1.0 / std::max(1, s.format.framesPerSecond)
                         : clockStart;
        if (s.options.steppedTime)
            return;
        // Started with the mutex held: the worker's first produce() waits for it and so sees the
        // complete state of the run.
        s.worker = std::thread([&s, run] { s.workerLoop(run); });
    }
}

void ReplayDepthSession::pause() {
    state_->halt();
}

void ReplayDepthSession::removeAnchor(const Uuid& id) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        std::erase_if(s.anchors, [&](const auto& anchor) { return anchor->id == id; });
    }
    // Taken only after the other mutex is released. produce() takes that one while holding
    // `production`, so nesting them the other way round here could deadlock.
    std::lock_guard producing(s.production);
    s.fusion.forget(id);
}

FramePointer ReplayDepthSession::currentFrame() const {
    std::lock_guard lock(state_->mutex);
    return state_->current;
}

void ReplayDepthSession::captureHighResolutionFrame(
    std::function<void(FramePointer frame, std::string error)> answer) {
    // The capture has one picture size: the current frame is the largest.
    FramePointer frame;
    bool running = false;
    {
        std::lock_guard lock(state_->mutex);
        frame = state_->current;
        running = state_->running;
    }
    // A paused session still has its last frame, so `running` is asked first, and the frame is
    // left out of the answer whenever there is an error.
    std::string error;
    if (!running)
        error = "The camera is not running.";
    else if (!frame)
        error = "The replayed capture has not shown a frame yet.";
    state_->post([answer = std::move(answer), frame = error.empty() ? frame : nullptr, error] {
        answer(frame, error);
    });
}

void ReplayDepthSession::getPositioningMap(
    std::function<void(std::optional<Bytes> map, std::string error)> answer) {
    state_->post([answer = std::move(answer)] {
        answer(std::nullopt, "A replayed capture has no positioning map.");
    });
}

MappingStatus ReplayDepthSession::mappingStatus() const {
    std::lock_guard lock(state_->mutex);
    // Asks whether it ever ran, not whether it runs, so a paused session still tells how far its
    // surface had come.
    if (!state_->everRun)
        return MappingStatus::notAvailable;
    return state_->anchors.empty() ? MappingStatus::extending : MappingStatus::mapped;
}

FramePointer ReplayDepthSession::step() {
    std::uint64_t run = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running || !state_->options.steppedTime)
            return nullptr;
        run = state_->generation;
    }
    FramePointer frame = state_->produce(run);
    // Never dropped, so in stepped time every frame is posted, however slow the executor is.
    if (frame)
        state_->deliver(frame, run, false);
    return frame;
}

} // namespace platform::depth
