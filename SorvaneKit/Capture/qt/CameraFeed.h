#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "platform/depth_session/DepthSession.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace platform::depth::sim {
class SimulatedDepthSession;
}

namespace sorvane {

// A screen model that films with a depth camera, as the live picture and
// the simulated camera's driver see it. The motion tool's capture and the
// house tool's scan both film; the preview and the driver work with either.
class CameraFeed : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    // The camera plays a recorded capture: real pictures, but not live.
    Q_PROPERTY(bool replayed READ replayed NOTIFY cameraChanged)

public:
    using QObject::QObject;

    // There is a camera whose pictures can be shown.
    virtual bool supported() const = 0;
    // The newest camera frame (none before the first or without a camera);
    // any thread.
    virtual platform::depth::FramePointer latestFrame() const = 0;
    // The simulated camera, for driving it; none with another camera.
    virtual platform::depth::sim::SimulatedDepthSession* simulatedCamera() const = 0;
    // The camera filmed with; none without one.
    virtual platform::depth::DepthSession* depthCamera() const = 0;
    bool replayed() const;

    // What the screen says about `camera`: a replaying camera names its
    // capture, any other keeps `description`.
    static QString describe(const platform::depth::DepthSession* camera,
                            const QString& description);

signals:
    // The camera was opened, replaced or closed.
    void cameraChanged();
};

} // namespace sorvane
