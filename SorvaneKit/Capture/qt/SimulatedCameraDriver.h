#pragma once

#include "platform/depth_session/simulated/CameraRig.h"
#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include <optional>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace sorvane {

// Lets the person walk the simulated camera through its scene: keys move and
// turn it, a mouse drag turns it, and "Play path" hands it back to the
// scene's own camera path. Does nothing unless the model's camera is the
// simulated one.
//
// Keys: W/S or Up/Down forward and back, A/D or Left/Right sideways, Q/E or
// Page Up/Page Down up and down, Shift with the arrows turns, P plays the
// path.
class SimulatedCameraDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(sorvane::CameraFeed* model READ model WRITE setModel NOTIFY modelChanged)
    // There is a simulated camera to drive.
    Q_PROPERTY(bool active READ active NOTIFY modelChanged)
    // The camera follows the scene's path (no key has taken it over since).
    Q_PROPERTY(bool followingPath READ followingPath NOTIFY followingPathChanged)

public:
    // One key press: metres moved, degrees turned.
    static constexpr float stepMetres = 0.1f;
    static constexpr float turnDegrees = 5.0f;
    // A drag of one pixel turns by this much.
    static constexpr float dragDegreesPerPixel = 0.25f;

    explicit SimulatedCameraDriver(QObject* parent = nullptr);

    CameraFeed* model() const { return model_; }
    void setModel(CameraFeed* model);
    bool active() const;
    bool followingPath() const { return followingPath_; }

    // Handles a key press (Qt::Key, Qt::KeyboardModifiers); false when the
    // key is not one of the driving keys, so that it goes on to others.
    Q_INVOKABLE bool press(int key, int modifiers);
    // Moves along the camera's heading, to its right and up, in metres.
    Q_INVOKABLE void move(double forward, double right, double up);
    // Turns right and up, in degrees.
    Q_INVOKABLE void turn(double right, double up);
    // A mouse drag by (dx, dy) pixels: dragging right looks right, dragging
    // down looks down, like grabbing the view.
    Q_INVOKABLE void drag(double dx, double dy);
    Q_INVOKABLE void playPath();

signals:
    void modelChanged();
    void followingPathChanged();

private:
    // The rig to steer, taken from where the camera is when the person
    // takes over from the path.
    platform::depth::sim::CameraRig* rig();
    void drive();
    void setFollowingPath(bool following);

    QPointer<CameraFeed> model_;
    std::optional<platform::depth::sim::CameraRig> rig_;
    bool followingPath_ = true;
};

} // namespace sorvane
