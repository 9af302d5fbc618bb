#include "SorvaneKit/Capture/qt/CaptureModel.h"

#include <QSignalSpy>
#include <QtTest>

using sorvane::CaptureModel;

class CaptureModelTest : public QObject {
    Q_OBJECT

private slots:
    // This machine has no depth camera: the screen explains why it cannot
    // record and nothing the user does starts a recording.
    void withoutDepthCameraNothingRecords() {
        CaptureModel model;
        QVERIFY(!model.supported());
        QCOMPARE(model.status(), QStringLiteral("Preparing rear camera…"));
        QCOMPARE(model.secondsText(), QStringLiteral("0.0 s"));

        QSignalSpy recording(&model, &CaptureModel::recordingChanged);
        model.startSession();
        QCOMPARE(model.status(), QStringLiteral("Recording requires a rear LiDAR scanner."));
        QVERIFY(model.error().isEmpty());
        QVERIFY(!model.depthReady());
        QVERIFY(!model.canStart());
        QVERIFY(model.canClose());

        model.beginRecording();
        model.stopRecording();
        model.pauseSession();
        model.startSession();
        QCOMPARE(recording.count(), 0);
        QVERIFY(!model.recording());
        QVERIFY(!model.saving());
        QVERIFY(model.savedClipID().isEmpty());
        QVERIFY(model.error().isEmpty());
        QCOMPARE(model.frameCount(), 0);
        QCOMPARE(model.countersText(), QStringLiteral("0 saved frames · 0 encoder drops"));
        QCOMPARE(model.status(), QStringLiteral("Recording requires a rear LiDAR scanner."));
    }
};

QTEST_GUILESS_MAIN(CaptureModelTest)
#include "CaptureModel_test.moc"
