/*
 * Opens the camera a scan films with and runs it in real or stepped time. openCamera() settles the
 * camera, its description and its kind of time, so it has to come before makeClock(), which reads
 * that time. stepCamera() in turn needs the stepped clock that makeClock() leaves behind. A
 * stepped frame is filmed, handed to the scan, followed by the timers due and then by a wait for
 * background work, before the next one is filmed.
 */
#include "VantrelKit/ScanView/qt/ScanCameraFeed.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/depth_session/SteppedCamera.h"
#include "SorvaneKit/Replay/CameraOpening.h"
#include "VantrelKit/ScanView/qt/AwayFromInterface.h"

#include <exception>
#include <utility>

namespace vantrel {

// Only the pointer `scene` is kept, so its text has to outlive the feed, as a string literal does.
ScanCameraFeed::ScanCameraFeed(const char* scene, QObject* parent)
    : sorvane::CameraFeed(parent), scene_(scene) {}

ScanCameraFeed::ScanCameraFeed(const char* scene, QString description, bool steppedTime,
                               QObject* parent)
    : sorvane::CameraFeed(parent), scene_(scene), steppedTime_(steppedTime),
      cameraDescription_(std::move(description)) {}

void ScanCameraFeed::setCameraText(const QString& text) {
    if (cameraText_ == text)
        return;
    cameraText_ = text;
    emit cameraChanged();
}

void ScanCameraFeed::setSteppedTime(bool stepped) {
    if (steppedTime_ == stepped)
        return;
    steppedTime_ = stepped;
    emit cameraChanged();
}

ScanCameraFeed::Camera ScanCameraFeed::sceneCamera(const platform::depth::CameraChoice& choice,
                                                   const char* scene, bool steppedTime) {
    Camera camera;
    camera.steppedTime = steppedTime;
    // Nothing is opened yet. The choice is copied into the function, which may therefore run after
    // this call has returned.
    camera.open = [choice, scene, steppedTime] {
        return sorvane::openCamera(choice, scene, steppedTime);
    };
    camera.description = QString::fromStdString(sorvane::cameraDescription(choice, scene));
    return camera;
}

QString ScanCameraFeed::builtInSceneDescription(const char* scene) {
    return QString::fromStdString(sorvane::cameraDescription({}, scene));
}

std::unique_ptr<platform::depth::DepthSession>
ScanCameraFeed::openCamera(const std::optional<Camera>& programCamera, QString& failure) {
    std::unique_ptr<platform::depth::DepthSession> session;
    try {
        // The declaration's text wins over the program's camera. It is parsed inside the try
        // block, so text that cannot be read ends up in `failure` too. With neither camera the
        // result is null and `failure` stays as it was.
        if (!cameraText_.isEmpty()) {
            const Camera chosen =
                sceneCamera(platform::depth::CameraChoice::parse(cameraText_.toStdString()), scene_,
                            steppedTime_);
            session = chosen.open();
            cameraDescription_ = describe(session.get(), chosen.description);
        } else if (programCamera) {
            session = programCamera->open();
            cameraDescription_ = describe(session.get(), programCamera->description);
            // The program camera brings its own kind of time, replacing the declared one, which
            // counts only together with a declared camera.
            steppedTime_ = programCamera->steppedTime;
        }
    } catch (const std::exception& error) {
        // The screen still opens and says what went wrong; nothing scans.
        const std::string text = error.what();
        failure = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // Also drops a session that did open before a later step threw, so a failure comes with a
        // null result.
        session.reset();
    }
    return session;
}

ScanClock ScanCameraFeed::makeClock(const platform::depth::Executor& interfaceThread) {
    if (!steppedTime_)
        return ScanClock::realTime(interfaceThread);
    // Frame time, so that the scan's timeouts are as repeatable as its
    // pictures.
    steppedClock_ = std::make_unique<SteppedScanClock>();
    return steppedClock_->clock();
}

platform::depth::sim::SimulatedDepthSession* ScanCameraFeed::simulatedCamera() const {
    // Null both without a camera and with one of another type.
    return dynamic_cast<platform::depth::sim::SimulatedDepthSession*>(scanCamera());
}

void ScanCameraFeed::settle() {
    awayFromInterface([this] { waitForScan(); });
}

int ScanCameraFeed::stepCamera(int frames) {
    auto* camera = dynamic_cast<platform::depth::SteppedCamera*>(scanCamera());
    if (!camera || !steppedClock_ || frames <= 0)
        return 0;
    int filmed = 0;
    for (; filmed < frames; ++filmed) {
        platform::depth::FramePointer frame;
        // The scan's waits need this thread to keep taking its tasks.
        awayFromInterface([&] {
            frame = camera->step();
            if (frame)
                takeSteppedFrame();
        });
        // A camera with no further frame ends the run early, and the frames handled so far are
        // returned.
        if (!frame)
            break;
        // The timers due by the frame's time, and what they set going.
        if (lastStepTime_ >= 0 && frame->timestamp > lastStepTime_)
            steppedClock_->advance(frame->timestamp - lastStepTime_);
        // The first frame only sets the reference, -1 meaning none yet. With frames at 0.0 and
        // 0.5, the second advances the clock by 0.5.
        lastStepTime_ = frame->timestamp;
        // Work started by the timers has to come back before the next frame is filmed.
        settle();
    }
    return filmed;
}

} // namespace vantrel
