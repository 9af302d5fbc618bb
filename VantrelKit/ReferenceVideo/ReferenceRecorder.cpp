/*
 * Turns the depth session's current frame into movie frames with one matching record each. The
 * timer and step() both lead to frameStep(), which filters out stale frames, opens the writer on
 * the first usable image, checks the limits, appends the picture and then stores its record.
 * failure_ and ended_ close that path for good, and finishOnQueue() hands over the records or
 * throws. The private methods use shared state without a lock, so they must run on queue_.
 */
#include "VantrelKit/ReferenceVideo/ReferenceRecorder.h"

#include "platform/files/Files.h"
#include "VantrelKit/Models/HouseError.h"

#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace vantrel {

namespace {

const std::string storageFull =
    "Reference video stopped because storage was nearly full. The house scan can still be saved.";
const std::string limitReached =
    "Reference video reached its 30-minute limit. The house scan can still be saved.";

// Keeps only the kind: a limited state with the reason "excessiveMotion" becomes plain "limited".
std::string trackingText(const platform::depth::TrackingState& state) {
    switch (state.kind) {
    case platform::depth::TrackingState::Kind::normal:
        return "normal";
    case platform::depth::TrackingState::Kind::limited:
        return "limited";
    case platform::depth::TrackingState::Kind::notAvailable:
        break;
    }
    return "unavailable";
}

std::string messageOr(const std::string& message, const std::string& fallback) {
    return message.empty() ? fallback : message;
}

} // namespace

ReferenceRecorder::ReferenceRecorder(const platform::depth::DepthSession& session,
                                     std::filesystem::path url, FreeSpace freeSpace)
    : session_(session), url_(std::move(url)),
      freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpace(platform::files::freeSpace)) {}

ReferenceRecorder::~ReferenceRecorder() {
    discard();
}

void ReferenceRecorder::start() {
    queue_.sync([this] {
        if (ended_ || failure_ || timer_)
            return;
        // The integer division gives a period of 66,666,666 ns. Ticks run on the queue's own
        // executor, so they never overlap step(), finish() or discard().
        timer_ = std::make_unique<platform::RepeatingTimer>(
            std::chrono::nanoseconds(1'000'000'000 / framesPerSecond), queue_.executor(),
            [this] { frameStep(true); });
    });
}

void ReferenceRecorder::step() {
    queue_.sync([this] { frameStep(false); });
}

ReferenceRecorder::Result ReferenceRecorder::finish() {
    Result result;
    // sync waits for the task, which is why it may write to the local result by reference.
    queue_.sync([this, &result] { result = finishOnQueue(); });
    return result;
}

void ReferenceRecorder::discard() {
    queue_.sync([this] {
        stopSampling();
        if (writer_)
            writer_->cancel();
        ended_ = true;
    });
}

void ReferenceRecorder::stopSampling() {
    if (timer_)
        timer_->cancel();
    timer_.reset();
}

void ReferenceRecorder::frameStep(bool live) {
    if (ended_ || failure_)
        return;
    const platform::depth::FramePointer frame = session_.currentFrame();
    // lastTimestamp_ starts at -1, so a first frame at time 0 passes. It moves on only after a
    // successful append, so a frame dropped while the encoder was busy can still be taken by a
    // later tick.
    if (!frame || !frame->capturedImage || !(frame->timestamp > lastTimestamp_))
        return;
    const auto fail = [this](std::string message) {
        failure_ = std::move(message);
        stopSampling();
    };
    // The writer is opened here because the movie's size comes from the first image. configure()
    // has already set failure_ when it returns false, so only the timer is left to stop.
    if (!writer_ && !configure(*frame->capturedImage))
        return stopSampling();
    // Checked before readiness, so that a failed writer is reported and not mistaken for a busy
    // one.
    if (writer_->status() == platform::video::MovieWriter::Status::failed)
        return fail(messageOr(writer_->errorMessage(), "The reference video failed."));
    if (live && !writer_->isReadyForMoreData())
        return; // dropped: the next tick takes a newer frame
    // Measured in frame time, not wall time. lastSpaceCheck_ starts at 0, so a first frame at 10.0
    // s is checked at once and the next check comes with the first frame after 12.0 s.
    if (frame->timestamp - lastSpaceCheck_ > spaceCheckInterval) {
        lastSpaceCheck_ = frame->timestamp;
        try {
            if (freeSpace_(url_.parent_path()) < minimumFreeSpace)
                return fail(storageFull);
        } catch (const std::exception& error) {
            return fail(error.what());
        }
    }
    if (!firstTimestamp_)
        firstTimestamp_ = frame->timestamp;
    // Ticks count from the first frame that gets this far: with a first frame at 10.0 s, one at
    // 10.05 s gives 3000. Records must strictly increase, so a newer timestamp that rounds to the
    // last record's tick is skipped.
    const std::int64_t frameTicks = ticks(frame->timestamp - *firstTimestamp_);
    if (frames_.empty() ? frameTicks < 0 : frameTicks <= frames_.back().ticks)
        return;
    // 108,000,000 ticks at 60,000 per second are 1800 s. A frame at exactly that time is refused
    // and ends the recording.
    if (frameTicks >= lengthLimitTicks)
        return fail(limitReached);
    try {
        writer_->append(*frame->capturedImage, frameTicks);
    } catch (const std::exception& error) {
        return fail(messageOr(error.what(), "The video encoder rejected a frame."));
    }
    // Recorded only after append() returned, so a rejected frame leaves no record without a
    // picture.
    frames_.push_back(record(*frame, frameTicks));
    lastTimestamp_ = frame->timestamp;
}

bool ReferenceRecorder::configure(const platform::Image& image) {
    platform::video::MovieSettings settings;
    settings.width = image.width;
    settings.height = image.height;
    settings.averageBitRate = averageBitRate;
    settings.maximumKeyFrameInterval = maximumKeyFrameInterval;
    settings.expectedFrameRate = framesPerSecond;
    settings.liveSource = true;
    try {
        writer_ = std::make_unique<platform::video::MovieWriter>(url_, settings);
        return true;
    } catch (const std::exception& error) {
        failure_ = messageOr(error.what(), "Could not start reference video.");
        return false;
    }
}

ReferenceRecorder::Result ReferenceRecorder::finishOnQueue() {
    stopSampling();
    if (ended_)
        throw HouseError("The reference video has already ended.");
    // Set before finalizing, so a finish that throws still counts as the end and a second call
    // gets the "already ended" error.
    ended_ = true;
    using Status = platform::video::MovieWriter::Status;
    // An earlier failure such as the storage limit does not block this branch; it is returned as
    // the notice as long as the writer is still writing.
    if (writer_ && !frames_.empty()) {
        if (writer_->status() != Status::writing)
            throw HouseError(
                messageOr(writer_->errorMessage(),
                          failure_.value_or("Reference video stopped before it could be saved.")));
        try {
            // The end time gives the last frame a full period of 4000 ticks: a last record at 7500
            // ends the movie at 11500.
            writer_->finish(frames_.back().ticks + framePeriodTicks);
        } catch (const std::exception& error) {
            throw HouseError(messageOr(error.what(), "Reference video could not be finalized."));
        }
        return {std::move(frames_), failure_};
    }
    // Reached with a writer but no records when, for example, the space check fails on the very
    // first frame.
    if (writer_)
        writer_->cancel();
    throw HouseError(failure_.value_or("No reference video frames were captured."));
}

VideoFrame ReferenceRecorder::record(const platform::depth::DepthFrame& frame, std::int64_t ticks) {
    // The view matrix maps world to camera, so its inverse is the camera's pose; its translation
    // lands in elements 12 to 14.
    const platform::depth::Mat4 camera = platform::depth::rigidInverse(frame.viewMatrix);
    Matrix4 values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = camera.m[i];
    VideoFrame out;
    out.ticks = ticks;
    out.camera = Pose(values);
    out.width = frame.capturedImage->width;
    out.height = frame.capturedImage->height;
    out.fx = frame.intrinsics.fx;
    out.fy = frame.intrinsics.fy;
    out.cx = frame.intrinsics.cx;
    out.cy = frame.intrinsics.cy;
    out.tracking = trackingText(frame.tracking);
    return out;
}

std::int64_t ReferenceRecorder::ticks(double seconds) {
    // std::llround rounds halves away from zero.
    return std::llround(seconds * static_cast<double>(ticksPerSecond));
}

} // namespace vantrel
