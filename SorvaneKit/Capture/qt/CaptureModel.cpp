#include "SorvaneKit/Capture/qt/CaptureModel.h"

namespace sorvane {

CaptureModel::CaptureModel(QObject* parent) : CaptureModel(deviceSupportsDepth(), parent) {}

CaptureModel::CaptureModel(bool supported, QObject* parent)
    : QObject(parent), supported_(supported), status_(QStringLiteral("Preparing rear camera…")) {}

bool CaptureModel::deviceSupportsDepth() {
    // No depth camera session exists on this platform yet.
    return false;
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
    if (!supported_) {
        setStatus(QStringLiteral("Recording requires a rear LiDAR scanner."));
        return;
    }
    // A supported device needs a depth session, which this build does not
    // have; say so rather than pretend the camera is starting.
    setStatus(QStringLiteral("No depth camera session is available in this version."));
}

void CaptureModel::pauseSession() {
    // Nothing runs without a session.
}

void CaptureModel::beginRecording() {
    if (!depthReady_ || recording_ || saving_)
        return;
    // depthReady is only ever set by a running depth session, which this
    // build cannot start.
}

void CaptureModel::stopRecording() {
    // No recording can have begun without a depth session.
}

} // namespace sorvane
