#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "platform/depth_session/DepthSession.h"
#include "platform/dispatch/RepeatingTimer.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/video_file/MovieWriter.h"
#include "VantrelKit/Models/VideoFrame.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Records a house scan's silent reference video: samples the depth-camera
// session's current frame 15 times a second, writes its camera image as
// H.264 into a QuickTime movie (landscape, as the sensor delivers it) and
// keeps one VideoFrame record per written frame, so that any frame of the
// movie can later cast rays into the house.
//
// Every piece of state lives on the recorder's serial queue
// ("Vantrel.video"): the sampling timer's ticks, start, step, finish and
// discard all run there. A failure (full disk, 30-minute limit, encoder)
// stops sampling; the frames written before it stay valid and finish() still
// delivers them, with the failure as its notice.
class ReferenceRecorder {
public:
    static constexpr std::int64_t ticksPerSecond = 60'000;
    static constexpr int framesPerSecond = 15;
    static constexpr std::int64_t framePeriodTicks = ticksPerSecond / framesPerSecond;
    static constexpr std::int64_t lengthLimitTicks = 108'000'000; // 30 minutes
    static constexpr double spaceCheckInterval = 2.0;             // seconds of frame time
    static constexpr std::uint64_t minimumFreeSpace = 200'000'000;
    static constexpr std::int64_t averageBitRate = 4'000'000;
    static constexpr int maximumKeyFrameInterval = 15;

    // Bytes free on the volume holding a path; throws with the platform's
    // description when it cannot be read.
    using FreeSpace = std::function<std::uint64_t(const std::filesystem::path&)>;

    struct Result {
        std::vector<VideoFrame> frames;
        std::optional<std::string> notice; // why recording stopped early
    };

    // `session` must outlive the recorder; only its current frame is read.
    ReferenceRecorder(const platform::depth::DepthSession& session, std::filesystem::path url,
                      FreeSpace freeSpace = {});
    // Discards a recording that was neither finished nor discarded.
    ~ReferenceRecorder();
    ReferenceRecorder(const ReferenceRecorder&) = delete;
    ReferenceRecorder& operator=(const ReferenceRecorder&) = delete;

    const std::filesystem::path& url() const { return url_; }

    // Starts sampling: one step at once, then one every 1/15 s.
    void start();
    // One sampling step on the queue, waited for: what each timer tick does,
    // except that it waits for the encoder instead of dropping the frame. For
    // stepped time, where the caller advances the camera itself and every
    // sampled frame must reach the movie.
    void step();
    // Stops sampling and finishes the movie. Throws HouseError with the
    // reason when no usable movie came of the recording (nothing is left at
    // `url` then).
    Result finish();
    // Stops sampling and abandons the movie.
    void discard();

    // The record of a written frame: ticks, the camera-to-world pose of the
    // landscape picture, its size, intrinsics and tracking word.
    static VideoFrame record(const platform::depth::DepthFrame& frame, std::int64_t ticks);
    // Frame time (seconds after the first frame) in ticks, rounded to the
    // nearest, halves away from zero.
    static std::int64_t ticks(double seconds);

private:
    // `live`: a timer tick, which drops the frame while the encoder is busy.
    void frameStep(bool live);
    bool configure(const platform::Image& image);
    void stopSampling();
    Result finishOnQueue();

    const platform::depth::DepthSession& session_;
    std::filesystem::path url_;
    FreeSpace freeSpace_;

    // Queue-owned state.
    std::unique_ptr<platform::RepeatingTimer> timer_;
    std::unique_ptr<platform::video::MovieWriter> writer_;
    std::optional<double> firstTimestamp_;
    double lastTimestamp_ = -1;
    std::vector<VideoFrame> frames_;
    std::optional<std::string> failure_;
    double lastSpaceCheck_ = 0;
    bool ended_ = false; // finished or discarded

    // Last, so that it is destroyed first: its remaining tasks still see
    // the state above.
    platform::SerialQueue queue_{"Vantrel.video"};
};

} // namespace vantrel
