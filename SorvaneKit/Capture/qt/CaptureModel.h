#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sorvane {

// What the capture screen shows about the rear depth camera and a running
// recording, and the screen's four operations. Without a depth camera the
// model says so in `status` and never records: there is no session to start
// and `depthReady` stays false, so `beginRecording()` has nothing to act on.
class CaptureModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool supported READ supported CONSTANT)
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
    // Asks the platform whether a rear depth camera is there (never, on this
    // desktop build).
    explicit CaptureModel(QObject* parent = nullptr);
    // `supported` as given, for a device session attached later.
    CaptureModel(bool supported, QObject* parent);

    // True when this machine has a depth camera the model can drive.
    static bool deviceSupportsDepth();

    bool supported() const { return supported_; }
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

    bool supported_;
    bool depthReady_ = false;
    bool recording_ = false;
    bool saving_ = false;
    int frameCount_ = 0;
    double seconds_ = 0;
    int dropped_ = 0;
    QString status_;
    QString error_;
    QString savedClipID_;
};

} // namespace sorvane
