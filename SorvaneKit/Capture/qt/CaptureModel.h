#pragma once

#include "platform/depth_session/CameraChoice.h"
#include "platform/depth_session/DepthFrame.h"
#include "platform/depth_session/DepthSession.h"
#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include <functional>
#include <memory>
#include <optional>
#include <QEventLoopLocker>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace platform::depth::sim {
class SimulatedDepthSession;
}

namespace sorvane {

class CaptureSession;
struct CaptureState;

// What the capture screen shows about the rear depth camera and a running
// recording, and the screen's four operations: the screen's face of a
// CaptureSession. Without a depth camera the model says so in `status` and
// never records: there is no session to start and `depthReady` stays false,
// so `beginRecording()` has nothing to act on.
//
// A model made in QML takes its camera when its declaration is complete:
// the one `camera` names, else the program's (setDefaultCamera).
class CaptureModel : public CameraFeed, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Which camera a model made in QML opens, as the command line names it
    // ("simulated", "simulated:SCENE.json"); empty: the program's camera.
    // Read once, when the declaration is complete.
    Q_PROPERTY(QString camera READ cameraText WRITE setCameraText NOTIFY cameraChanged)
    // With `camera`: frames only come from stepCamera(), so a run is exactly
    // repeatable.
    Q_PROPERTY(bool steppedTime READ steppedTime WRITE setSteppedTime NOTIFY cameraChanged)
    // These three are settled once the model has its camera.
    Q_PROPERTY(bool supported READ supported NOTIFY cameraChanged)
    // The camera is the simulated one: the pictures are of a synthetic scene.
    Q_PROPERTY(bool simulated READ simulated NOTIFY cameraChanged)
    // Which camera films, for the person ("Simulated camera · motion scene");
    // empty without a camera.
    Q_PROPERTY(QString cameraDescription READ cameraDescription NOTIFY cameraChanged)
    Q_PROPERTY(bool depthReady READ depthReady NOTIFY depthReadyChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY countersChanged)
    Q_PROPERTY(double seconds READ seconds NOTIFY countersChanged)
    Q_PROPERTY(int dropped READ dropped NOTIFY countersChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // Empty when there is nothing to show; the alert clears it.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // Upper-case UUID text of the recording just saved; empty when none.
    Q_PROPERTY(QString savedClipID READ savedClipID NOTIFY savedClipIDChanged)
    // Texts of the screen built from the values above.
    Q_PROPERTY(QString secondsText READ secondsText NOTIFY countersChanged)
    Q_PROPERTY(QString countersText READ countersText NOTIFY countersChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY canStartChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY canCloseChanged)

public:
    // A camera to capture with, opened when a model is made.
    struct Camera {
        // Throws with a message for the person when the camera cannot be
        // opened (a scene file that went away, say).
        std::function<std::unique_ptr<platform::depth::DepthSession>()> open;
        QString description;
    };

    // Uses the program's camera (setDefaultCamera); without one, asks the
    // platform whether a rear depth camera is there (never, on this desktop
    // build).
    explicit CaptureModel(QObject* parent = nullptr);
    // `supported` as given, without a camera session.
    CaptureModel(bool supported, QObject* parent);
    // Captures with `camera` (none: the device has none).
    CaptureModel(std::unique_ptr<platform::depth::DepthSession> camera, QString description,
                 QObject* parent = nullptr);
    ~CaptureModel() override;

    // The camera of the models QML creates, set by main() before the
    // screens load; none: the platform's own (none on this desktop build).
    static void setDefaultCamera(std::optional<Camera> camera);
    // The chosen camera: a simulated one films `choice`'s scene file or the
    // built-in "motion" scene, in real time unless `steppedTime`.
    static Camera camera(const platform::depth::CameraChoice& choice, bool steppedTime = false);

    // True when this machine has a depth camera the model can drive.
    static bool deviceSupportsDepth();

    QString cameraText() const { return cameraText_; }
    void setCameraText(const QString& text);
    bool steppedTime() const { return steppedTime_; }
    void setSteppedTime(bool stepped);
    bool supported() const override { return supported_; }
    bool simulated() const { return simulatedCamera() != nullptr; }
    QString cameraDescription() const { return cameraDescription_; }
    bool depthReady() const { return depthReady_; }
    bool recording() const { return recording_; }
    bool saving() const { return saving_; }
    int frameCount() const { return frameCount_; }
    double seconds() const { return seconds_; }
    int dropped() const { return dropped_; }
    QString status() const { return status_; }
    QString error() const { return error_; }
    void setError(const QString& error);
    QString savedClipID() const { return savedClipID_; }

    QString secondsText() const;
    QString countersText() const;
    // The main button: enabled while recording (to stop) unless saving, and
    // otherwise only once depth is ready.
    bool canStart() const;
    bool canClose() const { return !recording_ && !saving_; }

    Q_INVOKABLE void startSession();
    Q_INVOKABLE void pauseSession();
    Q_INVOKABLE void beginRecording();
    Q_INVOKABLE void stopRecording();

    // The newest camera frame (none before the first or without a camera);
    // any thread.
    platform::depth::FramePointer latestFrame() const override;
    // The simulated camera, for driving it; none with another camera.
    platform::depth::sim::SimulatedDepthSession* simulatedCamera() const override;
    platform::depth::DepthSession* depthCamera() const override;
    // A simulated camera in stepped time films `frames` more frames, each
    // handed to the capture like a live one and handled before the next;
    // returns how many it filmed (0 while the camera is not running or runs
    // in real time). Their effects reach the properties with the event loop.
    Q_INVOKABLE int stepCamera(int frames = 1);

    void classBegin() override;
    void componentComplete() override;

signals:
    void depthReadyChanged();
    void recordingChanged();
    void savingChanged();
    void countersChanged();
    void statusChanged();
    void errorChanged();
    void savedClipIDChanged();
    void canStartChanged();
    void canCloseChanged();

private:
    void setStatus(const QString& status);
    void open(const Camera& camera);
    void attach(std::unique_ptr<platform::depth::DepthSession> camera);
    void apply(const CaptureState& state);
    void setFinishing(bool finishing);

    bool supported_;
    QString cameraText_;
    bool steppedTime_ = false;
    QString cameraDescription_;
    // The session's own error as last published, so that an error the alert
    // cleared is not shown again by the next, unrelated change.
    std::optional<std::string> sessionError_;
    bool depthReady_ = false;
    bool recording_ = false;
    bool saving_ = false;
    int frameCount_ = 0;
    double seconds_ = 0;
    int dropped_ = 0;
    QString status_;
    QString error_;
    QString savedClipID_;
    std::unique_ptr<QEventLoopLocker> finishing_;
    std::unique_ptr<CaptureSession> session_;
};

} // namespace sorvane
