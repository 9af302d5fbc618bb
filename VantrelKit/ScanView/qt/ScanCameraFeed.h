#pragma once

#include "platform/depth_session/CameraChoice.h"
#include "platform/depth_session/DepthSession.h"
#include "SorvaneKit/Capture/qt/CameraFeed.h"
#include "VantrelKit/Capture/ScanModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

// What the house and object scan screens' models share about their camera:
// which one they film with (the declaration's, else the program's, else
// none), what the screen says about it, and stepped time, in which frames
// come only from stepCamera() and the scan's timers follow frame time.
//
// A model made in QML opens its camera when its declaration is complete;
// each kind of scan keeps a program camera of its own.
class ScanCameraFeed : public sorvane::CameraFeed, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS

    // As the command line names a camera ("simulated:SCENE.json"); empty:
    // the program's. With `steppedTime` frames come only from stepCamera().
    // Read once, when the declaration is complete.
    Q_PROPERTY(QString camera READ cameraText WRITE setCameraText NOTIFY cameraChanged)
    Q_PROPERTY(bool steppedTime READ steppedTime WRITE setSteppedTime NOTIFY cameraChanged)

    Q_PROPERTY(bool supported READ supported NOTIFY cameraChanged)
    Q_PROPERTY(bool simulated READ simulated NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraDescription READ cameraDescription NOTIFY cameraChanged)

public:
    // A camera to scan with, opened when a scan is set up.
    struct Camera {
        // Throws with a message for the person when it cannot be opened.
        std::function<std::unique_ptr<platform::depth::DepthSession>()> open;
        QString description;
        // Frames come only from stepCamera().
        bool steppedTime = false;
    };

    QString cameraText() const { return cameraText_; }
    void setCameraText(const QString& text);
    bool steppedTime() const { return steppedTime_; }
    void setSteppedTime(bool stepped);
    bool simulated() const { return simulatedCamera() != nullptr; }
    QString cameraDescription() const { return cameraDescription_; }

    platform::depth::sim::SimulatedDepthSession* simulatedCamera() const final;
    platform::depth::DepthSession* depthCamera() const final { return scanCamera(); }
    // A simulated camera in stepped time films `frames` more frames, each
    // handled completely by the scan (with the timers due by its time and
    // what they set going) before the next, so that a stepped run never
    // drops a frame by chance; returns how many it filmed (0 while the
    // camera does not run or runs in real time).
    Q_INVOKABLE int stepCamera(int frames = 1);
    // Returns once the scan's background work has come back, while this
    // thread's events go on.
    Q_INVOKABLE void settle();

    void classBegin() override {}

protected:
    // `scene`: the built-in scene a simulated camera films for this scan.
    ScanCameraFeed(const char* scene, QObject* parent);
    ScanCameraFeed(const char* scene, QString description, bool steppedTime, QObject* parent);

    // The chosen camera: a simulated one films `choice`'s scene file or
    // the built-in `scene`.
    static Camera sceneCamera(const platform::depth::CameraChoice& choice, const char* scene,
                              bool steppedTime);
    static QString builtInSceneDescription(const char* scene);

    // Opens the declaration's camera, else `programCamera`, and takes on
    // its description and time. None without a camera, or when it cannot
    // be opened; then `failure` says why.
    std::unique_ptr<platform::depth::DepthSession>
    openCamera(const std::optional<Camera>& programCamera, QString& failure);
    // The scan's clock: frame time in stepped time, else real time with
    // timers firing through `interfaceThread`.
    ScanClock makeClock(const platform::depth::Executor& interfaceThread);

    // The scan's camera; none before it is set up.
    virtual platform::depth::DepthSession* scanCamera() const = 0;
    // Blocks until the scan's background work has come back (at once
    // without a scan); runs away from the interface thread.
    virtual void waitForScan() = 0;
    // What the scan does with a stepped frame as soon as it is filmed,
    // away from the interface thread.
    virtual void takeSteppedFrame() {}

private:
    const char* scene_;
    QString cameraText_;
    bool steppedTime_ = false;
    QString cameraDescription_;
    std::unique_ptr<SteppedScanClock> steppedClock_;
    double lastStepTime_ = -1; // the newest stepped frame's time
};

} // namespace vantrel
