#pragma once

#include "platform/depth_session/DepthSession.h"
#include "platform/dispatch/SerialQueue.h"
#include "SorvaneKit/Capture/ClipRecorder.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane {

// What the capture screen shows. Changed only on the interface thread.
struct CaptureState {
    bool supported = false;  // the device delivers scene depth
    bool depthReady = false; // the latest frame carried scene depth
    bool recording = false;
    bool saving = false;
    std::int64_t frameCount = 0; // accepted frames of the running recording
    double seconds = 0;          // presentation time of the last accepted frame
    std::int64_t dropped = 0;    // frames skipped because the video input was busy
    std::string status = "Preparing rear camera…";
    std::optional<std::string> error; // last failure, or why a recording stopped early
    std::optional<Clip> savedClip;
    bool operator==(const CaptureState&) const = default;
};

// The motion tool's capture: owns the depth camera session, decides when
// depth is ready, starts and stops recordings through a ClipRecorder on the
// capture queue ("Sorvane.capture", which is also the session's callback
// queue), and publishes CaptureState on the interface thread. Plain C++, so
// that the screen's model and the command line record through the same
// code.
class CaptureSession {
public:
    struct Environment {
        // The camera; none: the device has no depth camera.
        std::unique_ptr<platform::depth::DepthSession> camera;
        // Queues a task on the interface thread. Called from the capture
        // queue and from the recorder's own thread as well.
        platform::depth::Executor interfaceThread;
        ClipStorage storage;
        RecorderSettings recorder;
        // Called on the interface thread: true while recording (keep the
        // screen awake), false after.
        std::function<void(bool)> keepAwake;
        // Called on the interface thread around finishing a recording
        // ("Finish depth recording"): true when it begins, false when done.
        std::function<void(bool)> backgroundWork;
    };

    // `published` is called on the interface thread after every change of
    // state().
    CaptureSession(Environment environment, std::function<void(const CaptureState&)> published);
    ~CaptureSession(); // stops a running recording's writers and the camera

    // Interface thread.
    const CaptureState& state() const;
    void startSession();
    void pauseSession();
    void beginRecording();
    void stopRecording();

    // The camera (none without one) and the capture queue, for the preview
    // and for drivers that step time.
    platform::depth::DepthSession* camera() const;
    platform::SerialQueue& queue();
    // The latest frame the session delivered; any thread.
    platform::depth::FramePointer latestFrame() const;

    // For drivers that step time (the command line, tests), where nothing
    // may be dropped by chance: returns once every frame handed to the
    // capture queue so far has been handled and the recording's video
    // encoder has room for the next one. Any thread but the capture queue.
    void waitUntilIdle();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sorvane
