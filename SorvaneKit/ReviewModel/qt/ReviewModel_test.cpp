/*
 * Drives a `ReviewModel` the way a screen would, over a generated demo clip of 90 frames: seeking,
 * tapping, queueing and tracking objects, editing tracks, building tables and exporting. The demo
 * is created once, before the tests; a test that stores tracks or removes files works on its own
 * numbered copy, while the others open the demo itself. Much of the model's work ends later,
 * through the event loop, so a test starts an action, checks the state it must have at once, then
 * polls before it checks the result. Tracks are read back from disk through a separate storage
 * object, to show that the folder and the model agree.
 */
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/ReviewModel/FrameSelection.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

// Milliseconds, as the QTRY macros take them. These are upper bounds: polling ends as soon as the
// condition holds.
constexpr int timeout = 20000;
// A whole tracking pass over the demo, slower under the sanitizers.
constexpr int passTimeout = 120000;

// The centres of the demo's tiles on frame i, where the demo draws them.
NormalizedPoint tileA(int i) {
    // Over frames 0 to 89, x runs from 0.25 to 0.75 while y swings once between 0.4 and 0.6.
    // Dividing by 89 and not by 90 puts the last frame exactly at the end of the path.
    return {0.25 + 0.5 * i / 89.0, 0.5 + 0.1 * std::sin(2 * std::numbers::pi * i / 89.0)};
}
NormalizedPoint tileB(int i) {
    // Runs the other way, so the tiles pass each other in x half-way through. They stay apart in
    // y: this one keeps between 0.15 and 0.21, tile A never goes above 0.4.
    return {0.75 - 0.5 * i / 89.0, 0.18 + 0.03 * std::cos(2 * std::numbers::pi * i / 89.0)};
}

// Taps are given as Qt points in the same 0…1 image coordinates, so nothing is scaled.
QPointF q(const NormalizedPoint& p) {
    return {p.x, p.y};
}

// The text the screen shows in place of the current distance.
QString shownStatus(const ReviewModel& model) {
    return QString::fromUtf8(statusLabel(model.measurementValue().status));
}

// A track that follows `at` on every frame of the demo, seeded on frame 0.
ObjectTrack followedTrack(const std::string& name, NormalizedPoint (*at)(int),
                          std::int64_t colorIndex) {
    // Builds by hand what a tracking pass would otherwise have to produce, so that tests of
    // editing, tables and exports start at once from exactly known points.
    ObjectTrack track;
    track.id = platform::Uuid::random();
    track.name = name;
    track.colorIndex = colorIndex;
    for (int i = 0; i < DemoClip::frameCount; ++i) {
        // Point i belongs to frame i with no gaps, so a test may edit `points[5]` to change frame
        // 5. The seed point carries no confidence, the others a fixed one.
        TrackPoint p;
        p.frame = i;
        p.box = NormalizedBox::around(at(i), 0.1, 640.0 / 480.0);
        p.samplePoint = at(i);
        p.segmentSeed = 0;
        p.source = i == 0 ? TrackPointSource::seed : TrackPointSource::vision;
        if (i > 0)
            p.confidence = 0.9;
        track.points.push_back(p);
    }
    return track;
}

} // namespace

// Every test makes its own `ReviewModel`, so only the temporary folder, the demo and the copy
// counter last from one test to the next. Qt Test runs the private slots one after another,
// `initTestCase` before the rest, and the folder is deleted along with the test object.
class ReviewModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir base_;
    // Empty until `initTestCase` has run. The tests dereference it unchecked, which holds because
    // Qt Test skips them all when `initTestCase` fails.
    std::optional<Clip> demo_;
    int copies_ = 0;

    // A new object on each call, over the same root folder, so what it reads back comes from disk
    // and not from the storage the model was given.
    ClipStorage storage() const { return ClipStorage(base_.path().toStdString()); }

    // A copy of the demo that a test may change, optionally with tracks.
    Clip copyOfDemo(const std::vector<ObjectTrack>& tracks = {}) {
        // The manifest and the other fields stay those of the demo; only the folder changes. The
        // counter gives each copy a new name (`copy1`, `copy2` and so on), and the tracks are
        // saved last, against the copy, so the shared demo never receives any.
        Clip copy = *demo_;
        copy.folder = fs::path(base_.path().toStdString()) / ("copy" + std::to_string(++copies_));
        fs::copy(demo_->folder, copy.folder);
        if (!tracks.empty())
            storage().saveTracks(tracks, copy);
        return copy;
    }

    // Both conditions matter: the wanted image must have arrived, and the model must accept taps
    // on it, since a tap made earlier is ignored.
    static void waitForImage(ReviewModel& model, int frame) {
        QTRY_VERIFY_WITH_TIMEOUT(model.imageFrame() == frame && model.canSample(), timeout);
    }
    // Waits for the measurement, the table, the tracking pass and the export together, so that no
    // background work can still change what the test compares next. It takes the longer limit
    // because a whole pass may be among them.
    static void waitUntilIdle(ReviewModel& model) {
        QTRY_VERIFY_WITH_TIMEOUT(model.measurementStatus() != "loading" && !model.buildingTable() &&
                                     !model.tracking() && !model.exporting(),
                                 passTimeout);
    }

private slots:
    // The folder is checked first because the demo is written into it.
    void initTestCase() {
        QVERIFY(base_.isValid());
        demo_ = DemoClip::create(fs::path(base_.path().toStdString()) / "demo", false, storage());
    }

    // The frame index counts from 0, while the range fields count from 1: frames 0 to 89 appear as
    // 1 to 90. The image frame is -1 as long as no image has arrived.
    void seekClampsAndClearsTheProbe() {
        ReviewModel model(*demo_, storage());
        QVERIFY(model.hasWorker());
        QCOMPARE(model.error(), QString());
        QCOMPARE(model.frameIndex(), 0);
        QCOMPARE(model.imageFrame(), -1);
        QCOMPARE(model.measurementStatus(), QString("tap_an_object"));
        QCOMPARE(model.startFrame(), 1);
        QCOMPARE(model.endFrame(), 90);
        QCOMPARE(model.frameStep(), 1);
        QCOMPARE(model.selectedTrackID(), QString());
        QVERIFY(model.isDemo());

        struct Case {
            int request;
            int shown;
        };
        // Below the range, above it and inside it. The first case lands on the index the model
        // already has, and must still fetch the image.
        for (const Case c : {Case{-5, 0}, Case{1'000'000, 89}, Case{42, 42}}) {
            // Each round ends with a tap that leaves a probe, so from the second round on this
            // seek has one to clear.
            model.seek(c.request);
            QCOMPARE(model.frameIndex(), c.shown);
            QVERIFY(!model.hasProbe());
            QCOMPARE(shownStatus(model), QString("Reading this frame…"));
            waitForImage(model, c.shown);
            QCOMPARE(model.image().size(), QSize(640, 480));
            QCOMPARE(model.currentSeconds(), demo_->manifest.frames[c.shown].seconds());
            // No object and no tap: nothing to sample.
            QTRY_COMPARE_WITH_TIMEOUT(model.measurementStatus(), QString("no_tracked_point"),
                                      timeout);
            model.tap({0.5, 0.5});
            QVERIFY(model.hasProbe());
        }
    }

    void aLateImageOfAQuickSeekIsDropped() {
        ReviewModel model(*demo_, storage());
        QList<int> shown;
        // Records each image as it is announced. Looking only at the final image would not reveal
        // that frame 10 had appeared for a moment.
        connect(&model, &ReviewModel::imageChanged, [&] { shown.append(model.imageFrame()); });
        model.seek(10);
        // Asked for before the event loop runs again, so frame 20 is already the wanted one when
        // an image for frame 10 could be delivered.
        model.seek(20);
        waitForImage(model, 20);
        QCOMPARE(shown, QList<int>{20});
    }

    void tapMeasuresTheSurfaceOnlyWhenTheImageIsShown() {
        ReviewModel model(*demo_, storage());
        model.tap({0.3, 0.4});
        QVERIFY(!model.hasProbe()); // no image yet
        model.seek(0);
        waitForImage(model, 0);

        model.tap({0.3, 0.4});
        QVERIFY(model.hasProbe());
        QCOMPARE(model.measurementStatus(), QString("loading"));
        QTRY_COMPARE_WITH_TIMEOUT(model.measurementStatus(), QString("ok"), timeout);
        const QVariantMap m = model.measurementMap();
        // The range follows the slanted line of sight to a tap away from the image centre, so it
        // is longer than the depth of 1.2 along the camera axis.
        QVERIFY(std::abs(m["range"].toDouble() - 1.240775) < 1e-5);
        // The depth is a float, and 1.2f widened to double is about 1.20000005. Comparing with a
        // plain 1.2 would fail, since the tolerance of QCOMPARE for doubles is much finer than
        // that difference.
        QCOMPARE(m["axialDepth"].toDouble(), static_cast<double>(1.2f));
        QCOMPARE(m["confidence"].toInt(), 2);

        // The fresh patch is square in pixels.
        QVERIFY(model.hasSelectionBox());
        // On an image of 640 × 480, 0.12 of the width and 0.16 of the height are both 76.8 pixels.
        const QRectF box = model.selectionBoxValue();
        QCOMPARE(box.width(), 0.12);
        QCOMPARE(box.height(), 0.16);
        QCOMPARE(box.center(), QPointF(0.3, 0.4));
        // Clamped to 0.40, and the box around the existing tap grows at once, without a new tap.
        model.setBoxFraction(1.0);
        QCOMPARE(model.boxFraction(), 0.40);
        QCOMPARE(model.selectionBoxValue().width(), 0.40);

        // Outside the image: ignored.
        model.tap({1.0, 0.5});
        // The coordinate 1.0 already counts as outside, and an ignored tap leaves the earlier
        // probe where it was.
        QCOMPARE(model.probePoint(), QPointF(0.3, 0.4));
        // Before the next frame's image has arrived: ignored.
        model.seek(5);
        model.tap({0.3, 0.4});
        // The seek had cleared the old probe, so a probe here could only come from the tap just
        // made.
        QVERIFY(!model.hasProbe());
    }

    // Follows two objects through their whole life on one model: queued as seeds, tracked in one
    // pass, continued from a later frame and corrected on a single one. Each stage starts from the
    // state the previous one left, so the order of the blocks cannot be changed.
    void queuedObjectsAreTrackedStoredAndRepaired() {
        const Clip clip = copyOfDemo();
        ReviewModel model(clip, storage());
        model.load();
        waitForImage(model, 0);
        model.tap(q(tileA(0)));
        QCOMPARE(model.nextObjectName(), QString("Object 1"));
        // A name of nothing but white space counts as none, so the object gets the suggested name.
        // Queueing also uses up the probe.
        model.addObject("  \n");
        QCOMPARE(model.pendingSeedCount(), 1);
        QVERIFY(!model.hasProbe());
        // Copied, because the pass empties the queue. The finished track keeps the seed's id,
        // which is how this object is selected again further down.
        const ObjectSeed seed = model.pendingSeedValues().front();
        QCOMPARE(seed.name, std::string("Object 1"));
        QCOMPARE(seed.colorIndex, std::optional<std::int64_t>(0));
        QCOMPARE(model.overlays().size(), 1);
        QCOMPARE(model.overlays()[0].toMap()["name"].toString(), QString("Object 1"));
        QCOMPARE(model.overlays()[0].toMap()["queued"].toBool(), true);
        QCOMPARE(model.overlays()[0].toMap()["colorIndex"].toInt(), 0);

        // A second patch on top of the queued one is refused.
        model.tap(q(tileA(0)));
        model.addObject("Second");
        QCOMPARE(model.error(), QString("Second overlaps another object’s patch. Choose a frame "
                                        "where they are separate, or make the patch smaller."));
        QCOMPARE(model.pendingSeedCount(), 1);
        // Cleared so that the empty error expected after the pass says something about the pass.
        model.setError({});

        // Tile B joins the queue; the pass follows both.
        model.tap(q(tileB(0)));
        model.addObject("Tile B");
        QCOMPARE(model.pendingSeedCount(), 2);
        // The refused patch has used up no colour: the second object that is really queued gets
        // index 1.
        QCOMPARE(model.pendingSeedValues()[1].colorIndex, std::optional<std::int64_t>(1));

        model.trackPendingObjects();
        QVERIFY(model.tracking());
        // While a pass runs the queue is frozen. Taps set no probe, and removing a seed by its
        // valid id leaves both seeds in place.
        QVERIFY(!model.canSample());
        model.tap(q(tileA(0)));
        QVERIFY(!model.hasProbe());
        model.removePendingObject(QString::fromStdString(seed.id.text()));
        QCOMPARE(model.pendingSeedCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!model.tracking(), passTimeout);

        QCOMPARE(model.error(), QString());
        QCOMPARE(model.progress(), 1.0);
        QCOMPARE(model.pendingSeedCount(), 0);
        QCOMPARE(model.trackCount(), 2);
        // By the time `tracking` turns false the result has also been stored, so no further wait
        // is needed before reading the disk.
        QCOMPARE(storage().tracks(clip), model.trackValues());
        // The last new object is selected and its table built.
        QCOMPARE(model.selectedTrackName(), QString("Tile B"));
        // The model still shows frame 0, where the tile was tapped.
        QCOMPARE(model.currentPointSource(), QString("seed"));
        waitUntilIdle(model);
        QCOMPARE(model.rows()->rowCountValue(), 90);
        // The number of rows is exact, one for each frame, but real tracking may not give a
        // distance on each of them. More than half is enough here.
        QVERIFY(model.rows()->validCount() > 45);
        QVERIFY(model.canExport());

        // Continue Object 1 from a new tap half-way through.
        model.select(QString::fromStdString(seed.id.text()));
        model.seek(45);
        waitForImage(model, 45);
        model.tap(q(tileA(45)));
        // Works on the selected track and the fresh tap. The track is replaced under its own id
        // and not added as a third one, and its seed moves to frame 45.
        model.continueSelectedTrack();
        QVERIFY(model.tracking());
        QTRY_VERIFY_WITH_TIMEOUT(!model.tracking(), passTimeout);
        QCOMPARE(model.error(), QString());
        QCOMPARE(model.trackCount(), 2);
        QCOMPARE(model.selectedTrackID(), QString::fromStdString(seed.id.text()));
        QCOMPARE(model.currentPointSource(), QString("seed"));
        QCOMPARE(model.selectedTrack()->seedFrame, 45);

        // Correct a single frame.
        model.seek(10);
        waitForImage(model, 10);
        model.tap(q(tileA(10)));
        // Needs no pass: the point is marked as manual and stored before the call returns, so only
        // the new measurement has to be waited for.
        model.correctFrame();
        QVERIFY(!model.hasProbe());
        QCOMPARE(model.currentPointSource(), QString("manual"));
        QCOMPARE(storage().tracks(clip), model.trackValues());
        QTRY_COMPARE_WITH_TIMEOUT(model.measurementStatus(), QString("ok"), timeout);
    }

    // Starts with one stored track and one queued seed, so that both the tracks and the queue have
    // something to lose.
    void aCancelledPassChangesNothing() {
        const ObjectTrack tileBTrack = followedTrack("B", tileB, 0);
        const Clip clip = copyOfDemo({tileBTrack});
        ReviewModel model(clip, storage());
        model.load();
        waitForImage(model, 0);
        model.tap(q(tileA(0)));
        model.addObject("A");
        const std::vector<ObjectSeed> queue = model.pendingSeedValues();
        QCOMPARE(queue.size(), 1u);

        // Created only after the setup, so it counts just the errors of the pass. Cancelling is
        // not a failure and must report none.
        QSignalSpy errors(&model, &ReviewModel::errorChanged);
        model.trackPendingObjects();
        QVERIFY(model.tracking());
        model.cancelTracking();
        // A cancelled pass is given time to end; nothing is compared before it has.
        QTRY_VERIFY_WITH_TIMEOUT(!model.tracking(), passTimeout);
        QCOMPARE(model.trackValues(), std::vector<ObjectTrack>{tileBTrack});
        // The seeds stay queued, so the same pass can be started again without tapping anew.
        QCOMPARE(model.pendingSeedValues(), queue);
        QCOMPARE(storage().tracks(clip), std::vector<ObjectTrack>{tileBTrack});
        QCOMPARE(errors.count(), 0);
        // The table of the selected object comes back.
        waitUntilIdle(model);
        QCOMPARE(model.rows()->rowCountValue(), 90);
    }

    void aRenameDuringAPassIsKept() {
        // The pass adds its tracks to the tracks as they are when it ends.
        const Clip clip = copyOfDemo({followedTrack("B", tileB, 0)});
        ReviewModel model(clip, storage());
        model.load();
        waitForImage(model, 0);
        model.tap(q(tileA(0)));
        model.addObject("A");
        model.trackPendingObjects();
        QVERIFY(model.tracking());
        // `load` has selected the stored track, so the rename applies to that one and not to the
        // queued object. Had the pass worked from a list taken at its start, the old name "B"
        // would return at its end.
        model.setObjectNameText("Tile B");
        model.renameSelected();
        QTRY_VERIFY_WITH_TIMEOUT(!model.tracking(), passTimeout);
        QCOMPARE(model.error(), QString());
        QCOMPARE(model.trackValues().size(), 2u);
        // Existing tracks keep their place and the new ones follow them.
        QCOMPARE(model.trackValues()[0].name, std::string("Tile B"));
        QCOMPARE(model.trackValues()[1].name, std::string("A"));
        QCOMPARE(storage().tracks(clip), model.trackValues());
    }

    // Renaming and deleting act on the selected track and store the result before they return, so
    // the disk is compared without waiting.
    void renameAndDelete() {
        const Clip clip = copyOfDemo({followedTrack("A", tileA, 0), followedTrack("B", tileB, 1)});
        ReviewModel model(clip, storage());
        model.load();
        QCOMPARE(model.selectedTrackName(), QString("A"));

        // Nothing is left of this name after trimming, so the old one stays.
        model.setObjectNameText(" \t \n ");
        model.renameSelected();
        QCOMPARE(model.selectedTrackName(), QString("A"));
        // Trimmed first, then cut to 100 characters. In the other order the two leading spaces
        // would count, and only 98 letters would remain.
        model.setObjectNameText("  " + QString(150, QChar('n')) + " ");
        model.renameSelected();
        QCOMPARE(model.selectedTrackName(), QString(100, QChar('n')));
        QCOMPARE(storage().tracks(clip).front().name, std::string(100, 'n'));

        // The selection moves on to the remaining track. After the last deletion it is empty, and
        // the rows go at once, without waiting for a build.
        model.deleteTrack();
        QCOMPARE(model.trackCount(), 1);
        QCOMPARE(model.selectedTrackName(), QString("B"));
        QCOMPARE(storage().tracks(clip).size(), 1u);

        // Lets the table of B finish, so that the next deletion has rows to clear.
        waitUntilIdle(model);
        model.deleteTrack();
        QCOMPARE(model.trackCount(), 0);
        QCOMPARE(model.selectedTrackID(), QString());
        QCOMPARE(model.rows()->rowCountValue(), 0);
        QVERIFY(!model.canExport());
        QVERIFY(!model.canExportAll());
        QVERIFY(storage().tracks(clip).empty());
        waitUntilIdle(model);
        QCOMPARE(shownStatus(model), QString("Tap a surface to read its distance."));
    }

    void aFailedStoreChangesNothing() {
        const ObjectTrack a = followedTrack("A", tileA, 0);
        const Clip clip = copyOfDemo({a});
        ReviewModel model(clip, storage());
        model.load();
        waitForImage(model, 0);
        // The tracks file cannot be replaced by a directory's name.
        fs::remove(clip.folder / "tracks.json");
        // Done only after the model has read its tracks, so loading succeeds and the later writes
        // fail.
        fs::create_directory(clip.folder / "tracks.json");

        // Compares the complete tracks, not just their number, and clears the error so that the
        // next action has to report its own. `what` names the action in the test's output.
        const auto failed = [&](const char* what) {
            QVERIFY2(!model.error().isEmpty(), what);
            QVERIFY2(model.trackValues() == std::vector<ObjectTrack>{a}, what);
            model.setError({});
        };
        model.setObjectNameText("Renamed");
        model.renameSelected();
        failed("rename");
        model.deleteTrack();
        failed("delete");
        // The selection survives the failed deletion as well.
        QCOMPARE(model.selectedTrackName(), QString("A"));
        model.tap(q(tileA(0)));
        model.correctFrame();
        failed("correct");

        model.tap(q(tileB(0)));
        model.addObject("B");
        QCOMPARE(model.pendingSeedCount(), 1);
        // Queueing needed no write, so the pass can start and do its work. It fails when its
        // result is stored, and the seed must then stay in the queue.
        model.trackPendingObjects();
        QTRY_VERIFY_WITH_TIMEOUT(!model.tracking(), passTimeout);
        failed("pass");
        QCOMPARE(model.pendingSeedCount(), 1);
    }

    void overlapsAreShownWithoutSampling() {
        ObjectTrack a = followedTrack("A", tileA, 0);
        // Colour index 3 differs from the track's position 1, so the overlay check below can tell
        // which of the two is used.
        ObjectTrack b = followedTrack("B", tileB, 3);
        for (ObjectTrack* t : {&a, &b}) {
            // A frame where the objects overlap keeps its box but has no sample point, so there is
            // a patch to draw and nothing to measure.
            t->points[5].source = TrackPointSource::objectOverlap;
            t->points[5].samplePoint.reset();
            t->points[5].confidence.reset();
        }
        const Clip clip = copyOfDemo({a, b});
        ReviewModel model(clip, storage());
        model.seek(5);
        waitForImage(model, 5);
        QCOMPARE(model.measurementStatus(), QString("object_overlap"));
        QVERIFY(!model.hasCurrentPoint());
        QCOMPARE(model.selectedTrackName(), QString("A"));
        // The box comes from the track, although this frame has no current point.
        QCOMPARE(model.selectionBoxValue(),
                 QRectF(a.points[5].box->x, a.points[5].box->y, a.points[5].box->width,
                        a.points[5].box->height));

        QVariantList overlays = model.overlays();
        // The selected track is drawn by its selection box, so of the two tracks only the other
        // one is an overlay.
        QCOMPARE(overlays.size(), 1);
        QCOMPARE(overlays[0].toMap()["name"].toString(), QString("B"));
        QCOMPARE(overlays[0].toMap()["ambiguous"].toBool(), true);
        QCOMPARE(overlays[0].toMap()["queued"].toBool(), false);
        QCOMPARE(overlays[0].toMap()["colorIndex"].toInt(), 3);

        model.seek(6);
        waitForImage(model, 6);
        // The mark belongs to the single frame: one frame on, the same track is clear again and is
        // measured.
        QCOMPARE(model.overlays()[0].toMap()["ambiguous"].toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(model.measurementStatus(), QString("ok"), timeout);
        // Selecting B makes A the overlay.
        model.select(QString::fromStdString(b.id.text()));
        QCOMPARE(model.overlays()[0].toMap()["name"].toString(), QString("A"));
        QCOMPARE(model.selectedTrackName(), QString("B"));
    }

    void settingsChangesRemeasureAndRebuild() {
        const Clip clip = copyOfDemo({followedTrack("A", tileA, 0)});
        ReviewModel model(clip, storage());
        model.load();
        waitForImage(model, 0);
        model.tap(q(tileA(0)));
        waitUntilIdle(model);
        // The default window yields 9 valid pixels here, as many as 3 × 3 holds. Radius 0 leaves
        // the one pixel under the tap.
        QCOMPARE(model.measurementValue().validPixels, 9);

        model.setRadius(0);
        QCOMPARE(model.measurementStatus(), QString("loading"));
        QVERIFY(model.buildingTable());
        waitUntilIdle(model);
        QCOMPARE(model.measurementValue().validPixels, 1);
        // The table must have been measured again too, not just the tap. Rows without a valid
        // distance are passed over.
        for (const AnalysisRow& row : model.rows()->values()) {
            if (row.measurement.status == MeasurementStatus::ok)
                QCOMPARE(row.measurement.validPixels, 1);
        }
        // Without this the loop above would also pass on a table that has no valid row at all.
        QVERIFY(model.rows()->validCount() > 0);

        // Clamped to 2. The confidence is changed right after it, while that work may still be
        // running, and a single wait covers both changes.
        model.setRadius(7);
        QCOMPARE(model.radius(), 2);
        model.setMinimumConfidence(-3);
        QCOMPARE(model.minimumConfidence(), 0);
        QCOMPARE(model.settings().minimumConfidence, 0);
        waitUntilIdle(model);
        QCOMPARE(model.measurementStatus(), QString("ok"));
        QVERIFY(model.measurementValue().validPixels > 9);
    }

    void stoppingWorkLeavesNoBusyTable() {
        // A cancelled build publishes nothing; the flag must not stay set,
        // or the export menu would stay disabled for good.
        const Clip clip = copyOfDemo({followedTrack("A", tileA, 0)});
        ReviewModel model(clip, storage());
        // Works without `load`: the tracks are read and one is selected as soon as the model
        // exists.
        model.rebuildTable();
        QVERIFY(model.buildingTable());
        model.stopWork();
        QVERIFY(!model.buildingTable());
        // Stopping ends only the work in progress; the model must be able to build again
        // afterwards.
        model.rebuildTable();
        waitUntilIdle(model);
        QCOMPARE(model.rows()->rowCountValue(), 90);
        QVERIFY(model.canExport());
    }

    void rangeFieldsAreClampedAndLinked() {
        const Clip clip = copyOfDemo({followedTrack("A", tileA, 0)});
        ReviewModel model(clip, storage());
        model.load();
        waitUntilIdle(model);

        enum Field { First, Last, Step };
        struct Case {
            Field field;
            int value;
            int first, last, step;
            bool rebuilds; // false: the clamped value is the one already set
        };
        // Each case starts from the values the one before it left, so the order matters. A bound
        // moved past the other takes it along: with 50 to 90 set, an end of 20 gives 20 to 20.
        // Values outside 1 to 90 are clamped, the step included, so a step of 500 becomes 90.
        const Case cases[] = {
            {First, 50, 50, 90, 1, true},  {Last, 20, 20, 20, 1, true},
            {Last, 200, 20, 90, 1, true},  {First, -4, 1, 90, 1, true},
            {First, 95, 90, 90, 1, true},  {Step, 0, 90, 90, 1, false},
            {Step, 500, 90, 90, 90, true}, {Last, 91, 90, 90, 90, false},
            {First, 10, 10, 90, 90, true}, {Last, 30, 10, 30, 90, true},
            {Step, 7, 10, 30, 7, true},    {First, 10, 10, 30, 7, false},
        };
        for (const Case& c : cases) {
            const std::string what = std::to_string(c.field) + " " + std::to_string(c.value);
            // Made anew for each case, so it counts one change only: a single reset when a value
            // really changed, none when the clamped value was already set.
            QSignalSpy resets(model.rows(), &QAbstractItemModel::modelReset);
            c.field == First  ? model.setStartFrame(c.value)
            : c.field == Last ? model.setEndFrame(c.value)
                              : model.setFrameStep(c.value);
            QVERIFY2(model.startFrame() == c.first && model.endFrame() == c.last &&
                         model.frameStep() == c.step,
                     what.c_str());
            // Checked before the event loop runs again, as the flag must be set by the setter
            // itself.
            QVERIFY2(model.buildingTable() == c.rebuilds, what.c_str());
            waitUntilIdle(model);
            QVERIFY2(resets.count() == (c.rebuilds ? 1 : 0), what.c_str());
        }
        std::vector<std::int64_t> frames;
        for (const AnalysisRow& row : model.rows()->values())
            frames.push_back(row.frame);
        // Fields 10 to 30 with step 7 choose 10, 17 and 24, since 31 lies beyond the end. Rows
        // count frames from 0, hence 9, 16 and 23.
        QCOMPARE(frames, (std::vector<std::int64_t>{9, 16, 23}));
    }

    void exportsGoToTheExportsFolder() {
        const Clip clip = copyOfDemo({followedTrack("A", tileA, 0), followedTrack("B", tileB, 1)});
        ReviewModel model(clip, storage());
        QVERIFY(!model.canExport()); // no rows yet
        model.load();
        QVERIFY(!model.canExport()); // still building
        waitUntilIdle(model);
        QVERIFY(model.canExport());
        QVERIFY(model.canExportAll());

        struct Case {
            bool xlsx;
            bool all;
        };
        // Both formats, each for the selected object and then for all of them.
        for (const Case c :
             {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
            model.exportTable(c.xlsx, c.all);
            QVERIFY(model.exporting());
            QVERIFY(!model.canExport());
            QVERIFY(!model.canExportAll());
            QTRY_VERIFY_WITH_TIMEOUT(!model.exporting(), timeout);
            QCOMPARE(model.error(), QString());
            const QFileInfo file(model.shareURL().toLocalFile());
            // Each export gets a name with eight upper-case hex digits, and the extension must
            // match the chosen format.
            QVERIFY(QRegularExpression(c.xlsx ? "^Sorvane-[0-9A-F]{8}\\.xlsx$"
                                              : "^Sorvane-[0-9A-F]{8}\\.csv$")
                        .match(file.fileName())
                        .hasMatch());
            QCOMPARE(fs::path(file.absolutePath().toStdString()), storage().exports());
            QVERIFY(file.size() > 0);
            if (!c.xlsx) {
                // A header line and one line per frame and object.
                std::ifstream in(file.absoluteFilePath().toStdString());
                int lines = 0;
                for (std::string line; std::getline(in, line);)
                    ++lines;
                // 91 lines for the selected object, 181 for both.
                QCOMPARE(lines, 1 + 90 * (c.all ? 2 : 1));
            }
            // Emptied so that the next round cannot pass on the file of this one.
            model.setShareURL({});
        }
    }

    void aFailedExportIsReported() {
        // Exports cannot be written where a file stands in for the folder.
        const fs::path documents = fs::path(base_.path().toStdString()) / "blocked";
        fs::create_directories(documents);
        std::ofstream(documents / "Exports") << "in the way";
        const Clip clip = copyOfDemo({followedTrack("A", tileA, 0)});
        // The storage has a root of its own, but the clip's folder is still the copy, so the
        // tracks load and the table is built as usual. Only the export runs into the blocked
        // folder.
        ReviewModel model(clip, ClipStorage(documents));
        model.load();
        waitUntilIdle(model);
        model.exportTable(false, false);
        // The export does start; the failure arrives later, as an error without a file to share.
        QVERIFY(model.exporting());
        QTRY_VERIFY_WITH_TIMEOUT(!model.exporting(), timeout);
        QVERIFY(!model.error().isEmpty());
        QVERIFY(model.shareURL().isEmpty());
    }

    void aRecordingWithoutItsDepthFileShowsTheFailure() {
        const Clip clip = copyOfDemo();
        fs::remove(clip.folder / "depth.bin");
        // The constructor does not throw. It leaves the model without a worker and names the file
        // in the error, and the calls below must then do nothing: no image, no probe, no export.
        ReviewModel model(clip, storage());
        QVERIFY(!model.hasWorker());
        QVERIFY2(model.error().contains("depth.bin"), qPrintable(model.error()));
        model.load();
        model.tap({0.5, 0.5});
        QVERIFY(!model.hasProbe());
        QCOMPARE(model.imageFrame(), -1);
        QVERIFY(model.image().isNull());
        model.exportTable(false, true);
        QVERIFY(!model.exporting());
    }

    void playbackAdvancesAndStopsAtTheEnd() {
        ReviewModel model(*demo_, storage());
        QList<int> frames;
        connect(&model, &ReviewModel::frameIndexChanged,
                [&] { frames.append(model.frameIndex()); });
        model.seek(84);
        waitForImage(model, 84);
        // Drops the change that the seek itself announced, so the list holds playback steps only.
        frames.clear();
        model.setPlaying(true);
        QTRY_VERIFY_WITH_TIMEOUT(!model.playing(), timeout);
        // Each frame comes exactly once and in order, and playback stops on the last one instead
        // of starting over.
        QCOMPARE(frames, (QList<int>{85, 86, 87, 88, 89}));

        // A tap stops playback.
        model.seek(0);
        waitForImage(model, 0);
        model.setPlaying(true);
        // Waits for playback to be under way and for an image that accepts a tap, because an
        // ignored tap would not show that tapping stops it.
        QTRY_VERIFY_WITH_TIMEOUT(model.frameIndex() >= 2 && model.canSample(), timeout);
        model.tap({0.5, 0.5});
        QVERIFY(!model.playing());
    }
};

// Needs no display but still has an event loop, which the polling relies on. The generated moc
// file is included below because the test class is declared in this source file.
QTEST_GUILESS_MAIN(ReviewModelTest)
#include "ReviewModel_test.moc"
