/*
 * Drives the object scan model through its public face, with no camera, a simulated one or a
 * replayed one, and checks phases, texts, buttons and the folders left on disk. Tests that film
 * share one path: start, step frames until the box is placed, lock it, step more frames, then
 * finish, discard or interrupt. Camera time is stepped by hand in those tests, while saving and
 * photo removal run in the background and are waited for. `init` gives each test its own folder,
 * holding the object store and the temporary photos side by side.
 */
#include "platform/crypto/Uuid.h"
#include "platform/depth_session/replay/RecordedSimulation.h"
#include "platform/depth_session/replay/ReplayDepthSession.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectView/qt/ObjectLibraryModel.h"
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"

#include <filesystem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using vantrel::ObjectAsset;
using vantrel::ObjectCapturePhase;
using vantrel::ObjectCaptureState;
using vantrel::ObjectLibraryModel;
using vantrel::ObjectScanModel;
using vantrel::ObjectStore;
namespace fs = std::filesystem;
namespace sim = platform::depth::sim;

// Lets the phase travel as a typed column through `addColumn` and `QFETCH` in the rules table.
Q_DECLARE_METATYPE(ObjectCapturePhase)

class ObjectScanModelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so no object or
    // photo is carried over from one to the next.
    void init() {
        files_ = std::make_unique<QTemporaryDir>();
        QVERIFY(files_->isValid());
        root_ = fs::path(files_->path().toStdString());
        store_ = std::make_unique<ObjectStore>(root_ / "Objects");
        // Made up front because `fs::is_empty` throws on a missing path, and some tests ask it
        // about this folder without any scan having started.
        fs::create_directories(root_ / "Temporary");
    }

    // Each expected text has one place per rule, a dot meaning off. "S...|s..c." reads: setup
    // panel shown, start and close can be pressed, and close does not ask first.
    void rules_data() {
        QTest::addColumn<ObjectCapturePhase>("phase");
        QTest::addColumn<bool>("boxPlaced");
        QTest::addColumn<bool>("supported");
        // setup, positioning, saving, finish | start, lock, finish, close, asks
        QTest::addColumn<QString>("expected");
        QTest::newRow("ready") << ObjectCapturePhase::ready << false << true << "S...|s..c.";
        // Without a camera only the start button is lost; the setup panel stays and can still be
        // closed.
        QTest::newRow("ready, no camera")
            << ObjectCapturePhase::ready << false << false << "S...|...c.";
        // Locking needs a placed box, so this row and the next differ in the "l" alone. Close asks
        // from here on, since there is a scan to discard.
        QTest::newRow("positioning, no box yet")
            << ObjectCapturePhase::positioning << false << true << ".P..|...ca";
        QTest::newRow("positioning, box placed")
            << ObjectCapturePhase::positioning << true << true << ".P..|.l.ca";
        QTest::newRow("capturing") << ObjectCapturePhase::capturing << true << true << "...F|..fca";
        QTest::newRow("interrupted")
            << ObjectCapturePhase::interrupted << true << true << "...F|..fca";
        // Saving cannot be closed, yet the "a" stays on: asking depends on the phase not being
        // `ready`, whether or not close can be pressed.
        QTest::newRow("saving") << ObjectCapturePhase::saving << true << true << "..W.|....a";
        // The finish panel stays up after the save, but its button goes off so the object cannot
        // be saved twice.
        QTest::newRow("saved") << ObjectCapturePhase::saved << true << true << "...F|...ca";
    }
    void rules() {
        QFETCH(ObjectCapturePhase, phase);
        QFETCH(bool, boxPlaced);
        QFETCH(bool, supported);
        QFETCH(QString, expected);
        ObjectCaptureState state;
        state.phase = phase;
        // Which pose it is makes no difference here; a box counts as placed as soon as the
        // optional holds a value.
        if (boxPlaced)
            state.box = vantrel::Pose(vantrel::identityMatrix);
        const ObjectScanModel::Rules r = ObjectScanModel::rules(state, supported);
        // Turning the flags into letters makes a failing row print both whole patterns, so the
        // wrong flag shows by its place.
        const auto mark = [](bool on, char c) {
            return on ? QChar(c) : QChar('.');
        };
        // The order must match the column order of the expected texts. Starting from a QString
        // makes each + append to text instead of joining bare characters.
        const QString shown = QString() + mark(r.showSetup, 'S') + mark(r.showPositioning, 'P') +
                              mark(r.showSaving, 'W') + mark(r.showFinish, 'F') + '|' +
                              mark(r.canStart, 's') + mark(r.canLockBox, 'l') +
                              mark(r.canFinish, 'f') + mark(r.canClose, 'c') +
                              mark(r.closeAsks, 'a');
        QCOMPARE(shown, expected);
    }

    // The sliders' ends hold whatever is asked; the values read "%.2f m".
    void sliders_data() {
        // The column holds the property's name; adding "Text" to it gives the property with the
        // composed text.
        QTest::addColumn<QString>("slider");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("kept");
        QTest::addColumn<QString>("text");
        QTest::newRow("distance within") << "distance" << 1.234 << 1.234 << "1.23 m";
        QTest::newRow("distance too near") << "distance" << 0.05 << 0.2 << "0.20 m";
        QTest::newRow("distance too far") << "distance" << 7.0 << 3.0 << "3.00 m";
        // NaN has no nearest end to be held at, so the row expects 0.8 and not 0.2 or 3.0.
        QTest::newRow("distance no number") << "distance" << qQNaN() << 0.8 << "0.80 m";
        // Only the text is rounded: the model keeps 0.325 and shows 0.33.
        QTest::newRow("width within") << "width" << 0.325 << 0.325 << "0.33 m";
        QTest::newRow("width too small") << "width" << 0.0 << 0.1 << "0.10 m";
        QTest::newRow("height too large") << "height" << 3.5 << 3.0 << "3.00 m";
        QTest::newRow("depth negative") << "depth" << -1.0 << 0.1 << "0.10 m";
        // Infinity is not treated as a very large size: it gives 0.6, the size the untouched
        // sliders also hold, and not the upper end of 3.0.
        QTest::newRow("depth infinite") << "depth" << qInf() << 0.6 << "0.60 m";
    }
    void sliders() {
        QFETCH(QString, slider);
        QFETCH(double, asked);
        QFETCH(double, kept);
        QFETCH(QString, text);
        // The sliders work in the setup phase, so neither a camera nor a save function is needed.
        ObjectScanModel model(nullptr, QString(), {}, root_ / "Temporary", false);
        const QByteArray name = slider.toLatin1();
        // Goes through the property system as QML does. `setProperty` returns true only for a
        // declared property, so a misspelt slider name fails here.
        QVERIFY(model.setProperty(name.constData(), asked));
        QCOMPARE(model.property(name.constData()).toDouble(), kept);
        QCOMPARE(model.property((name + "Text").constData()).toString(), text);
        // The other sizes stay as they were.
        for (const char* other : {"width", "height", "depth"})
            if (name != other)
                QCOMPARE(model.property(other).toDouble(), 0.6);
    }

    void withoutACameraNothingStarts() {
        ObjectScanModel model(nullptr, QString(), {}, root_ / "Temporary", false);
        QVERIFY(!model.supported());
        QCOMPARE(model.unsupportedNote(),
                 QStringLiteral("A LiDAR-equipped iPad is required for surface capture."));
        QVERIFY(model.showSetup());
        QVERIFY(!model.canStart());
        // Called although the button is off, to show that the model itself refuses. The wait gives
        // any queued or background work time to show up before the phase and folder are checked.
        model.start();
        QTest::qWait(50);
        QCOMPARE(model.phase(), QStringLiteral("ready"));
        QVERIFY(fs::is_empty(root_ / "Temporary"));
        QCOMPARE(model.modeLabel(), QStringLiteral("COLORED"));
        model.setColored(false);
        QCOMPARE(model.modeLabel(), QStringLiteral("PURE LIDAR"));
        QCOMPARE(model.countsLine(), QStringLiteral("0 photos · 0/24 directions"));
    }

    // Through the screen's face from the setup panel to the library opening
    // the new object in review.
    void coloredScanOpensInReview() {
        auto model = scan(saveInStore());
        QCOMPARE(model->modeLabel(), QStringLiteral("COLORED"));
        QVERIFY(model->photoCount() >= 2);
        QVERIFY(model->directions() >= 2);
        QCOMPARE(model->countsLine(), QStringLiteral("%1 photos · %2/24 directions")
                                          .arg(model->photoCount())
                                          .arg(model->directions()));
        // Taken now, because `images()` has no value once the photos are removed. The parent is
        // the whole photo folder, of which "Images" is one part.
        const fs::path photos = model->images()->parent_path();

        ObjectLibraryModel library(*store_, nullptr);
        library.scan();
        QVERIFY(library.scanning());
        QSignalSpy saved(model.get(), &ObjectScanModel::saved);
        // With the library as context object, the connection ends when the library is destroyed,
        // which happens before the model goes.
        QObject::connect(model.get(), &ObjectScanModel::saved, &library,
                         [&] { library.scanSaved(model.get()); });
        // The outer spaces are there to be trimmed; the library must end up with "Striped vase".
        model->setName(QStringLiteral("  Striped vase  "));
        model->finish();
        // `finish()` enters the saving phase before it returns, so this needs no waiting; the save
        // itself runs off this thread and is waited for below.
        QCOMPARE(model->phase(), QStringLiteral("saving"));
        QVERIFY(!model->canClose());
        QTRY_COMPARE(model->phase(), QStringLiteral("saved"));
        QCOMPARE(saved.size(), 1);
        const QString id = saved.first().first().toString();
        QCOMPARE(id, model->savedObjectID());
        model->settle();
        QVERIFY(!fs::exists(photos));
        // The saved object waits as pending while the scan screen is still open; closing the scan
        // moves it into review and clears it.
        QCOMPARE(library.pending()->name, std::string("Striped vase"));

        library.closeScan();
        QVERIFY(!library.scanning());
        QVERIFY(library.review());
        QCOMPARE(library.review()->property("name").toString(), QStringLiteral("Striped vase"));
        // The model gives out its id in upper case, so the review's id is brought to the same case
        // before comparing.
        QCOMPARE(library.review()->property("id").toString().toUpper(), id);
        QVERIFY(!library.pending());
        QTRY_COMPARE(library.count(), 1);
        // Read back from disk, so this checks what was written and not what the library holds in
        // memory.
        const ObjectAsset stored = store_->load(*platform::Uuid::parse(id.toStdString()));
        QCOMPARE(stored.colorMode, std::string(ObjectAsset::colored));
        QCOMPARE(stored.photoCount, static_cast<std::int64_t>(model->photoCount()));
    }

    // The scan on a replaying camera: a walk round the vase recorded from
    // the simulated camera and played back. The box is fitted and locked,
    // photos are taken, and the saved surface is the one fused from the
    // recorded depth.
    void scanOnAReplayedCapture() {
        auto recorded = std::make_unique<platform::depth::testing::RecordedSimulation>(
            sim::Scene::builtIn("object"), platform::depth::VideoFormat{160, 120, 2}, 24);
        platform::depth::ReplayOptions options;
        options.steppedTime = true;
        auto model = std::make_unique<ObjectScanModel>(
            std::make_unique<platform::depth::ReplayDepthSession>(std::move(recorded), options),
            QStringLiteral("Replayed capture · vase walk"), saveInStore(), root_ / "Temporary",
            /*steppedTime=*/true);
        QVERIFY(model->supported());
        // The depth began in the simulator, but the model must report the kind of camera it was
        // given: a replay.
        QVERIFY(!model->simulated());
        QVERIFY(model->replayed());
        model->start();
        QTRY_COMPARE(model->phase(), QStringLiteral("positioning"));
        // Steps one frame at a time and stops at the first that places the box; ten frames without
        // one fail the check after the loop.
        for (int i = 0; i < 10 && !model->boxPlaced(); ++i)
            model->stepCamera(1);
        QVERIFY(model->boxPlaced());
        model->beginCapture();
        QCOMPARE(model->phase(), QStringLiteral("capturing"));
        // `stepCamera` returns how many frames were delivered. At two frames a second, 40 frames
        // are 20 seconds of the walk.
        QCOMPARE(model->stepCamera(40), 40);
        QVERIFY(model->photoCount() >= 2);
        QSignalSpy saved(model.get(), &ObjectScanModel::saved);
        model->finish();
        QTRY_COMPARE(model->phase(), QStringLiteral("saved"));
        const ObjectAsset stored =
            store_->load(*platform::Uuid::parse(saved.first().first().toString().toStdString()));
        // The mesh is stored in patches, so the size of the surface is the sum over them.
        std::size_t vertices = 0;
        for (const auto& patch : stored.mesh)
            vertices += patch.vertexCount();
        QVERIFY2(vertices > 500, qPrintable(QString::number(vertices)));
    }

    // An exception from the save function must not lose the scan: its text becomes `error`, the
    // phase falls back to interrupted, and finish can be pressed again.
    void failedSaveStaysInterruptedWithTheAlert() {
        auto model = scan([](const ObjectAsset&, const std::optional<fs::path>&) {
            throw std::runtime_error("The disk is full.");
        });
        QSignalSpy saved(model.get(), &ObjectScanModel::saved);
        model->finish();
        QTRY_COMPARE(model->phase(), QStringLiteral("interrupted"));
        QCOMPARE(model->error(), QStringLiteral("The disk is full."));
        QVERIFY(model->showFinish() && model->canFinish() && model->closeAsks());
        QCOMPARE(saved.size(), 0);
        // The photos stay for another try; the alert's OK clears the error.
        QVERIFY(fs::is_directory(*model->images()));
        QVERIFY(!fs::is_empty(*model->images()));
        model->setError(QString());
        QVERIFY(model->error().isEmpty());
        QCOMPARE(model->phase(), QStringLiteral("interrupted"));
    }

    // The save function is left empty since a discarded scan does not save.
    void discardRemovesThePhotos() {
        auto model = scan({});
        const fs::path photos = model->images()->parent_path();
        QVERIFY(!fs::is_empty(photos / "Images"));
        model->discard();
        model->settle();
        QVERIFY(!fs::exists(photos));
        QVERIFY(fs::is_empty(root_ / "Temporary"));
    }

    void leavingTheProgram() {
        // While positioning: back to the setup panel, the photo folder gone.
        auto model = scan({}, /*capture=*/false);
        QCOMPARE(model->phase(), QStringLiteral("positioning"));
        model->interrupt();
        model->settle();
        QVERIFY(model->showSetup());
        QVERIFY(!model->captureView());
        QVERIFY(!model->boxPlaced());
        QVERIFY(model->canStart());
        QVERIFY(fs::is_empty(root_ / "Temporary"));
        QVERIFY(!model->latestFrame());

        // While capturing: paused, and what was scanned can still be saved.
        model = scan({});
        // Noted before the interruption, to show below that the count no longer moves.
        const int photos = model->photoCount();
        model->interrupt();
        QCOMPARE(model->phase(), QStringLiteral("interrupted"));
        QCOMPARE(model->status(), QStringLiteral("Capture paused. Save the surfaces already "
                                                 "scanned or close to discard."));
        QVERIFY(model->canFinish());
        QCOMPARE(model->stepCamera(2), 0); // the camera is paused
        QCOMPARE(model->photoCount(), photos);
    }

private:
    ObjectScanModel::SaveObject saveInStore() {
        // Captures the bare store pointer, and the model calls this off the interface thread. The
        // store must therefore outlive the model, which holds as each model is local to its test
        // and the store is replaced only in the next `init`.
        return [store = store_.get()](const ObjectAsset& asset,
                                      const std::optional<fs::path>& images) {
            store->save(asset, images);
        };
    }

    // A colored scan of the "object" scene's vase in stepped time, two
    // frames a second (one tick each), started from the setup panel and, with
    // `capture`, locked and walked for a few seconds of the scene's circle.
    std::unique_ptr<ObjectScanModel> scan(ObjectScanModel::SaveObject save, bool capture = true) {
        sim::Scene scene = sim::Scene::builtIn("object");
        // One small, slow format keeps the frames cheap, and its rate sets the stepped time: two
        // frames make one second.
        scene.videoFormats = {{160, 120, 2}};
        sim::SimulationOptions options;
        options.steppedTime = true;
        auto model = std::make_unique<ObjectScanModel>(
            std::make_unique<sim::SimulatedDepthSession>(scene, options),
            QStringLiteral("Simulated camera · object scene"), std::move(save), root_ / "Temporary",
            /*steppedTime=*/true);
        // The Qt Test checks leave by a plain `return;`, which a function returning a pointer does
        // not allow, hence the void lambda. A failed check ends only the lambda: the test is
        // marked failed, and the caller still gets the model.
        [&] {
            QVERIFY(model->supported());
            QVERIFY(model->simulated());
            QVERIFY(model->canStart());
            model->start();
            QTRY_COMPARE(model->phase(), QStringLiteral("positioning"));
            QVERIFY(model->closeAsks());
            // Positioning begins before any frame has been stepped, so there is no box to lock
            // yet.
            QVERIFY(!model->canLockBox());
            for (int i = 0; i < 10 && !model->boxPlaced(); ++i)
                model->stepCamera(1);
            QVERIFY(model->boxPlaced());
            QCOMPARE(model->status(), QStringLiteral("Fit the amber box tightly around the "
                                                     "object. Leave out the floor and "
                                                     "background."));
            QVERIFY(model->latestFrame());
            if (!capture)
                return;
            model->beginCapture();
            QCOMPARE(model->phase(), QStringLiteral("capturing"));
            QVERIFY(model->boxLocked());
            // Eight frames are four seconds of the walk, enough for the two photos from two
            // directions that the colored test asks for.
            QCOMPARE(model->stepCamera(8), 8);
        }();
        return model;
    }

    // Members are destroyed in reverse order, so the store goes before the folder it writes to is
    // deleted.
    std::unique_ptr<QTemporaryDir> files_;
    fs::path root_;
    std::unique_ptr<ObjectStore> store_;
};

// Supplies `main()` and the application whose event loop the waiting checks turn. The moc include
// after it is needed because the `Q_OBJECT` class is declared in a .cpp.
QTEST_MAIN(ObjectScanModelTest)
#include "ObjectScanModel_test.moc"
