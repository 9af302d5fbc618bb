/*
 * Runs LibraryModel against real ClipStorage folders in temporary directories and checks listing,
 * demo creation, deletion, imports and the opening of a saved recording. One demo recording, made
 * once before the tests, is the source that most of them import instead of making their own. The
 * model reports background results through the event loop, so the tests check what changes at once
 * right after a call and wait with the QTRY macros, which run that loop, for the rest. Several
 * tests also read the storage folder itself, to catch leftovers that the model would not list.
 */
#include "SorvaneKit/App/qt/LibraryModel.h"
#include "SorvaneKit/CaptureImport/TestCaptures.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using sorvane::Clip;
using sorvane::ClipStorage;
using sorvane::LibraryModel;

namespace {

std::filesystem::path pathOf(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

// Names of the folders in a storage's "Recordings" folder, ".partial" ones
// included, so that leftovers show.
QStringList entriesOf(const ClipStorage& storage) {
    // A storage's root may not exist yet, and iterating a missing directory would throw, so that
    // case counts as no entries. The iterator promises no order, which is why callers compare a
    // single name or only the size.
    QStringList names;
    if (!std::filesystem::exists(storage.root()))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(storage.root()))
        if (entry.is_directory())
            names << QString::fromStdString(entry.path().filename().string());
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, with initTestCase before the others. Each test
// declares its temporary folder before its model: locals are destroyed in reverse, so the model's
// destructor waits for its background jobs while the folder still exists.
class LibraryModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(demoDocuments_.isValid());
        // An exception or an invalid folder here fails the setup, and Qt Test then skips the tests
        // that rely on the demo.
        demo_ = sorvane::DemoClip::create(std::nullopt, false, ClipStorage(pathOf(demoDocuments_)));
    }

    void emptyLibrary() {
        QTemporaryDir documents;
        LibraryModel model(ClipStorage(pathOf(documents)), nullptr);
        QSignalSpy changed(&model, &LibraryModel::clipsChanged);
        model.reload();
        // reload() signals only when the listing differs from the rows it holds, and here both are
        // empty.
        QCOMPARE(changed.count(), 0); // nothing new to show
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.countText(), QStringLiteral("0 saved"));
        QVERIFY(model.clips().isEmpty());
        QVERIFY(model.error().isEmpty());
        QVERIFY(model.review() == nullptr);
    }

    void demoIsCreatedListedAndOpened() {
        QTemporaryDir documents;
        LibraryModel model(ClipStorage(pathOf(documents)), nullptr);
        model.reload();
        model.createDemo();
        // The flag is raised before the job is queued and lowered only by a callback from the
        // event loop, so it is still set here however fast the job is.
        QVERIFY(model.creatingDemo());
        model.createDemo(); // a second request while one runs is ignored
        // The callback that lowers the flag also reloads the list and opens the review before it
        // returns, so everything below is settled once this wait ends.
        QTRY_VERIFY_WITH_TIMEOUT(!model.creatingDemo(), 60000);
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));

        // One row rather than two shows that the second request started no job of its own.
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.countText(), QStringLiteral("1 saved"));
        const QVariantMap row = model.clips().first().toMap();
        QCOMPARE(row.value("frameCount").toInt(), 90);
        // The detail joins the frame count, the duration with one decimal and the demo mark: 90
        // frames lasting 3 seconds give "90 frames · 3.0 s".
        QCOMPARE(row.value("detail").toString(), QStringLiteral("90 frames · 3.0 s · SYNTHETIC"));
        QVERIFY(row.value("isDemo").toBool());

        QVERIFY(model.review() != nullptr);
        QCOMPARE(model.review()->clipName(), row.value("name").toString());
        QCOMPARE(model.review()->clipID(), row.value("id").toString());

        QSignalSpy reviewChanged(&model, &LibraryModel::reviewChanged);
        model.closeReview();
        QVERIFY(model.review() == nullptr);
        QCOMPARE(reviewChanged.count(), 1);
    }

    void deleteAsksThenRemovesTheFolder() {
        QTemporaryDir documents;
        const ClipStorage storage(pathOf(documents));
        // Importing the same folder twice gives two recordings with equal names but different ids,
        // so the checks below tell them apart by id.
        const Clip kept = storage.importRecording(demo_.folder);
        const Clip doomed = storage.importRecording(demo_.folder);
        LibraryModel model(storage, nullptr);
        QSignalSpy changed(&model, &LibraryModel::clipsChanged);
        model.reload();
        model.reload();
        QCOMPARE(changed.count(), 1); // listed once; the second reading is unchanged
        QCOMPARE(model.count(), 2);
        const QString id = QString::fromStdString(doomed.id().text());

        model.requestDelete(id);
        QCOMPARE(model.deletingID(), id);
        QCOMPARE(model.deletingName(), QString::fromStdString(doomed.manifest.name));
        model.cancelDelete();
        QVERIFY(model.deletingID().isEmpty());
        QCOMPARE(model.count(), 2);

        // The review is opened on the recording about to be deleted, because confirmDelete()
        // closes a review only when its id matches.
        model.open(id);
        QVERIFY(model.review() != nullptr);
        model.requestDelete(id);
        model.confirmDelete();
        // confirmDelete() clears the question, closes the review and drops the row before it
        // returns; only the removal on disk is left to the pool, so these checks need no wait.
        QVERIFY(model.error().isEmpty());
        QVERIFY(model.deletingID().isEmpty());
        QVERIFY(model.review() == nullptr); // its recording is gone
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.clips().first().toMap().value("id").toString(),
                 QString::fromStdString(kept.id().text()));
        // The files go in the background; only the kept recording remains.
        QTRY_COMPARE_WITH_TIMEOUT(entriesOf(storage),
                                  QStringList{QString::fromStdString(kept.id().text())}, 20000);

        // Removed behind the model's back: the deletion explains, and the
        // list catches up.
        const Clip gone = storage.importRecording(demo_.folder);
        // The model does not watch the storage, so it must list again before requestDelete() can
        // find the new recording.
        model.reload();
        QCOMPARE(model.count(), 2);
        std::filesystem::remove_all(gone.folder);
        const QString goneID = QString::fromStdString(gone.id().text());
        model.requestDelete(goneID);
        model.confirmDelete();
        QTRY_COMPARE_WITH_TIMEOUT(
            model.error(), QStringLiteral("No recording with the id ") + goneID + ".", 20000);
        // The row went from 2 to 1 at confirmation, and the reload after the failure finds no
        // folder to bring it back from.
        QCOMPARE(model.count(), 1);
        QCOMPARE(entriesOf(storage), QStringList{QString::fromStdString(kept.id().text())});
    }

    void rejectedImportKeepsTheListAndExplains() {
        QTemporaryDir documents;
        QTemporaryDir source;
        {
            // A video and depth file, but no manifest.
            std::ofstream(pathOf(source) / "video.mov") << "movie";
            std::ofstream(pathOf(source) / "depth.bin") << "depth";
        }
        const ClipStorage storage(pathOf(documents));
        storage.importRecording(demo_.folder);
        LibraryModel model(storage, nullptr);
        model.reload();
        const QVariantList before = model.clips();

        // The second URL names no local file, so it turns into an empty path and must be refused
        // with the same message as a folder without a manifest.
        const QUrl urls[] = {QUrl::fromLocalFile(source.path()),
                             QUrl(QStringLiteral("https://example.org/recording"))};
        for (const QUrl& url : urls) {
            // Without this reset, the second round could pass on the message left by the first.
            model.setError(QString());
            model.importFolder(url);
            QVERIFY(model.importWorking());
            QTRY_VERIFY_WITH_TIMEOUT(!model.importWorking(), 20000);
            QCOMPARE(model.error(),
                     QStringLiteral("Choose one recording folder containing manifest.json, "
                                    "video.mov, and depth.bin. Open the old app’s Recordings "
                                    "folder to find it."));
            QCOMPARE(model.clips(), before);
            QVERIFY(model.review() == nullptr);
            // The one entry is the recording imported at the start; a partial folder left by the
            // refused import would raise the number.
            QCOMPARE(entriesOf(storage).size(), 1);
        }
    }

    void importCopiesUnderANewIdAndOpens() {
        QTemporaryDir documents;
        LibraryModel model(ClipStorage(pathOf(documents)), nullptr);
        model.reload();
        for (int round = 1; round <= 2; ++round) {
            model.importFolder(QUrl::fromLocalFile(QString::fromStdString(demo_.folder.string())));
            QTRY_VERIFY_WITH_TIMEOUT(!model.importWorking(), 20000);
            QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
            QCOMPARE(model.count(), round);
            QVERIFY(model.review() != nullptr);
            QCOMPARE(model.review()->clipName(), QString::fromStdString(demo_.manifest.name));
        }
        // The set starts with the demo's own id, so two imports reach 3 only if both ids are new
        // and differ from each other.
        QSet<QString> ids{QString::fromStdString(demo_.id().text())};
        for (const QVariant& row : model.clips())
            ids.insert(row.toMap().value("id").toString());
        QCOMPARE(ids.size(), 3);
        QVERIFY(std::filesystem::exists(demo_.folder / "manifest.json")); // source untouched
    }

    // An .r3d file and a capture folder go through the same action as a
    // recording folder and open as recordings of their frames; a damaged
    // capture is refused with a message naming it and adds nothing.
    void importTakesCapturesOfBothKinds() {
        QTemporaryDir documents;
        QTemporaryDir captures;
        const std::filesystem::path work = pathOf(captures);
        sorvane::testing::writeZip(work / "walk.r3d", sorvane::testing::r3dEntries({}));
        sorvane::testing::writeCaptureFolder(work / "hall", {});
        // Leaving out one frame's depth entry keeps the archive readable but incomplete, so the
        // refusal has to come from checking its contents.
        auto damaged = sorvane::testing::r3dEntries({});
        damaged.erase("rgbd/2.depth");
        sorvane::testing::writeZip(work / "broken.r3d", damaged);

        LibraryModel model(ClipStorage(pathOf(documents)), nullptr);
        model.reload();
        const auto import = [&](const char* name) {
            model.importFolder(QUrl::fromLocalFile(QString::fromStdString((work / name).string())));
            QTRY_VERIFY_WITH_TIMEOUT(!model.importWorking(), 20000);
        };
        // The review measures the demo's distance on the imported frame
        // (to the millimetre in a folder's PNG).
        const auto axialDepth = [](sorvane::ReviewModel& review, double& axial) {
            // The tap waits until the review shows frame 1 and can sample it. The result leaves
            // through a reference because the QTRY macros use a plain return, which needs a
            // function returning void.
            review.seek(1);
            QTRY_VERIFY_WITH_TIMEOUT(review.imageFrame() == 1 && review.canSample(), 20000);
            review.tap({0.3, 0.4});
            QTRY_COMPARE_WITH_TIMEOUT(review.measurementStatus(), QString("ok"), 20000);
            axial = review.measurementMap()["axialDepth"].toDouble();
        };
        sorvane::ReviewModel demoReview(demo_, ClipStorage(pathOf(demoDocuments_)));
        double demoDistance = 0;
        axialDepth(demoReview, demoDistance);
        const auto measuresTheDemo = [&](const char* name, double precision) {
            QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
            sorvane::ReviewModel* review = model.review();
            QVERIFY(review != nullptr);
            QCOMPARE(review->clipName(), QString(name));
            // If the measurement stops early, -1 stays and fails the comparison: even against a
            // reference still at 0 the difference is 1, far above either precision.
            double distance = -1;
            axialDepth(*review, distance);
            QVERIFY2(std::abs(distance - demoDistance) <= precision,
                     qPrintable(QString("%1 against %2").arg(distance).arg(demoDistance)));
            // Closing here makes the null check after the refused import meaningful, since a
            // failed import leaves an open review alone.
            model.closeReview();
        };
        import("walk.r3d");
        measuresTheDemo("walk", 0);
        import("hall");
        // Rounding to whole millimetres moves a distance by at most half of one, 0.0005 in metres.
        measuresTheDemo("hall", 0.0005);
        QCOMPARE(model.count(), 2);

        import("broken.r3d");
        QVERIFY(model.error().contains(QString::fromStdString((work / "broken.r3d").string())));
        QVERIFY(model.error().contains("rgbd/2.depth"));
        QVERIFY(model.review() == nullptr);
        QCOMPARE(model.count(), 2);
    }

    void savedRecordingOpensAfterTheCaptureScreenCloses() {
        QTemporaryDir documents;
        const ClipStorage storage(pathOf(documents));
        LibraryModel model(storage, nullptr);
        model.reload();
        model.setCapturing(true);
        // Saved by the capture screen while the library still shows the old list.
        const Clip saved = storage.importRecording(demo_.folder);
        const QString id = QString::fromStdString(saved.id().text());

        model.captureSaved(id);
        // captureSaved() only queues the opening, and no events run between these checks, so the
        // id is still pending and no review exists yet.
        QCOMPARE(model.pendingID(), id);
        QVERIFY(!model.capturing());
        QVERIFY(model.review() == nullptr); // not on top of the closing capture screen
        QCOMPARE(model.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(model.review() != nullptr, 20000);
        QCOMPARE(model.review()->clipID(), id);
        // The pending id is cleared before the review is made, so it is already empty once the
        // review appears.
        QVERIFY(model.pendingID().isEmpty());
    }

private:
    // Holds the files that demo_.folder points to, so it has to live as long as the tests use
    // demo_.
    QTemporaryDir demoDocuments_;
    Clip demo_;
};

// Supplies main() with the application object that the event loop needs. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(LibraryModelTest)
#include "LibraryModel_test.moc"
