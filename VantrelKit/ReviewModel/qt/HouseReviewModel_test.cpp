#include "platform/video_file/TestMovies.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewModel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

using vantrel::DemoHouse;
using vantrel::HouseDocument;
using vantrel::HouseItem;
using vantrel::HouseRepository;
using vantrel::HouseReviewModel;
using vantrel::MapMode;
using vantrel::Point3;
using vantrel::VideoFrame;
using Export = vantrel::HouseReviewModel::Export;
namespace fs = std::filesystem;
namespace movies = platform::video::testing;

namespace {

const HouseItem& itemNamed(const HouseDocument& house, const std::string& name) {
    const auto it = std::find_if(house.items.begin(), house.items.end(),
                                 [&](const HouseItem& item) { return item.name == name; });
    if (it == house.items.end())
        qFatal("no item %s", name.c_str());
    return *it;
}

QString idOf(const HouseItem& item) {
    return QString::fromStdString(item.id.text());
}

std::vector<std::string> names(const std::vector<HouseItem>& items) {
    std::vector<std::string> list;
    for (const HouseItem& item : items)
        list.push_back(item.name);
    return list;
}

// A camera at `position` looking along −z, for 160 × 120 pictures.
VideoFrame frameAt(std::int64_t ticks, float x, float y, float z, const char* tracking) {
    VideoFrame frame;
    frame.ticks = ticks;
    vantrel::Matrix4 m = vantrel::identityMatrix;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    frame.camera = vantrel::Pose(m);
    frame.width = 160;
    frame.height = 120;
    frame.fx = 100;
    frame.fy = 100;
    frame.cx = 80;
    frame.cy = 60;
    frame.tracking = tracking;
    return frame;
}

// The test movie's frame i has a body whose red level encodes i (neighbours
// differ by 11; lossy coding moves it by a few levels).
bool showsFrame(const QImage& image, int index) {
    const QRgb body = image.pixel(image.width() * 3 / 4, image.height() * 3 / 4);
    return std::abs(qRed(body) - movies::levelOf(index)) <= 4;
}

// The library keeps dates to the whole second; everything else as edited.
void compareSaved(HouseDocument stored, const HouseDocument& edited) {
    QVERIFY(std::chrono::abs(stored.modifiedAt - edited.modifiedAt) < std::chrono::seconds(1));
    stored.modifiedAt = edited.modifiedAt;
    QCOMPARE(stored, edited);
}

constexpr std::int64_t frameTicks = 2000; // 30 frames a second

} // namespace

class HouseReviewModelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<HouseRepository> repository_;

    // The demo house, saved in the library.
    HouseDocument savedDemo() {
        HouseDocument house = DemoHouse::make();
        repository_->save(house);
        return house;
    }

    // The demo house with a four-frame movie: frames 0–2 look at the sofa
    // from 2.6 m in front of it (over the coffee table), frame 3 looks away
    // and has limited tracking.
    HouseDocument savedFilmedDemo() {
        HouseDocument house = DemoHouse::make();
        const HouseItem& sofa = itemNamed(house, "Sofa");
        const auto centre = sofa.pose.matrix();
        for (int i = 0; i < 3; ++i)
            house.videoFrames.push_back(
                frameAt(i * frameTicks, centre[12], 0.7f, centre[14] + 2.6f, "normal"));
        house.videoFrames.push_back(frameAt(3 * frameTicks, 40, 0.7f, 40, "limited"));

        const fs::path movie = fs::path(dir_->path().toStdString()) / "capture.mov";
        platform::video::MovieSettings settings;
        settings.width = 160;
        settings.height = 120;
        settings.averageBitRate = 400'000;
        settings.maximumKeyFrameInterval = 30;
        movies::writeMovie(movie, settings, {0, frameTicks, 2 * frameTicks, 3 * frameTicks},
                           4 * frameTicks);
        repository_->save(house, movie);
        return house;
    }

    static void waitForFrame(HouseReviewModel& model, int index) {
        QTRY_COMPARE(model.loadedVideoIndex(), index);
        QCOMPARE(model.videoIndex(), index);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        repository_ = std::make_unique<HouseRepository>(fs::path(dir_->path().toStdString()) /
                                                        "Documents" / "Houses");
        repository_->prepare();
    }

    void cleanup() {
        repository_.reset();
        dir_.reset();
    }

    void startsOnTheFirstObjectOrNothing() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        QCOMPARE(model.selectedID(), itemNamed(demo, "Sofa").id);
        QCOMPARE(model.mode(), MapMode::model);
        QCOMPARE(model.customName(), QStringLiteral("Custom object"));
        QCOMPARE(model.loadedVideoIndex(), -1);
        QCOMPARE(model.measurementPrompt(),
                 QStringLiteral("1 · Tap the object’s lower front-left corner on the mesh."));

        HouseDocument bare = demo;
        std::erase_if(bare.items, [](const HouseItem& item) { return item.isObject(); });
        HouseReviewModel empty(bare, *repository_);
        QVERIFY(!empty.selectedID());
        QVERIFY(!empty.selected());
        QVERIFY(empty.visibleObjects().empty());
    }

    void everyFieldIsObservableByItsName() {
        const QMetaObject& meta = HouseReviewModel::staticMetaObject;
        for (const char* name : {"house",
                                 "selectedID",
                                 "selectedRoomID",
                                 "mode",
                                 "unit",
                                 "revision",
                                 "reset",
                                 "panning",
                                 "error",
                                 "working",
                                 "share",
                                 "measuring",
                                 "points",
                                 "customName",
                                 "videoIndex",
                                 "videoImage",
                                 "loadedVideoIndex",
                                 "playing",
                                 "videoMessage",
                                 "findingVideo",
                                 "search",
                                 "savedAt"}) {
            const int index = meta.indexOfProperty(name);
            QVERIFY2(index >= 0, name);
            QVERIFY2(meta.property(index).hasNotifySignal(), name);
        }
    }

    void selectingAnotherRoomsObjectShowsTheWholeHouse() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        const auto living = demo.rooms[0].id;
        QSignalSpy resets(&model, &HouseReviewModel::resetChanged);

        model.setSelectedRoomID(living);
        model.select(itemNamed(demo, "Coffee table").id); // same room
        model.select(std::nullopt);                       // clearing the selection
        QCOMPARE(model.selectedRoomID(), living);
        QCOMPARE(resets.count(), 0);

        model.select(idOf(itemNamed(demo, "Refrigerator"))); // the kitchen's
        QCOMPARE(model.selectedID(), itemNamed(demo, "Refrigerator").id);
        QVERIFY(!model.selectedRoomID());
        QCOMPARE(model.reset(), 1);

        // An item without a room lies outside every room filter too.
        HouseDocument house = demo;
        house.items.back().roomID.reset();
        HouseReviewModel roomless(house, *repository_);
        roomless.setSelectedRoomID(living);
        roomless.select(house.items.back().id);
        QVERIFY(!roomless.selectedRoomID());
        QCOMPARE(roomless.reset(), 1);
    }

    void inventoryFilters() {
        HouseDocument house = savedDemo();
        HouseItem& counter = house.items.back();
        QCOMPARE(counter.name, std::string("Counter"));
        counter.roomID.reset();
        for (HouseItem& item : house.items)
            if (item.name == "Sofa")
                item.category = "Seating";
        HouseReviewModel model(house, *repository_);

        using Names = std::vector<std::string>;
        QCOMPARE(names(model.visibleObjects()), (Names{"Sofa", "Coffee table", "Armchair",
                                                       "Dining table", "Refrigerator", "Counter"}));
        model.setSelectedRoomID(house.rooms[0].id);
        QCOMPARE(names(model.visibleObjects()),
                 (Names{"Sofa", "Coffee table", "Armchair", "Counter"}));
        model.setSelectedRoomID(house.rooms[1].id);
        QCOMPARE(names(model.visibleObjects()), (Names{"Dining table", "Refrigerator", "Counter"}));

        model.setSelectedRoomID(std::nullopt);
        const struct {
            const char* search;
            Names expected;
        } cases[] = {
            {"TABLE", {"Coffee table", "Dining table"}},
            {"seat", {"Sofa"}},                      // the category only
            {" ", {"Coffee table", "Dining table"}}, // not trimmed
            {"Lamp", {}},
        };
        for (const auto& c : cases) {
            model.setSearch(QString::fromUtf8(c.search));
            QCOMPARE(names(model.visibleObjects()), c.expected);
        }
    }

    void markingAnObject() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        model.addPoint(Point3{0, 0, 0}); // not measuring yet
        QVERIFY(model.points().empty());

        model.setPlaying(true);
        model.beginMeasurement();
        QCOMPARE(model.mode(), MapMode::mesh);
        QVERIFY(model.measuring());
        QVERIFY(!model.selectedID());
        QVERIFY(!model.playing());

        model.addPoint(Point3{0, 0, 0});
        model.addPoint(QVector3D(1, 0, 0));
        model.addPoint(Point3{0, 1, 0});
        model.saveMeasuredObject();
        QCOMPARE(model.error(), QStringLiteral("Choose four corners to measure an object."));
        QCOMPARE(model.points().size(), std::size_t(3));
        QVERIFY(model.measuring());
        QCOMPARE(model.revision(), 0);

        model.setError(QString());
        model.addPoint(Point3{0, 0, 1});
        model.addPoint(Point3{5, 5, 5}); // a fifth corner
        QCOMPARE(model.points().size(), std::size_t(4));
        QCOMPARE(model.points().back(), (Point3{0, 0, 1}));
        QCOMPARE(model.measurementPrompt(),
                 QStringLiteral("Review the four points, name the object, then save it."));

        const auto kitchen = demo.rooms[1].id;
        model.setSelectedRoomID(kitchen);
        model.setCustomName(QStringLiteral("   \n\t "));
        model.saveMeasuredObject();
        QVERIFY(model.error().isEmpty());
        const HouseItem& added = model.house().items.back();
        QCOMPARE(added.name, std::string("Custom object"));
        QCOMPARE(added.roomID, kitchen);
        QCOMPARE(model.selectedID(), added.id);
        QVERIFY(!model.measuring());
        QVERIFY(model.points().empty());
        QCOMPARE(model.revision(), 1);
        QCOMPARE(model.customName(), QStringLiteral("   \n\t "));

        model.beginMeasurement();
        for (const Point3& p : {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 1, 0}, Point3{0, 0, 1}})
            model.addPoint(p);
        model.setCustomName(QStringLiteral("  ") + QString(250, QLatin1Char('x')));
        model.saveMeasuredObject();
        QCOMPARE(model.house().items.back().name, std::string(200, 'x'));

        model.flush();
        QCOMPARE(repository_->load(demo.id).items, model.house().items);
    }

    void editing() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        const auto sofa = itemNamed(demo, "Sofa").id;
        const auto findItem = [&](const platform::Uuid& id) {
            return std::find_if(model.house().items.begin(), model.house().items.end(),
                                [&](const HouseItem& item) { return item.id == id; });
        };

        // Characters, not bytes, are counted; notes are kept exactly.
        model.updateItem(sofa, QStringLiteral(" ") + QString(250, QChar(u'é')),
                         QStringLiteral("  worn\n  "));
        std::string e200;
        for (int i = 0; i < 200; ++i)
            e200 += "é";
        QCOMPARE(findItem(sofa)->name, e200);
        QCOMPARE(findItem(sofa)->notes, std::string("  worn\n  "));
        QCOMPARE(model.revision(), 1);
        model.updateItem(sofa, QStringLiteral("  \n "), QString());
        QCOMPARE(findItem(sofa)->name, e200);
        QCOMPARE(findItem(sofa)->notes, std::string());
        QCOMPARE(model.revision(), 2);
        model.updateItem(platform::Uuid::random(), QStringLiteral("Ghost"), QString());
        QCOMPARE(model.revision(), 2);

        // Structure is not removable; removing the selected object clears it.
        const auto wall = itemNamed(demo, "Back wall").id;
        model.removeObject(wall);
        QVERIFY(findItem(wall) != model.house().items.end());
        QCOMPARE(model.revision(), 2);
        model.removeObject(idOf(itemNamed(demo, "Sofa")));
        QVERIFY(findItem(sofa) == model.house().items.end());
        QVERIFY(!model.selectedID());
        QCOMPARE(model.revision(), 3);

        // A refused room name is still recorded as a change.
        model.renameRoom(demo.rooms[0].id, QStringLiteral("   "));
        QCOMPARE(model.house().rooms[0].name, demo.rooms[0].name);
        QCOMPARE(model.revision(), 4);
        model.renameRoom(demo.rooms[0].id, QStringLiteral(" Lounge "));
        QCOMPARE(model.house().rooms[0].name, std::string("Lounge"));

        model.updateHouse(QStringLiteral(" "), QStringLiteral(" n "));
        QCOMPARE(model.house().name, demo.name);
        QCOMPARE(model.house().notes, std::string(" n "));
        QCOMPARE(model.revision(), 6);
        QVERIFY(model.house().modifiedAt >= demo.modifiedAt);
        model.flush();
        compareSaved(repository_->load(demo.id), model.house());
    }

    void replacingAfterACaptureSavesNothing() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        model.setSelectedRoomID(demo.rooms[1].id);
        const HouseDocument captured = DemoHouse::make();
        model.replaceAfterCapture(captured);
        QCOMPARE(model.house(), captured);
        QCOMPARE(model.revision(), 1);
        QCOMPARE(model.reset(), 1);
        QVERIFY(!model.selectedRoomID());
        QCOMPARE(model.selectedID(), itemNamed(captured, "Sofa").id);
        model.flush();
        QCOMPARE(repository_->list().size(), std::size_t(1));
        QVERIFY(!model.savedAt().isValid());
    }

    void aFailedSaveIsReported() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        // A file where the house's folder belongs makes every write fail.
        fs::remove_all(repository_->folder(demo.id));
        { std::ofstream(repository_->folder(demo.id)) << "x"; }
        model.updateHouse(QStringLiteral("Renamed"), QString());
        QTRY_VERIFY(!model.error().isEmpty());
        QVERIFY(model.error().startsWith(QStringLiteral("Changes have not been saved: ")));
        QVERIFY(model.error().size() > 30);
        QCOMPARE(model.house().name, std::string("Renamed"));
    }

    void savesEveryChangeInOrder() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        QSignalSpy saved(&model, &HouseReviewModel::savedAtChanged);
        for (int i = 0; i < 10; ++i)
            model.updateHouse(QStringLiteral("House %1").arg(i), QStringLiteral("edit %1").arg(i));
        QCOMPARE(model.revision(), 10);
        model.flush();
        const HouseDocument stored = repository_->load(demo.id);
        QCOMPARE(stored.name, std::string("House 9"));
        QCOMPARE(stored.notes, std::string("edit 9"));
        compareSaved(stored, model.house());
        QTRY_COMPARE(saved.count(), 10);
        QVERIFY(model.savedAt().isValid());
        QVERIFY(model.error().isEmpty());
    }
    void exportsOfEveryKind() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        const QString living = QString::fromStdString(house.rooms[0].id.text());
        const struct {
            Export kind;
            QString roomID;
            const char* extension;
        } cases[] = {
            {Export::house, {}, ".nestorvale"},     {Export::inventory, {}, ".csv"},
            {Export::model, {}, ".usdz"},           {Export::mesh, {}, ".obj"},
            {Export::house, living, ".nestorvale"}, {Export::inventory, living, ".csv"},
            {Export::model, living, ".usdz"},       {Export::mesh, living, ".obj"},
        };
        for (const auto& c : cases) {
            model.setShareText(QString());
            model.setPlaying(true);
            model.exportFile(c.kind, c.roomID);
            QVERIFY(model.working());
            QVERIFY(!model.playing());
            QTRY_VERIFY(!model.working());
            QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
            QVERIFY(model.share());
            const fs::path file = model.share()->location;
            QCOMPARE(file.extension().string(), std::string(c.extension));
            QVERIFY(fs::is_regular_file(file));
            QVERIFY(fs::file_size(file) > 0);
            QCOMPARE(file.parent_path().parent_path(), repository_->exportsFolder());
        }

        // The video is shared where the library keeps it.
        model.exportFile(Export::video, QString());
        QTRY_VERIFY(!model.working());
        QCOMPARE(model.share()->location, repository_->video(house.id));

        // An unknown room: the message, and the last share stays.
        const auto before = model.share();
        model.exportFile(Export::model, QString::fromStdString(platform::Uuid::random().text()));
        QTRY_VERIFY(!model.working());
        QCOMPARE(model.error(), QStringLiteral("Choose a room to export."));
        QCOMPARE(model.share(), before);
    }

    void aSecondExportWhileOneRunsIsIgnored() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        model.updateHouse(QStringLiteral("Edited"), QString());
        model.exportFile(Export::inventory, QString());
        model.exportFile(Export::model, QString());
        QTRY_VERIFY(!model.working());
        QCOMPARE(model.share()->location.extension().string(), std::string(".csv"));
        QCOMPARE(std::distance(fs::directory_iterator(repository_->exportsFolder()),
                               fs::directory_iterator()),
                 std::ptrdiff_t(1));
        // The export waited for the pending save: the file carries the edit's name.
        QVERIFY(model.share()->location.filename().string().find("Edited") != std::string::npos);

        // A house without video has no video to share.
        const auto before = model.share();
        model.exportFile(Export::video, QString());
        QTRY_VERIFY(!model.working());
        QVERIFY2(model.error().startsWith(QStringLiteral("Could not open “")),
                 qPrintable(model.error()));
        QCOMPARE(model.share(), before);
    }

    void seekingClampsAndShowsTheExactFrame() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        QVERIFY(!model.hasVideoReader());
        model.loadVideo();
        QVERIFY(model.hasVideoReader());
        waitForFrame(model, 0);

        model.seekVideo(int(house.videoFrames.size()) + 3);
        waitForFrame(model, 3);
        QVERIFY(model.hasVideoImage());
        QCOMPARE(model.videoImage().size(), QSize(160, 120));
        QVERIFY(showsFrame(model.videoImage(), 3));
        model.seekVideo(-5);
        waitForFrame(model, 0);
        QVERIFY(showsFrame(model.videoImage(), 0));
        QVERIFY(model.videoMessage().isEmpty());
    }

    void aSupersededPictureIsNeverShown() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        waitForFrame(model, 0);
        std::vector<int> shown;
        connect(&model, &HouseReviewModel::loadedVideoIndexChanged, this,
                [&] { shown.push_back(model.loadedVideoIndex()); });
        model.seekVideo(1);
        model.seekVideo(2);
        // The serial reader answers in request order: the first request's
        // answer (when it was decoded at all) has arrived by now.
        waitForFrame(model, 2);
        QCOMPARE(shown, (std::vector<int>{2}));
        QVERIFY(showsFrame(model.videoImage(), 2));
    }

    void tappingTheVideo() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        model.select(std::nullopt);
        const QPointF centre(0.5, 0.5);
        model.tapVideo(centre); // nothing loaded yet
        QVERIFY(!model.selectedID());

        model.loadVideo();
        waitForFrame(model, 0);
        model.seekVideo(1);
        model.tapVideo(centre); // frame 1 is still decoding
        QVERIFY(!model.selectedID());
        QVERIFY(model.videoMessage().isEmpty());

        waitForFrame(model, 1);
        model.tapVideo(QPointF(0.5, 0.01)); // just over the back wall
        QCOMPARE(model.videoMessage(),
                 QStringLiteral("No mapped item at this point. Try another view, or mark the "
                                "object on the LiDAR mesh."));
        model.setPlaying(true);
        model.tapVideo(centre);
        QVERIFY(!model.playing());
        QCOMPARE(model.selectedID(), itemNamed(house, "Sofa").id);
        QVERIFY(model.videoMessage().isEmpty());

        model.select(std::nullopt);
        model.seekVideo(3);
        waitForFrame(model, 3);
        model.tapVideo(centre);
        QCOMPARE(model.videoMessage(),
                 QStringLiteral("Camera tracking was limited in this frame. Select an item from "
                                "the inventory instead."));
        QVERIFY(!model.selectedID());
    }

    void findingTheSelectedItemInTheVideo() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        model.seekVideo(3);
        waitForFrame(model, 3);

        // The selection changes before the answer arrives: it is dropped.
        model.findInVideo();
        QVERIFY(model.findingVideo());
        model.select(itemNamed(house, "Refrigerator").id);
        QTRY_VERIFY(!model.findingVideo());
        QCOMPARE(model.videoIndex(), 3);

        model.select(itemNamed(house, "Sofa").id);
        model.findInVideo();
        QTRY_VERIFY(!model.findingVideo());
        QVERIFY(model.videoIndex() < 3);
        waitForFrame(model, model.videoIndex());

        // The refrigerator is in no recorded view.
        model.select(itemNamed(house, "Refrigerator").id);
        model.findInVideo();
        QTRY_VERIFY(!model.findingVideo());
        QCOMPARE(model.videoMessage(),
                 QStringLiteral(
                     "No clear recorded view was found for this item. Scrub the video manually."));
    }

    void playback() {
        std::vector<VideoFrame> slow, fast;
        for (int i = 0; i < 3; ++i) {
            slow.push_back(frameAt(i * 12000, 0, 0, 0, "normal")); // 0.2 s apart
            fast.push_back(frameAt(i * 600, 0, 0, 0, "normal"));   // 0.01 s apart
        }
        const auto delay = [](const std::vector<VideoFrame>& frames, int index) {
            return HouseReviewModel::playbackDelay(frames, index);
        };
        QCOMPARE(delay(slow, 0), std::optional(0.2));
        QCOMPARE(delay(slow, 1), std::optional(0.2));
        QCOMPARE(delay(fast, 0), std::optional(0.033));
        QCOMPARE(delay(fast, 2), std::nullopt); // the last frame
        QCOMPARE(delay({}, 0), std::nullopt);

        // Play runs to the last frame and stops there; play again stops at once.
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        waitForFrame(model, 0);
        model.setPlaying(true);
        QTRY_VERIFY(!model.playing());
        QCOMPARE(model.videoIndex(), 3);
        QSignalSpy playing(&model, &HouseReviewModel::playingChanged);
        model.setPlaying(true);
        QVERIFY(!model.playing());
        QCOMPARE(playing.count(), 2);
        QCOMPARE(model.videoIndex(), 3);
    }

    void aHouseWithoutVideoHasNoReader() {
        HouseDocument house = savedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        model.seekVideo(2);
        QVERIFY(!model.hasVideoReader());
        QCOMPARE(model.videoIndex(), 0);
        QCOMPARE(model.loadedVideoIndex(), -1);
        QVERIFY(model.videoMessage().isEmpty());
    }

    void aMissingMovieIsReported() {
        const HouseDocument house = savedFilmedDemo();
        fs::remove(repository_->video(house.id));
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        QVERIFY(!model.videoMessage().isEmpty());
        QCOMPARE(model.loadedVideoIndex(), -1);
        QVERIFY(!model.hasVideoImage());
    }
};

QTEST_GUILESS_MAIN(HouseReviewModelTest)
#include "HouseReviewModel_test.moc"
