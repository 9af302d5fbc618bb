/*
 * Drives the capture model from construction to a saved clip, both with no camera and with a
 * simulated one filming a tiny scene in stepped time. Frames are filmed only when a test asks for
 * them, but their effects reach the model's properties through the event loop, so the tests poll
 * for those results. Signal spies check that a change is announced, and announced once. Clips go
 * to the program's real storage, which is emptied after each test so that one test's recordings
 * don't reach the next.
 */
#include "platform/crypto/Uuid.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "SorvaneKit/Capture/qt/CaptureModel.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"

#include <algorithm>
#include <memory>
#include <QSignalSpy>
#include <QtTest>
#include <vector>

using platform::depth::sim::Scene;
using platform::depth::sim::SimulatedDepthSession;
using platform::depth::sim::SimulationOptions;
using sorvane::CaptureModel;

namespace {

// A box on a floor in front of a still camera, filmed small.
Scene tinyScene() {
    // The box is 0.6 high with its centre at 0.3, so it stands on the floor, 2 in front of the
    // camera. The camera path has a single key, which keeps the view still.
    return Scene::parse(R"({
        "name": "crate",
        "videoFormats": [{"width": 160, "height": 120, "framesPerSecond": 30}],
        "shapes": [
            {"kind": "plane", "name": "floor", "category": "floor", "size": [8, 8],
             "texture": {"pattern": "checker", "scale": 0.5}, "position": [0, 0, 0], "rotation": [0, -90, 0]},
            {"kind": "box", "name": "crate", "size": [0.6, 0.6, 0.6],
             "texture": {"pattern": "bricks", "scale": 0.3}, "position": [0, 0.3, -2]}
        ],
        "camera": {"keys": [{"time": 0, "position": [0, 1.2, 0], "lookAt": [0, 0.3, -2]}]}
    })");
}

// In stepped time no frame arrives by itself, so a test can state exactly how many were filmed
// before, during and after a recording.
std::unique_ptr<CaptureModel> steppedModel(const Scene& scene) {
    SimulationOptions options;
    options.steppedTime = true;
    return std::make_unique<CaptureModel>(std::make_unique<SimulatedDepthSession>(scene, options),
                                          QStringLiteral("Simulated camera · tiny scene"));
}

} // namespace

class CaptureModelTest : public QObject {
    Q_OBJECT

private slots:
    // The recordings made here leave with each test (the documents folder
    // is this program's own).
    void cleanup() {
        // Qt Test calls the slot of this name after every test function, even one that failed
        // halfway.
        const sorvane::ClipStorage storage;
        for (const sorvane::Clip& clip : storage.clips())
            storage.remove(clip.id());
    }

    // This machine has no depth camera: the screen explains why it cannot
    // record and nothing the user does starts a recording.
    void withoutDepthCameraNothingRecords() {
        // No default camera is set in this program, so the model falls back to asking the
        // platform, which has none on this build.
        CaptureModel model;
        QVERIFY(!model.supported());
        QVERIFY(!model.simulated());
        QVERIFY(model.cameraDescription().isEmpty());
        QCOMPARE(model.status(), QStringLiteral("Preparing rear camera…"));
        QCOMPARE(model.secondsText(), QStringLiteral("0.0 s"));

        // The spy is in place before the first operation, so it would also catch recording going
        // on and straight off again, which the final state alone would hide.
        QSignalSpy recording(&model, &CaptureModel::recordingChanged);
        model.startSession();
        QCOMPARE(model.status(), QStringLiteral("Recording requires a rear LiDAR scanner."));
        QVERIFY(model.error().isEmpty());
        QVERIFY(!model.depthReady());
        QVERIFY(!model.canStart());
        QVERIFY(model.canClose());

        // None of the operations has a session to act on, in whatever order they come: they must
        // neither change the status nor raise an error.
        model.beginRecording();
        model.stopRecording();
        model.pauseSession();
        model.startSession();
        QCOMPARE(model.stepCamera(3), 0);
        QCOMPARE(recording.count(), 0);
        QVERIFY(!model.recording());
        QVERIFY(!model.saving());
        QVERIFY(model.savedClipID().isEmpty());
        QVERIFY(model.error().isEmpty());
        QCOMPARE(model.frameCount(), 0);
        QCOMPARE(model.countersText(), QStringLiteral("0 saved frames · 0 encoder drops"));
        QCOMPARE(model.status(), QStringLiteral("Recording requires a rear LiDAR scanner."));
        QVERIFY(!model.latestFrame());
    }

    // The whole way through the simulated camera: ready, recording, saving,
    // saved and listed; each change announced once.
    void recordsWithTheSimulatedCamera() {
        const Scene scene = tinyScene();
        auto owned = steppedModel(scene);
        CaptureModel& model = *owned;
        QVERIFY(model.supported());
        QVERIFY(model.simulated());
        QVERIFY(model.simulatedCamera());
        QCOMPARE(model.cameraDescription(), QStringLiteral("Simulated camera · tiny scene"));
        // Having a camera isn't enough for the main button: it stays disabled until depth is
        // ready.
        QVERIFY(!model.canStart());

        QSignalSpy depthReady(&model, &CaptureModel::depthReadyChanged);
        QSignalSpy recording(&model, &CaptureModel::recordingChanged);
        QSignalSpy saving(&model, &CaptureModel::savingChanged);
        QSignalSpy saved(&model, &CaptureModel::savedClipIDChanged);
        QSignalSpy canStart(&model, &CaptureModel::canStartChanged);
        QSignalSpy canClose(&model, &CaptureModel::canCloseChanged);
        QSignalSpy status(&model, &CaptureModel::statusChanged);

        // Nothing is filmed before the camera runs.
        QCOMPARE(model.stepCamera(1), 0);
        model.startSession();
        QCOMPARE(model.stepCamera(8), 8);
        QTRY_VERIFY(model.depthReady());
        QCOMPARE(model.status(), QStringLiteral("LiDAR ready · 30 fps target"));
        QVERIFY(model.canStart());
        QCOMPARE(depthReady.count(), 1);
        QCOMPARE(canStart.count(), 1);
        // How many status changes lead up to readiness isn't fixed here, so the count so far
        // becomes the baseline for the check below.
        const qsizetype statusChanges = status.count();
        const platform::depth::FramePointer latest = model.latestFrame();
        QVERIFY(latest && latest->capturedImage);
        QCOMPARE(latest->capturedImage->width, 160);
        QCOMPARE(latest->capturedImage->height, 120);

        // The same state published again changes nothing.
        QCOMPARE(model.stepCamera(7), 7);
        // Gives updates queued by the seven frames time to be delivered. Without the wait the
        // counts would be compared before a repeated signal could have been sent, and the check
        // would prove nothing.
        QTest::qWait(50);
        QCOMPARE(depthReady.count(), 1);
        QCOMPARE(status.count(), statusChanges);

        model.beginRecording();
        // Checked without polling: recording is already on when the call returns, unlike
        // readiness, which comes through the event loop.
        QVERIFY(model.recording());
        QVERIFY(!model.canClose());
        QCOMPARE(recording.count(), 1);
        QCOMPARE(canClose.count(), 1);
        QCOMPARE(model.stepCamera(15), 15);
        // Waits for just 8 of the 15 frames, as the counter may still be catching up with the
        // filming. The exact number is checked on the saved clip below.
        QTRY_VERIFY(model.frameCount() >= 8);
        QVERIFY(model.seconds() > 0);
        QCOMPARE(model.dropped(), 0);
        QCOMPARE(model.countersText(), QString::number(model.frameCount()) +
                                           QStringLiteral(" saved frames · 0 encoder drops"));

        // While saving, neither the main button nor Close can be used.
        struct Seen {
            // The four values as they stand at the moment a saving change is announced, to be
            // checked after the run.
            bool saving, recording, canStart, canClose;
        };
        std::vector<Seen> seen;
        // Reading the values inside the handler shows that they already agree with each other when
        // the signal goes out, as a QML binding would read them then.
        connect(&model, &CaptureModel::savingChanged, this, [&] {
            seen.push_back({model.saving(), model.recording(), model.canStart(), model.canClose()});
        });
        model.stopRecording();
        // Saving finishes in the background, so it gets 20 seconds where the macro would otherwise
        // allow 5.
        QTRY_VERIFY_WITH_TIMEOUT(!model.savedClipID().isEmpty(), 20000);
        QVERIFY(!model.saving());
        QVERIFY(model.canClose());
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
        // One change when saving begins and one when it ends. In the first snapshot recording is
        // already off, so there is no moment at which both the button and Close come back early.
        QCOMPARE(saving.count(), 2);
        QCOMPARE(seen.size(), std::size_t(2));
        QVERIFY(seen[0].saving && !seen[0].recording && !seen[0].canStart && !seen[0].canClose);
        QVERIFY(!seen[1].saving && seen[1].canStart && seen[1].canClose);
        QCOMPARE(saved.count(), 1);
        // Upper-casing must leave the text as it is, which pins the upper-case form of the ID.
        QCOMPARE(model.savedClipID(), model.savedClipID().toUpper());

        const auto id = platform::Uuid::parse(model.savedClipID().toStdString());
        QVERIFY(id);
        // The library lists it with every frame filmed while recording.
        const std::vector<sorvane::Clip> listed = sorvane::ClipStorage().clips();
        const auto clip = std::find_if(listed.begin(), listed.end(),
                                       [&](const sorvane::Clip& c) { return c.id() == *id; });
        QVERIFY(clip != listed.end());
        // Only the 15 frames stepped between start and stop count. The 8 and 7 filmed earlier,
        // while the camera was just getting ready, must not be in the clip.
        QCOMPARE(clip->manifest.frames.size(), std::size_t(15));
    }

    // An interruption saves what was recorded and says why; once the alert
    // has cleared that, later changes leave it cleared, and the next
    // interruption says it again.
    void aClearedErrorStaysCleared() {
        auto owned = steppedModel(tinyScene());
        CaptureModel& model = *owned;
        const QString reason = QStringLiteral("Camera interrupted. The recording was stopped.");
        QSignalSpy error(&model, &CaptureModel::errorChanged);
        model.startSession();
        // The second round shows that clearing the error doesn't silence a later interruption with
        // the very same text.
        for (int round = 1; round <= 2; ++round) {
            model.stepCamera(8);
            QTRY_VERIFY(model.depthReady());
            model.beginRecording();
            QVERIFY(model.recording());
            model.stepCamera(8);
            model.simulatedCamera()->simulateInterruption();
            QTRY_VERIFY_WITH_TIMEOUT(!model.savedClipID().isEmpty(), 20000);
            QCOMPARE(model.error(), reason);
            // Each round adds two changes, the error appearing and being cleared: the count is 1
            // then 2 in the first round, 3 then 4 in the second.
            QCOMPARE(error.count(), 2 * round - 1);

            model.setError(QString());
            QCOMPARE(error.count(), 2 * round);
            model.simulatedCamera()->simulateInterruptionEnd();
            // The call is repeated until it films, because it returns 0 as long as the camera
            // isn't running again.
            QTRY_COMPARE(model.stepCamera(8), 8);
            QTRY_VERIFY(model.depthReady());
            // Depth becoming ready again is a change unrelated to the error, and it must not bring
            // the cleared text back.
            QVERIFY(model.error().isEmpty());
        }
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop the queued updates need
// without opening a display.
QTEST_GUILESS_MAIN(CaptureModelTest)
#include "CaptureModel_test.moc"
