/*
 * Drives the library model against real repositories in temporary folders. Two exported house
 * files and a damaged copy are prepared once and shared by the import tests. Tests that need a
 * library create folder, repository and model in that order, so the model is destroyed first and
 * waits for its jobs while the folder still exists. Results arrive through the event loop, so the
 * QTRY macros, which keep it running, stand where an outcome is awaited.
 */
#include "platform/files/Files.h"
#include "VantrelKit/App/qt/HouseLibraryModel.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <ctime>
#include <filesystem>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::DemoHouse;
using vantrel::HouseDocument;
using vantrel::HouseLibraryModel;
using vantrel::HouseRepository;
using vantrel::HouseSummary;
namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

// Gives a URL with the file scheme, the form in which the model recognises a local file.
QUrl urlOf(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// Reads the same maps the screen binds to, so the key names are tested along with the values.
QStringList namesOf(const HouseLibraryModel& model) {
    QStringList names;
    for (const QVariant& row : model.houses())
        names << row.toMap().value("name").toString();
    return names;
}

// Keeps the row order, so comparing two such lists also notices rows that have moved.
QStringList idsOf(const HouseLibraryModel& model) {
    QStringList ids;
    for (const QVariant& row : model.houses())
        ids << row.toMap().value("id").toString();
    return ids;
}

} // namespace

// Qt Test runs initTestCase() first and then the other slots in the order of their declaration.
// rowTexts_data() is no test itself but supplies the rows for rowTexts().
class HouseLibraryModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        // Dates are shown in local time; the test's times are in UTC.
        qputenv("TZ", "UTC");
        // Makes the C library read the changed TZ; a zone it had cached before could otherwise
        // stay in use.
        tzset();
        // dateText() formats for this default, so the expected texts hold whatever the machine's
        // own settings are.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Two exported house files to hand to the library.
        HouseRepository source(pathOf(files_) / "Source" / "Houses");
        first_ = DemoHouse::make();
        first_.name = "Harbour flat";
        // With the mark cleared, the detail text of the imported flat ends without SYNTHETIC,
        // unlike that of the cabin.
        first_.isDemo = false;
        source.save(first_);
        firstArchive_ = source.exportHouse(first_);
        HouseDocument second = DemoHouse::make();
        second.name = "Cabin";
        source.save(second);
        secondArchive_ = source.exportHouse(second);
        // A byte of the trailing digest flipped.
        platform::Bytes bytes = platform::files::readAll(firstArchive_);
        // XOR with 1 changes the byte whatever its value was, and the file keeps its length, so
        // the import meets wrong content and not a truncated file.
        bytes[bytes.size() - 10] ^= 0x01;
        damagedArchive_ = pathOf(files_) / "damaged.nestorvale";
        platform::files::writeAtomically(damagedArchive_, bytes);
    }

    // The four rows cover the combinations of the two marks and fix their order, video before
    // SYNTHETIC. A count of 0 is still written out.
    void rowTexts_data() {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("objects");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("detail");
        QTest::newRow("plain") << 3 << 14 << false << false << "3 rooms · 14 objects";
        QTest::newRow("video") << 1 << 0 << true << false << "1 rooms · 0 objects · video";
        QTest::newRow("demo") << 2 << 9 << false << true << "2 rooms · 9 objects · SYNTHETIC";
        QTest::newRow("both") << 2 << 9 << true << true
                              << "2 rooms · 9 objects · video · SYNTHETIC";
    }

    void rowTexts() {
        QFETCH(int, rooms);
        QFETCH(int, objects);
        QFETCH(bool, video);
        QFETCH(bool, demo);
        QFETCH(QString, detail);
        HouseSummary summary;
        summary.rooms = rooms;
        summary.objects = objects;
        summary.hasVideo = video;
        summary.isDemo = demo;
        QCOMPARE(HouseLibraryModel::detailText(summary), detail);
    }

    void dateInTheUsersLocale() {
        HouseSummary summary;
        summary.modifiedAt = *platform::dates::parseIso8601("2026-03-14T17:26:53Z");
        // 17:26 UTC becomes 5:26 PM. The escape is the narrow no-break space that the locale data
        // puts before PM, so an ordinary space would not match.
        QCOMPARE(HouseLibraryModel::dateText(summary), QStringLiteral("Mar 14, 5:26\u202FPM"));
        // dateText() asks for the default locale at each call, so the same instant now reads day
        // before month on a 24-hour clock.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(HouseLibraryModel::dateText(summary), QStringLiteral("14. März, 17:26"));
        // The default applies to the whole process, so it is put back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void emptyLibrary() {
        QTemporaryDir documents;
        HouseRepository repository(pathOf(documents) / "Houses");
        HouseLibraryModel model(repository, nullptr);
        // Attached before appear(), so that a signal from the first listing would be counted.
        QSignalSpy changed(&model, &HouseLibraryModel::housesChanged);
        QVERIFY(!model.loaded());
        model.appear();
        QTRY_VERIFY(model.loaded());
        QCOMPARE(changed.count(), 0); // nothing new to show
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.countText(), QStringLiteral("0 saved"));
        QVERIFY(model.error().isEmpty());
        QVERIFY(!model.hasSelected());
        // The scan screen opens and closes; without a saved scan nothing
        // opens after it.
        QSignalSpy scanning(&model, &HouseLibraryModel::scanningChanged);
        model.scan();
        QVERIFY(model.scanning());
        model.closeScan();
        QVERIFY(!model.scanning());
        // One change for opening the scan screen and one for closing it.
        QCOMPARE(scanning.count(), 2);
        QVERIFY(!model.hasSelected());
        QVERIFY(model.error().isEmpty());
    }

    // The app shell hands a file before the screen appears and another one
    // while it is shown: each is imported once, after the first listing,
    // and opened.
    void incomingFilesAreImportedOnceAndOpened() {
        QTemporaryDir documents;
        HouseRepository repository(pathOf(documents) / "Houses");
        HouseLibraryModel model(repository, nullptr);
        QSignalSpy working(&model, &HouseLibraryModel::workingChanged);
        QSignalSpy incoming(&model, &HouseLibraryModel::incomingURLChanged);

        model.setIncomingURL(urlOf(firstArchive_));
        // Gives a premature import the chance to show itself before the next check.
        QCoreApplication::processEvents();
        QVERIFY(!model.working()); // waits for the first listing
        QSignalSpy loaded(&model, &HouseLibraryModel::loadedChanged);
        QCOMPARE(model.incomingURL(), urlOf(firstArchive_));

        model.appear();
        // Waiting for !working() first would pass at once, because the import does not begin until
        // the listing has arrived. The selection is the first sign that it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(model.hasSelected(), 30000);
        QTRY_VERIFY(!model.working());
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
        QVERIFY(model.incomingURL().isEmpty());
        QCOMPARE(incoming.count(), 2); // handed, then taken
        // Once on and once off: the listing made by appear() does not count as work.
        QCOMPARE(working.count(), 2);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(model.selectedName(), QStringLiteral("Harbour flat"));
        QCOMPARE(model.selectedDetail(), HouseLibraryModel::detailText(HouseSummary::from(first_)));
        QCOMPARE(namesOf(model), QStringList{"Harbour flat"});
        QVERIFY(model.selectedID() != QString::fromStdString(first_.id.text())); // a copy

        model.closeHouse();
        QVERIFY(!model.hasSelected());
        // The library has been read by now, so the setter takes the file itself: the property is
        // empty and work has begun before the event loop runs again.
        model.setIncomingURL(urlOf(secondArchive_));
        QVERIFY(model.incomingURL().isEmpty());
        QVERIFY(model.working());
        QTRY_VERIFY_WITH_TIMEOUT(!model.working(), 30000);
        QCOMPARE(model.selectedName(), QStringLiteral("Cabin"));
        QCOMPARE(namesOf(model).size(), 2);

        // Appearing again imports nothing more.
        model.appear();
        model.reload();
        // Nothing signals that an import did not happen, so the test allows some time for an
        // unwanted one to appear before it counts.
        QTest::qWait(200);
        QCOMPARE(repository.list().size(), 2u);
        QCOMPARE(model.count(), 2);
    }

    void damagedFileLeavesTheListAlone() {
        QTemporaryDir documents;
        HouseRepository repository(pathOf(documents) / "Houses");
        repository.save(DemoHouse::make());
        HouseLibraryModel model(repository, nullptr);
        model.appear();
        QTRY_COMPARE(model.count(), 1);
        const QStringList before = idsOf(model);
        // Attached after the first listing, so a count above 0 would come from the failed import.
        QSignalSpy changed(&model, &HouseLibraryModel::housesChanged);

        // The import throws before a new list is read, so the outcome carries a message and
        // neither house nor rows.
        model.importHouse(urlOf(damagedArchive_));
        QVERIFY(model.working());
        QTRY_VERIFY_WITH_TIMEOUT(!model.working(), 30000);
        QCOMPARE(model.error(), QStringLiteral("This house file failed its integrity check."));
        QVERIFY(!model.hasSelected());
        QCOMPARE(idsOf(model), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(repository.list().size(), 1u);

        // Not a house file at all, and an address that is not a file.
        model.setError(QString());
        model.importHouse(urlOf(pathOf(files_) / "missing.nestorvale"));
        QTRY_VERIFY(!model.working());
        QVERIFY(!model.error().isEmpty());
        // Emptied again, because the message of the previous import would otherwise satisfy the
        // next check.
        model.setError(QString());
        // A scheme other than file is turned into an empty path, so nothing is fetched and the
        // import fails in the repository.
        model.importHouse(QUrl(QStringLiteral("https://example.com/a.nestorvale")));
        QTRY_VERIFY(!model.working());
        QVERIFY(!model.error().isEmpty());
        QCOMPARE(idsOf(model), before);
    }

    void demoTwiceMakesTwoHouses() {
        QTemporaryDir documents;
        HouseRepository repository(pathOf(documents) / "Houses");
        HouseLibraryModel model(repository, nullptr);
        model.appear();
        // There is no need to wait for appear(): its listing is ahead in the serial queue, and the
        // demo's own list is applied after it.
        model.demo();
        QVERIFY(model.working());
        model.demo(); // ignored while one runs
        QTRY_VERIFY_WITH_TIMEOUT(!model.working(), 30000);
        QVERIFY(model.hasSelected());
        const QString firstID = model.selectedID();
        model.closeHouse();
        // The reload queued by closeHouse() is not counted as work, so this demo is accepted
        // straight away.
        model.demo();
        QTRY_VERIFY_WITH_TIMEOUT(!model.working(), 30000);
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
        QCOMPARE(model.count(), 2);
        QCOMPARE(model.countText(), QStringLiteral("2 saved"));
        QVERIFY(model.selectedID() != firstID);
        // Both sides are upper-case UUID texts, so the selected id can be looked up among the rows
        // as it is.
        QVERIFY(idsOf(model).contains(model.selectedID()));
        for (const QVariant& row : model.houses()) {
            QVERIFY(row.toMap().value("isDemo").toBool());
            QVERIFY(row.toMap().value("detail").toString().endsWith(" · SYNTHETIC"));
        }
    }

    void anOpenedHouseHasAReviewThatClosingSaves() {
        QTemporaryDir documents;
        HouseRepository repository(pathOf(documents) / "Houses");
        HouseLibraryModel model(repository, nullptr);
        model.appear();
        QVERIFY(!model.review());
        model.demo();
        QTRY_VERIFY_WITH_TIMEOUT(!model.working(), 30000);
        // A QPointer turns null when its object is deleted, which lets the end of the test observe
        // the release without touching freed memory.
        QPointer<vantrel::HouseReviewModel> review = model.review();
        QVERIFY(review);
        QCOMPARE(QString::fromStdString(review->house().id.text()), model.selectedID());
        QCOMPARE(review->parent(), &model);

        review->updateHouse(QStringLiteral("Renamed on review"), QString());
        QSignalSpy selected(&model, &HouseLibraryModel::selectedChanged);
        // The review is flushed within this call, so the repository can be read directly below
        // without waiting. The rows follow later, with the queued reload.
        model.closeHouse();
        // House and review go in a single change, so the screen does not see one without the
        // other.
        QCOMPARE(selected.count(), 1);
        QVERIFY(!model.review());
        // Every change was saved before the library reads itself again.
        QCOMPARE(repository.list().front().name, std::string("Renamed on review"));
        QTRY_COMPARE(namesOf(model), QStringList{QStringLiteral("Renamed on review")});
        QTRY_VERIFY(!review); // released once the screen has let go
    }

    void deleteAsksFirst() {
        QTemporaryDir documents;
        HouseRepository repository(pathOf(documents) / "Houses");
        HouseDocument kept = DemoHouse::make();
        kept.name = "Kept";
        HouseDocument doomed = DemoHouse::make();
        doomed.name = "Doomed";
        repository.save(kept);
        repository.save(doomed);
        HouseLibraryModel model(repository, nullptr);
        model.appear();
        QTRY_COMPARE(model.count(), 2);
        const QString id = QString::fromStdString(doomed.id.text());

        // Passed in lower case on purpose: the lookup ignores case, and deletingID must still come
        // back in the form of the rows.
        model.requestDelete(id.toLower());
        QCOMPARE(model.deletingID(), id);
        QCOMPARE(model.deletingName(), QStringLiteral("Doomed"));
        model.cancelDelete();
        QVERIFY(model.deletingID().isEmpty());
        model.confirmDelete(); // nothing awaits confirmation any more
        // A removal, had one been started, would be ahead in the queue, so this listing would show
        // the missing row.
        model.reload();
        QTest::qWait(200);
        QCOMPARE(repository.list().size(), 2u);
        QCOMPARE(model.count(), 2);

        model.requestDelete(id);
        model.confirmDelete();
        // The question is cleared within confirmDelete(), while the removal still runs on the
        // executor; that is why the rows below are awaited and this is not.
        QVERIFY(model.deletingID().isEmpty());
        QTRY_COMPARE(namesOf(model), QStringList{"Kept"});
        QCOMPARE(repository.list().size(), 1u);
        QVERIFY(model.error().isEmpty());

        // Opening a row loads the house; an id gone meanwhile explains.
        model.open(QString::fromStdString(kept.id.text()));
        QTRY_VERIFY(model.hasSelected());
        QCOMPARE(model.selectedName(), QStringLiteral("Kept"));
        model.closeHouse();
        // The id is well formed, so the work does start and the failure comes from load(): an
        // error and no house.
        model.open(id);
        QTRY_VERIFY(!model.working());
        QVERIFY(!model.hasSelected());
        QVERIFY(!model.error().isEmpty());
    }

private:
    // Lives as long as the test object, since the exported files are used by several tests;
    // QTemporaryDir deletes the folder when it is destroyed.
    QTemporaryDir files_;
    HouseDocument first_;
    fs::path firstArchive_;
    fs::path secondArchive_;
    fs::path damagedArchive_;
};

// An application object without a GUI is enough: the model needs an event loop to deliver its
// queued results, but no window.
QTEST_GUILESS_MAIN(HouseLibraryModelTest)
#include "HouseLibraryModel_test.moc"
