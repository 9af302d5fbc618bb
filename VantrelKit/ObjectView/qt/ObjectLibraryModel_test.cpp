/*
 * Runs the library model against a real object store in a temporary folder and checks its rows,
 * review, error and change signals. Tests either fill the store directly or act through the model,
 * then wait with the QTRY macros, because results reach the model only when this thread's event
 * loop runs. What the model does within the call itself, such as turning busy or dropping the
 * review, is checked without waiting.
 */
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectCore/ObjectSummary.h"
#include "VantrelKit/ObjectCore/TestObjects.h"
#include "VantrelKit/ObjectView/qt/ObjectLibraryModel.h"

#include <filesystem>
#include <fstream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::ObjectAsset;
using vantrel::ObjectLibraryModel;
using vantrel::ObjectStore;
using vantrel::ObjectSummary;
namespace fs = std::filesystem;
namespace testing = vantrel::testing;

namespace {

// Collects one field of every row as text, in list order. A mistyped key gives empty strings
// instead of an error.
QStringList column(const ObjectLibraryModel& model, const char* key) {
    QStringList values;
    for (const QVariant& row : model.objects())
        values << row.toMap().value(QLatin1String(key)).toString();
    return values;
}

} // namespace

// Each test keeps its model as a local variable, so the model is gone before the next init()
// replaces the store it points to.
class ObjectLibraryModelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so no test sees objects
    // saved by another.
    void init() {
        files_ = std::make_unique<QTemporaryDir>();
        QVERIFY(files_->isValid());
        store_ = std::make_unique<ObjectStore>(fs::path(files_->path().toStdString()) / "Objects");
    }

    // Values must have exactly the column's type, hence the LL suffixes; plain literals are stored
    // as QString.
    void detail_data() {
        QTest::addColumn<qlonglong>("triangles");
        QTest::addColumn<QString>("colorMode");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("detail");
        QTest::newRow("colored") << 1200LL << "Colored" << false << "1200 triangles · Colored";
        QTest::newRow("pure LiDAR") << 3LL << "Pure LiDAR" << false << "3 triangles · Pure LiDAR";
        QTest::newRow("demo") << 5760LL << "Pure LiDAR" << true
                              << "5760 triangles · Pure LiDAR · SYNTHETIC";
    }
    void detail() {
        QFETCH(qlonglong, triangles);
        QFETCH(QString, colorMode);
        QFETCH(bool, demo);
        QFETCH(QString, detail);
        ObjectSummary summary;
        summary.triangleCount = triangles;
        summary.colorMode = colorMode.toStdString();
        summary.isDemo = demo;
        QCOMPARE(ObjectLibraryModel::detailText(summary), detail);
    }

    // Our photo engine runs anywhere: supported from the start.
    void deviceNoteFollowsSupport() {
        ObjectLibraryModel library(*store_, nullptr);
        QVERIFY(library.reconstructionSupported());
        QCOMPARE(library.deviceNote(),
                 QStringLiteral("Photo reconstruction is available on this iPad for colored "
                                "scans with enough photos."));
        QSignalSpy changes(&library, &ObjectLibraryModel::reconstructionSupportedChanged);
        library.setReconstructionSupported(false);
        // The repeated value must not signal, so the two calls count as one change.
        library.setReconstructionSupported(false);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(library.deviceNote(),
                 QStringLiteral("This iPad can capture LiDAR geometry and photo colors. Detailed "
                                "photo reconstruction requires compatible hardware; export source "
                                "photos to process on a Mac."));
    }

    // Empty at first; the demo is saved, listed as synthetic and opened in
    // review; closing the review keeps the row.
    void demoIsSavedListedAndOpened() {
        ObjectLibraryModel library(*store_, nullptr);
        QVERIFY(!library.loaded());
        library.reload();
        // The count is 0 before reading as well, so only loaded() proves that the empty result
        // came from the store.
        QTRY_VERIFY(library.loaded());
        QCOMPARE(library.count(), 0);

        QSignalSpy working(&library, &ObjectLibraryModel::workingChanged);
        // Set before the demo, because a review takes the value over when it is created; this is
        // checked on the review below.
        library.setReconstructionSupported(true);
        library.demo();
        // Busy already here, since the counter goes up in the call and not in the job.
        QVERIFY(library.working());
        library.demo(); // ignored while the first runs
        library.open(QStringLiteral("00000000-0000-0000-0000-000000000001"));
        QTRY_VERIFY(!library.working());
        // One signal for the step from 0 to 1 and one for the step back. Overlapping jobs would
        // also give two, so it is the single row and the single stored summary that show the
        // second demo was refused.
        QCOMPARE(working.size(), 2);
        QVERIFY2(library.error().isEmpty(), qPrintable(library.error()));
        QCOMPARE(library.count(), 1);
        QCOMPARE(column(library, "detail"),
                 QStringList{QStringLiteral("5760 triangles · Pure LiDAR · SYNTHETIC")});
        QVERIFY(library.objects().first().toMap().value("isDemo").toBool());
        QVERIFY(library.review());
        QVERIFY(library.review()->isDemo());
        QCOMPARE(library.review()->id(), column(library, "id").first());
        QVERIFY(library.review()->reconstructionSupported());
        QCOMPARE(store_->summaries().size(), std::size_t(1));

        library.closeReview();
        // No waiting: the review is dropped inside closeReview(), and only the list is read later.
        QVERIFY(!library.review());
        QTRY_COMPARE(library.count(), 1);

        // Opening the row reads the object back from the store.
        library.open(column(library, "id").first());
        QTRY_VERIFY(library.review());
        QCOMPARE(library.review()->name(), column(library, "name").first());
        // The review and the end of the work are set in the same call, so no further wait is
        // needed.
        QVERIFY(!library.working());
    }

    void listedNewestFirst() {
        ObjectAsset older = testing::sampleObject(1);
        older.name = "Older";
        ObjectAsset newer = testing::sampleObject(2);
        newer.name = "Newer";
        // Saved second but created an hour later, so the expected order "Newer", "Older" differs
        // from the order of saving.
        newer.createdAt = older.createdAt + std::chrono::hours(1);
        store_->save(older);
        store_->save(newer);
        ObjectLibraryModel library(*store_, nullptr);
        library.reload();
        QTRY_COMPARE(library.count(), 2);
        QCOMPARE(column(library, "name"), (QStringList{"Newer", "Older"}));
        QCOMPARE(column(library, "detail").first(), QStringLiteral("2 triangles · Pure LiDAR"));
    }

    // The first id fails while being parsed, before any job starts, and its message quotes the
    // text. The second is well formed and fails only in the store job.
    void failuresBecomeTheError_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("contains");
        QTest::newRow("not an id") << "vase"
                                   << "vase";
        QTest::newRow("not stored") << "00000000-0000-0000-0000-00000000002A"
                                    << "";
    }
    void failuresBecomeTheError() {
        QFETCH(QString, id);
        QFETCH(QString, contains);
        ObjectLibraryModel library(*store_, nullptr);
        library.open(id);
        QTRY_VERIFY(!library.error().isEmpty());
        QVERIFY(library.error().contains(contains));
        QTRY_VERIFY(!library.working());
        QVERIFY(!library.review());
        library.setError({});
        QVERIFY(library.error().isEmpty());
    }

    void unreadableLibraryIsReported() {
        // The library's folder is a file: nothing can be listed.
        const fs::path blocked = fs::path(files_->path().toStdString()) / "Blocked";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the store is built on its path.
        std::ofstream(blocked) << "not a folder";
        // Declared before the model and therefore destroyed after it, once the model has waited
        // for its jobs.
        ObjectStore store(blocked);
        ObjectLibraryModel library(store, nullptr);
        library.reload();
        QTRY_VERIFY(!library.error().isEmpty());
        QCOMPARE(library.count(), 0);
    }

private:
    // Declared before the store so that, at the end, the store is destroyed first and its folder
    // afterwards.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<ObjectStore> store_;
};

// Supplies main() with an application object, which the event loop needs to deliver the queued
// results.
QTEST_MAIN(ObjectLibraryModelTest)
#include "ObjectLibraryModel_test.moc"
