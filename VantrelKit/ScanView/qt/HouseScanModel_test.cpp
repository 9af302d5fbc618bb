/*
 * Drives house scans without hardware: a simulated camera films a built-in scene in stepped time,
 * the test turns it by hand, and the model's properties, signals and saved document are compared
 * with expected values. One slot checks what is shown before a start, including setups that cannot
 * scan. The other follows a single scan from naming the house to opening the result in the library
 * and in a review. Both work on a repository in a temporary directory that is made anew for each
 * slot. Frames come from stepCamera(), so the pictures and the scan's timers do not depend on the
 * speed of the machine.
 */
#include "platform/depth_session/replay/RecordedSimulation.h"
#include "platform/depth_session/replay/ReplayDepthSession.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "VantrelKit/App/qt/HouseLibraryModel.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewPresenter.h"
#include "VantrelKit/ScanView/qt/HouseScanModel.h"
#include "VantrelKit/ScanView/qt/RoomOutlineItem.h"

#include <filesystem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using platform::depth::Mat4;
using platform::depth::Vec3;
using platform::depth::sim::Scene;
using platform::depth::sim::SimulatedDepthSession;
using vantrel::HouseDocument;
using vantrel::HouseLibraryModel;
using vantrel::HouseRepository;
using vantrel::HouseScanModel;

namespace {

// The built-in house filmed at a tiny picture in stepped time: depth, which
// tracking and the room capture look at, keeps the sensor's size.
std::unique_ptr<SimulatedDepthSession> houseCamera() {
    Scene scene = Scene::builtIn("house");
    scene.videoFormats = {{64, 48, 3}};
    platform::depth::sim::SimulationOptions options;
    // Frames now wait for a step, which stepCamera() asks for; without this the number of frames
    // filmed would depend on how long the test takes.
    options.steppedTime = true;
    return std::make_unique<SimulatedDepthSession>(std::move(scene), options);
}

// Looks around the living room from its middle, low and then level.
void lookAround(HouseScanModel& scan) {
    const Vec3 middle{2.5f, 1.4f, 2.0f};
    // Two turns of 13 poses, one turn per pitch, from 0 to 360 degrees in steps of 30: 26 frames
    // in all, the last heading of a turn repeating its first.
    for (const float pitch : {-25.0f, 5.0f})
        for (int i = 0; i <= 12; ++i) {
            // The pose has to be set before the step, because the step films from wherever the
            // camera stands at that moment.
            scan.simulatedCamera()->setManualPose(Mat4::translation(middle) *
                                                  Mat4::yawPitchRoll(30.0f * i, pitch, 0));
            // A failed comparison returns from this helper but not from the calling slot, which
            // runs on and is still reported as failed.
            QCOMPARE(scan.stepCamera(1), 1);
        }
}

} // namespace

class HouseScanModelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test slot, so no slot sees houses that another one saved.
    void init() {
        // Replacing the pointer deletes the previous slot's directory along with its contents.
        documents_ = std::make_unique<QTemporaryDir>();
        QVERIFY(documents_->isValid());
        repository_ = std::make_unique<HouseRepository>(
            std::filesystem::path(documents_->path().toStdString()) / "Houses");
        repository_->prepare();
    }

    // What the screen shows before the start, for each kind of scan.
    void settingBeforeTheStart() {
        HouseDocument house = vantrel::DemoHouse::make();
        house.name = "Hill Cottage";
        house.isDemo = false;
        // The two flags choose which optional constructor arguments are passed; the fields after
        // them are the expected values. `name` labels the failures of the QVERIFY2 checks.
        struct Case {
            const char* name;
            bool continuing;
            bool replacing;
            QString houseName, roomName, title, button;
            bool recordVideo;
        };
        // A new house starts at "Room 1", and adding to a house of n rooms suggests room n + 1.
        // Re-recording keeps the name of the room replaced, here the second one, so the demo house
        // must have at least two rooms.
        const Case cases[] = {
            {"new house", false, false, "My house", "Room 1", "Start with one room.",
             "Start scanning", true},
            {"adding rooms", true, false, "Hill Cottage",
             QStringLiteral("Room %1").arg(house.rooms.size() + 1), "Add to your house.",
             "Find my position", false},
            {"re-recording", true, true, "Hill Cottage",
             QString::fromStdString(house.rooms[1].name), "Re-record this room.",
             "Find my position", false},
        };
        for (const Case& c : cases) {
            HouseScanModel scan(houseCamera(), "Simulated camera · house scene", *repository_,
                                c.continuing ? std::optional(house) : std::nullopt,
                                c.replacing ? std::optional(house.rooms[1].id) : std::nullopt,
                                true);
            QVERIFY2(scan.supported(), c.name);
            QVERIFY2(scan.simulated(), c.name);
            QCOMPARE(scan.phase(), QStringLiteral("ready"));
            QCOMPARE(scan.continuing(), c.continuing);
            QCOMPARE(scan.replacingRoom(), c.replacing);
            QCOMPARE(scan.houseName(), c.houseName);
            QCOMPARE(scan.roomName(), c.roomName);
            QCOMPARE(scan.recordVideo(), c.recordVideo);
            QCOMPARE(scan.startTitle(), c.title);
            QCOMPARE(scan.startButton(), c.button);
            QVERIFY(scan.canStart());
            QVERIFY(scan.canClose());
            QVERIFY(!scan.started());
            // The rooms already in the house count as completed, and when re-recording that
            // includes the room about to be replaced.
            QCOMPARE(scan.completedRoomCount(), c.continuing ? int(house.rooms.size()) : 0);
            QCOMPARE(scan.stepCamera(1), 0); // nothing films before the start
        }

        // Without a depth camera the screen explains and nothing starts.
        HouseScanModel none(nullptr, QString(), *repository_, std::nullopt, std::nullopt, false);
        QVERIFY(!none.supported());
        QVERIFY(!none.canStart());
        QVERIFY(none.startButton().isEmpty());
        QVERIFY(!none.unsupportedNote().isEmpty());
        // start() is called although canStart() is false: it has to leave the phase alone rather
        // than rely on the screen to hold the button back.
        none.start();
        QCOMPARE(none.phase(), QStringLiteral("ready"));

        // A replaying camera has no room capture: the same explanation.
        platform::depth::ReplayOptions replay;
        replay.steppedTime = true;
        HouseScanModel replayed(std::make_unique<platform::depth::ReplayDepthSession>(
                                    std::make_unique<platform::depth::testing::RecordedSimulation>(
                                        platform::depth::sim::Scene::builtIn("house"),
                                        platform::depth::VideoFormat{64, 48, 2}, 1),
                                    replay),
                                "Replayed capture · hall", *repository_, std::nullopt, std::nullopt,
                                true);
        QVERIFY(replayed.replayed());
        QVERIFY(!replayed.supported());
        QVERIFY(!replayed.canStart());
        // Compared with the other model's note instead of a literal, so the wording can change
        // without touching this test.
        QCOMPARE(replayed.unsupportedNote(), none.unsupportedNote());
        replayed.start();
        QCOMPARE(replayed.phase(), QStringLiteral("ready"));
    }

    // A house named on the screen, one room scanned with its outlines
    // drawn, saved into the library, which opens it once the screen closes.
    void scanSavesAndTheLibraryOpensTheHouse() {
        HouseScanModel scan(houseCamera(), "Simulated camera · house scene", *repository_,
                            std::nullopt, std::nullopt, true);
        // The spy is connected before the start so that no emission can be missed.
        QSignalSpy saved(&scan, &HouseScanModel::saved);
        scan.setHouseName(QStringLiteral("Flat 3"));
        scan.setRoomName(QStringLiteral("Lounge"));
        scan.setRecordVideo(false);
        QCOMPARE(scan.houseName(), QStringLiteral("Flat 3"));
        scan.start();
        // QTRY_COMPARE keeps the event loop running while it waits, so a phase change that arrives
        // through an event can get through.
        QTRY_COMPARE(scan.phase(), QStringLiteral("scanning"));
        QVERIFY(scan.started());
        QCOMPARE(scan.mode(), QStringLiteral("SCANNING"));
        QCOMPARE(scan.saveButton(), QStringLiteral("Finish & save house"));

        // The item is in no window, so its timer stays off; its edges come from the scan's state
        // changes and the explicit refresh() below.
        vantrel::RoomOutlineItem outlines;
        outlines.setSize(QSizeF(640, 480));
        outlines.setModel(&scan);
        lookAround(scan);
        QVERIFY(scan.objectCount() > 0);
        // The room being scanned does not count as saved yet, hence the 0.
        QCOMPARE(scan.statusLine(),
                 QStringLiteral("0 rooms saved · %1 objects in view").arg(scan.objectCount()));
        QVERIFY(scan.scanningLine().endsWith(QStringLiteral(" mesh sections · video off")));
        outlines.refresh();
        QVERIFY(outlines.segmentCount() > 0);

        // Save while scanning: the room is finished first, then saved
        // without a second press; Close waits meanwhile.
        scan.finishHouse();
        QVERIFY(!scan.canClose());
        // Finishing the room and saving it both have to fit in this wait, so it is given 20
        // seconds instead of the default 5.
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() == 1, 20000);
        QCOMPARE(scan.phase(), QStringLiteral("saved"));
        const QString id = saved.at(0).at(0).toString();
        QCOMPARE(id, scan.savedHouseID());
        // Loaded back through the repository, so the checks below look at what was stored and not
        // at the model's own copy.
        const HouseDocument stored = repository_->load(*platform::Uuid::parse(id.toStdString()));
        QCOMPARE(QString::fromStdString(stored.name), QStringLiteral("Flat 3"));
        QCOMPARE(stored.rooms.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(stored.rooms[0].name), QStringLiteral("Lounge"));

        HouseLibraryModel library(*repository_, nullptr);
        library.scan();
        QVERIFY(library.scanning());
        library.scanSaved(&scan);
        QVERIFY(!library.hasSelected()); // not before the screen has closed
        library.closeScan();
        QVERIFY(!library.scanning());
        QVERIFY(library.hasSelected());
        QCOMPARE(library.selectedID(), id);
        // The selection is there as soon as the screen closes, but the list may fill later, hence
        // the wait.
        QTRY_COMPARE(library.count(), 1);

        // A review that started the scan shows the house the scan saved,
        // its first object selected, without saving it again.
        HouseDocument before = stored;
        // Same id but no rooms: the review starts with a house that differs from the saved one, so
        // the comparison below can succeed only if it takes over the scan's result.
        before.rooms.clear();
        vantrel::HouseReviewModel review(before, *repository_);
        vantrel::HouseReviewPresenter presenter;
        presenter.setModel(&review);
        presenter.scan(QString());
        QVERIFY(presenter.scanning());
        QCOMPARE(presenter.scanHouseID(), id);
        const int revision = review.revision();
        presenter.scanSaved(&scan);
        presenter.closeScan();
        QVERIFY(!presenter.scanning());
        QCOMPARE(review.house(), *scan.savedHouse());
        QVERIFY(review.revision() > revision);
        // Guards the next check, since front() on an empty list is undefined.
        QVERIFY(!stored.objects().empty());
        QVERIFY(review.selectedID() == stored.objects().front().id);
    }

private:
    // Declared before the repository and therefore destroyed after it, so the directory outlives
    // the object that works in it.
    std::unique_ptr<QTemporaryDir> documents_;
    std::unique_ptr<HouseRepository> repository_;
};

// Supplies main() with an application object and runs the slots. The .moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(HouseScanModelTest)
#include "HouseScanModel_test.moc"
