#include "SorvaneKit/Capture/qt/CaptureModel.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/depth_session/SteppedCamera.h"
#include "SorvaneKit/Capture/CaptureSession.h"
#include "SorvaneKit/Capture/qt/InterfaceExecutor.h"
#include "SorvaneKit/Replay/CameraOpening.h"

#include <exception>
#include <filesystem>
#include <QPointer>
#include <stdexcept>
#include <utility>

namespace sorvane {

namespace {

// The built-in scene a simulated camera films for the motion tool.
constexpr const char* motionScene = "motion";

std::optional<CaptureModel::Camera>& defaultCamera() {
    static std::optional<CaptureModel::Camera> camera;
    return camera;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CaptureModel::CaptureModel(QObject* parent) : CaptureModel(deviceSupportsDepth(), parent) {
    if (defaultCamera())
        open(*defaultCamera());
}

CaptureModel::CaptureModel(bool supported, QObject* parent)
    : CameraFeed(parent), supported_(supported), status_(QStringLiteral("Preparing rear camera…")) {
}

CaptureModel::CaptureModel(std::unique_ptr<platform::depth::DepthSession> camera,
                           QString description, QObject* parent)
    : CaptureModel(false, parent) {
    cameraDescription_ = std::move(description);
    attach(std::move(camera));
}

CaptureModel::~CaptureModel() {
    // The session stops its camera and queue here, before the model's
    // signals and the interface executor's target go away.
    session_.reset();
}

void CaptureModel::setDefaultCamera(std::optional<Camera> camera) {
    defaultCamera() = std::move(camera);
}

CaptureModel::Camera CaptureModel::camera(const platform::depth::CameraChoice& choice,
                                          bool steppedTime) {
    Camera camera;
    camera.open = [choice, steppedTime] {
        return openCamera(choice, motionScene, steppedTime);
    };
    camera.description = fromUtf8(sorvane::cameraDescription(choice, motionScene));
    return camera;
}

bool CaptureModel::deviceSupportsDepth() {
    // This desktop build drives no depth camera hardware; cameras come from
    // the program's choice (the simulated one).
    return false;
}

void CaptureModel::setCameraText(const QString& text) {
    if (cameraText_ == text)
        return;
    cameraText_ = text;
    emit cameraChanged();
}

void CaptureModel::setSteppedTime(bool stepped) {
    if (steppedTime_ == stepped)
        return;
    steppedTime_ = stepped;
    emit cameraChanged();
}

void CaptureModel::classBegin() {}

void CaptureModel::componentComplete() {
    if (cameraText_.isEmpty())
        return;
    // The declaration names its own camera in place of the program's.
    session_.reset();
    supported_ = false;
    cameraDescription_.clear();
    try {
        open(camera(platform::depth::CameraChoice::parse(cameraText_.toStdString()), steppedTime_));
    } catch (const std::exception& failure) {
        setError(fromUtf8(failure.what()));
    }
    emit cameraChanged();
}

void CaptureModel::open(const Camera& camera) {
    try {
        std::unique_ptr<platform::depth::DepthSession> session = camera.open();
        cameraDescription_ = describe(session.get(), camera.description);
        attach(std::move(session));
    } catch (const std::exception& failure) {
        // The screen still opens and says what went wrong; nothing records.
        setError(fromUtf8(failure.what()));
    }
}

void CaptureModel::attach(std::unique_ptr<platform::depth::DepthSession> camera) {
    if (!camera)
        return;
    supported_ = camera->support().sceneDepth;

    CaptureSession::Environment environment;
    environment.camera = std::move(camera);
    environment.interfaceThread = interfaceExecutor(this);
    // A desktop has no portable way to hold off the screen saver, so a
    // recording leaves it as it is; the counters keep moving on screen.
    environment.keepAwake = [](bool) {
    };
    // Finishing a recording goes on even when the last window closes: the
    // program stays until the video and depth are saved.
    environment.backgroundWork = [model = QPointer<CaptureModel>(this)](bool working) {
        if (model)
            model->setFinishing(working);
    };
    session_ = std::make_unique<CaptureSession>(
        std::move(environment), [this](const CaptureState& state) { apply(state); });
    apply(session_->state());
}

void CaptureModel::setFinishing(bool finishing) {
    if (finishing && !finishing_)
        finishing_ = std::make_unique<QEventLoopLocker>();
    else if (!finishing)
        finishing_.reset();
}

void CaptureModel::apply(const CaptureState& state) {
    const bool couldStart = canStart();
    const bool couldClose = canClose();

    if (depthReady_ != state.depthReady) {
        depthReady_ = state.depthReady;
        emit depthReadyChanged();
    }
    if (recording_ != state.recording) {
        recording_ = state.recording;
        emit recordingChanged();
    }
    if (saving_ != state.saving) {
        saving_ = state.saving;
        emit savingChanged();
    }
    const int frameCount = static_cast<int>(state.frameCount);
    const int dropped = static_cast<int>(state.dropped);
    if (frameCount_ != frameCount || seconds_ != state.seconds || dropped_ != dropped) {
        frameCount_ = frameCount;
        seconds_ = state.seconds;
        dropped_ = dropped;
        emit countersChanged();
    }
    setStatus(fromUtf8(state.status));
    if (sessionError_ != state.error) {
        sessionError_ = state.error;
        setError(state.error ? fromUtf8(*state.error) : QString());
    }
    const QString savedClipID =
        state.savedClip ? fromUtf8(state.savedClip->id().text()).toUpper() : QString();
    if (savedClipID_ != savedClipID) {
        savedClipID_ = savedClipID;
        emit savedClipIDChanged();
    }

    if (canStart() != couldStart)
        emit canStartChanged();
    if (canClose() != couldClose)
        emit canCloseChanged();
}

void CaptureModel::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

void CaptureModel::setStatus(const QString& status) {
    if (status_ == status)
        return;
    status_ = status;
    emit statusChanged();
}

QString CaptureModel::secondsText() const {
    return QString::number(seconds_, 'f', 1) + QStringLiteral(" s");
}

QString CaptureModel::countersText() const {
    return QString::number(frameCount_) + QStringLiteral(" saved frames · ") +
           QString::number(dropped_) + QStringLiteral(" encoder drops");
}

bool CaptureModel::canStart() const {
    if (saving_)
        return false;
    return recording_ || depthReady_;
}

void CaptureModel::startSession() {
    if (session_) {
        session_->startSession();
        return;
    }
    if (!supported_) {
        setStatus(QStringLiteral("Recording requires a rear LiDAR scanner."));
        return;
    }
    // A supported device needs a depth session, which this build does not
    // have; say so rather than pretend the camera is starting.
    setStatus(QStringLiteral("No depth camera session is available in this version."));
}

void CaptureModel::pauseSession() {
    if (session_)
        session_->pauseSession();
}

void CaptureModel::beginRecording() {
    if (session_)
        session_->beginRecording();
}

void CaptureModel::stopRecording() {
    if (session_)
        session_->stopRecording();
}

platform::depth::FramePointer CaptureModel::latestFrame() const {
    return session_ ? session_->latestFrame() : nullptr;
}

platform::depth::sim::SimulatedDepthSession* CaptureModel::simulatedCamera() const {
    return session_ ? dynamic_cast<platform::depth::sim::SimulatedDepthSession*>(session_->camera())
                    : nullptr;
}

platform::depth::DepthSession* CaptureModel::depthCamera() const {
    return session_ ? session_->camera() : nullptr;
}

int CaptureModel::stepCamera(int frames) {
    auto* camera =
        session_ ? dynamic_cast<platform::depth::SteppedCamera*>(session_->camera()) : nullptr;
    if (!camera || frames <= 0)
        return 0;
    int filmed = 0;
    // One frame at a time, each handled completely before the next, so
    // that a stepped run never drops a frame by chance.
    for (; filmed < frames && camera->step(); ++filmed)
        session_->waitUntilIdle();
    return filmed;
}

} // namespace sorvane
