// orvex-movie's recording with a camera: the simulated depth camera in
// stepped time, through the same capture code as the program's screen.
#include "platform/depth_session/CameraChoice.h"
#include "platform/depth_session/SteppedCamera.h"
#include "platform/depth_session/VideoFormat.h"
#include "platform/dispatch/SerialQueue.h"
#include "SorvaneKit/Capture/CaptureSession.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/Replay/CameraOpening.h"
#include "tools/orvex/Cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvex::cli {

namespace {

constexpr double defaultSeconds = 3;
constexpr double maximumSeconds = 3600;
// Frames the camera may take to deliver depth before recording can begin.
constexpr int maximumWarmUpSeconds = 10;

double secondsOption(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0 || value > maximumSeconds)
        throw UsageError("--seconds takes a number of seconds above 0 and at most 3600, not “" +
                         text + "”.");
    return value;
}

// The rate the capture session records at: the recording format's, else
// the camera's default format's.
int recordingRate(const platform::depth::DepthSession& camera) {
    const std::vector<platform::depth::VideoFormat> formats = camera.supportedVideoFormats();
    if (const auto chosen = platform::depth::recordingFormat(formats))
        return chosen->framesPerSecond;
    return formats.empty() ? 30 : formats.front().framesPerSecond;
}

// The capture session with its interface thread, stepping the simulated
// camera one frame at a time and waiting for each to be handled, so that a
// run records every frame and is repeatable.
class SteppedCapture {
public:
    SteppedCapture(std::unique_ptr<platform::depth::DepthSession> camera, std::string device) {
        camera_ = dynamic_cast<platform::depth::SteppedCamera*>(camera.get());
        if (camera_ == nullptr)
            throw std::runtime_error(
                "Recording from the command line needs a camera in stepped time.");
        rate_ = recordingRate(*camera);
        sorvane::CaptureSession::Environment environment{
            std::move(camera),
            interface_.executor(),
            sorvane::ClipStorage(),
            sorvane::RecorderSettings{std::move(device), {}},
            {},
            {}};
        interface_.sync([&] {
            session_ = std::make_unique<sorvane::CaptureSession>(
                std::move(environment), [this](const sorvane::CaptureState& state) {
                    std::lock_guard lock(mutex_);
                    published_ = state;
                    changed_.notify_all();
                });
        });
    }
    ~SteppedCapture() {
        interface_.sync([&] { session_.reset(); });
    }
    SteppedCapture(const SteppedCapture&) = delete;
    SteppedCapture& operator=(const SteppedCapture&) = delete;

    int rate() const { return rate_; }

    template <typename F> void onInterface(F f) {
        interface_.sync([&] { f(*session_); });
    }
    sorvane::CaptureState state() {
        sorvane::CaptureState copy;
        interface_.sync([&] { copy = session_->state(); });
        return copy;
    }

    // One frame, handled and shown; false when the camera is not running.
    bool step() {
        if (!camera_->step())
            return false;
        session_->waitUntilIdle();
        interface_.drain();
        return true;
    }

    // Waits until a stopped recording is saved (or has failed).
    sorvane::CaptureState saved() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !published_.recording && !published_.saving; });
        lock.unlock();
        session_->queue().drain();
        interface_.drain();
        return state();
    }

private:
    platform::SerialQueue interface_{"interface"};
    platform::depth::SteppedCamera* camera_ = nullptr;
    int rate_ = 30;
    std::unique_ptr<sorvane::CaptureSession> session_;
    std::mutex mutex_;
    std::condition_variable changed_;
    sorvane::CaptureState published_;
};

int record(Arguments& args) {
    const std::optional<std::string> cameraText = args.option("--camera");
    const std::optional<std::string> secondsText = args.option("--seconds");
    args.expectEnd();
    platform::depth::CameraChoice choice;
    if (cameraText) {
        try {
            choice = platform::depth::CameraChoice::parse(*cameraText);
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        }
    }
    const double seconds = secondsText ? secondsOption(*secondsText) : defaultSeconds;
    if (choice.scene)
        requireRegularFile(choice.scene->string());

    SteppedCapture capture(sorvane::openCamera(choice, "motion", true),
                           choice.isReplay() ? "Replayed capture" : "Simulated depth camera");
    capture.onInterface([](sorvane::CaptureSession& s) { s.startSession(); });
    for (int i = 0; !capture.state().depthReady; ++i) {
        // Not running: the status says why (no depth camera, no access).
        if (!capture.step())
            throw sorvane::SorvaneError(capture.state().status);
        if (i >= maximumWarmUpSeconds * capture.rate())
            throw sorvane::SorvaneError("The camera delivered no depth within " +
                                        std::to_string(maximumWarmUpSeconds) + " seconds.");
    }
    capture.onInterface([](sorvane::CaptureSession& s) { s.beginRecording(); });
    const long long frames = std::max(1LL, std::llround(seconds * capture.rate()));
    for (long long i = 0; i < frames && capture.state().recording; ++i)
        capture.step();
    capture.onInterface([](sorvane::CaptureSession& s) { s.stopRecording(); });

    const sorvane::CaptureState done = capture.saved();
    if (!done.savedClip)
        throw sorvane::SorvaneError(done.error.value_or("The recording was not saved."));
    std::cout << done.savedClip->id().text() << '\n';
    // Saved, but stopped before the time asked for.
    if (done.error)
        std::cerr << *done.error << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& motionRecordCommands() {
    static const std::vector<Command> commands{
        {"motion", "record", record},
    };
    return commands;
}

} // namespace orvex::cli
