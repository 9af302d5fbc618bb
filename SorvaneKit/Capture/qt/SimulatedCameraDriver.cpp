/*
 * Turns key presses, drags and direct calls into poses for the simulated camera. Each steering
 * call gets a rig, changes it, and then hands its pose to the camera, which takes the camera off
 * its path. The rig is kept between calls so that steps add up, and dropped when the model, its
 * camera or the path takes over. Without a simulated camera the steering calls do nothing.
 */
#include "SorvaneKit/Capture/qt/SimulatedCameraDriver.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"

namespace sorvane {

using platform::depth::sim::CameraRig;
using platform::depth::sim::SimulatedDepthSession;

SimulatedCameraDriver::SimulatedCameraDriver(QObject* parent) : QObject(parent) {}

void SimulatedCameraDriver::setModel(CameraFeed* model) {
    if (model_ == model)
        return;
    // The old model may live on, so its signals must stop reaching this driver.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    rig_.reset();
    if (model_)
        connect(model_, &CameraFeed::cameraChanged, this, [this] {
            // A rig taken from the previous camera would put the new one at the wrong place.
            rig_.reset();
            emit modelChanged();
        });
    setFollowingPath(true);
    emit modelChanged();
}

bool SimulatedCameraDriver::active() const {
    return model_ && model_->simulatedCamera();
}

CameraRig* SimulatedCameraDriver::rig() {
    SimulatedDepthSession* camera = model_ ? model_->simulatedCamera() : nullptr;
    if (!camera)
        return nullptr;
    // Taking over from the path starts where the path has the camera, so
    // the picture does not jump.
    if (!rig_ || camera->followingPath())
        rig_ = CameraRig::fromPose(camera->cameraPose());
    // Points into the optional, so it holds only until the rig is reset or taken anew; callers use
    // it at once.
    return &*rig_;
}

// Needs a rig in place: call it only after rig() has returned one.
void SimulatedCameraDriver::drive() {
    if (SimulatedDepthSession* camera = model_ ? model_->simulatedCamera() : nullptr) {
        camera->setManualPose(rig_->pose());
        setFollowingPath(false);
    }
}

void SimulatedCameraDriver::move(double forward, double right, double up) {
    if (CameraRig* steered = rig()) {
        steered->move(static_cast<float>(forward), static_cast<float>(right),
                      static_cast<float>(up));
        drive();
    }
}

void SimulatedCameraDriver::turn(double right, double up) {
    if (CameraRig* steered = rig()) {
        // The rig's yaw turns about world up counter-clockwise seen from
        // above, so looking right is a negative yaw.
        steered->turn(static_cast<float>(-right), static_cast<float>(up));
        drive();
    }
}

// Pixel y grows downwards, hence the minus sign. A drag of 40 right and 20 down turns 10 degrees
// right and 5 down.
void SimulatedCameraDriver::drag(double dx, double dy) {
    turn(dx * dragDegreesPerPixel, -dy * dragDegreesPerPixel);
}

void SimulatedCameraDriver::playPath() {
    if (SimulatedDepthSession* camera = model_ ? model_->simulatedCamera() : nullptr) {
        camera->followPath();
        rig_.reset();
        setFollowingPath(true);
    }
}

bool SimulatedCameraDriver::press(int key, int modifiers) {
    if (!active())
        return false;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    // Other modifiers belong to the program's shortcuts.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return false;
    // Shift gives only the arrows another meaning. Any other key leaves this switch and is handled
    // below, so Shift+W still moves forward.
    if (shift) {
        switch (key) {
        case Qt::Key_Left:
            turn(-turnDegrees, 0);
            return true;
        case Qt::Key_Right:
            turn(turnDegrees, 0);
            return true;
        case Qt::Key_Up:
            turn(0, turnDegrees);
            return true;
        case Qt::Key_Down:
            turn(0, -turnDegrees);
            return true;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_W:
    case Qt::Key_Up:
        move(stepMetres, 0, 0);
        return true;
    case Qt::Key_S:
    case Qt::Key_Down:
        move(-stepMetres, 0, 0);
        return true;
    case Qt::Key_A:
    case Qt::Key_Left:
        move(0, -stepMetres, 0);
        return true;
    case Qt::Key_D:
    case Qt::Key_Right:
        move(0, stepMetres, 0);
        return true;
    case Qt::Key_Q:
    case Qt::Key_PageUp:
        move(0, 0, stepMetres);
        return true;
    case Qt::Key_E:
    case Qt::Key_PageDown:
        move(0, 0, -stepMetres);
        return true;
    case Qt::Key_P:
        playPath();
        return true;
    default:
        return false;
    }
}

// Emits only on a real change, so holding a key down announces the takeover once.
void SimulatedCameraDriver::setFollowingPath(bool following) {
    if (followingPath_ == following)
        return;
    followingPath_ = following;
    emit followingPathChanged();
}

} // namespace sorvane
