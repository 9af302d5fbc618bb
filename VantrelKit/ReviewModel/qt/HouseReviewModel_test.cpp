/*
 * Tests the house review model and its presenter against a real house library kept in a temporary
 * folder. Most tests build the demo house, save it through the repository, hand it to a model and
 * then compare the model's state with what the library holds on disk. Saves, exports, picture
 * decoding and video searches finish after the call that starts them, so the tests wait with
 * flush() or with the QTRY_ macros, which keep the event loop running. The video tests use a
 * four-frame movie whose pictures carry their own index, so a wrong frame shows in the pixels.
 * Tests that use the presenter attach it to a model and check that texts, lists and pickers follow
 * that model.
 */
#include "platform/video_file/TestMovies.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/Models/TestHouses.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewModel.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewPresenter.h"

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
using vantrel::HouseInventoryModel;
using vantrel::HouseItem;
using vantrel::HouseRepository;
using vantrel::HouseReviewModel;
using vantrel::HouseReviewPresenter;
using vantrel::MapMode;
using vantrel::Point3;
using vantrel::VideoFrame;
using vantrel::testing::frameAt;
using Export = vantrel::HouseReviewModel::Export;
namespace fs = std::filesystem;
namespace movies = platform::video::testing;

namespace {

// Returns a reference into house.items, so it is valid only while that document lives and its item
// list is not changed. With duplicate names the first one wins.
const HouseItem& itemNamed(const HouseDocument& house, const std::string& name) {
    const auto it = std::find_if(house.items.begin(), house.items.end(),
                                 [&](const HouseItem& item) { return item.name == name; });
    // QVERIFY cannot be used here: on failure it does a plain return, which a function returning a
    // reference does not allow. qFatal ends the whole run, so the end iterator is never
    // dereferenced below.
    if (it == house.items.end())
        qFatal("no item %s", name.c_str());
    return *it;
}

// Gives the text form of an id. The model takes ids both as values and as text, and the tests use
// this to go through the text overloads.
QString idOf(const HouseItem& item) {
    return QString::fromStdString(item.id.text());
}

// Keeps the order of the items, so comparing the result checks the sort order of a list as well as
// its content.
std::vector<std::string> names(const std::vector<HouseItem>& items) {
    std::vector<std::string> list;
    for (const HouseItem& item : items)
        list.push_back(item.name);
    return list;
}

// The test movie's frame i has a body whose red level encodes i (neighbours
// differ by 11; lossy coding moves it by a few levels).
bool showsFrame(const QImage& image, int index) {
    // Samples one pixel three quarters across and down, which is (120, 90) in the 160 × 120 test
    // movie.
    const QRgb body = image.pixel(image.width() * 3 / 4, image.height() * 3 / 4);
    // The tolerance has to stay well under the step of 11 between neighbours. A right frame that
    // is 4 levels off still passes, while a neighbour that drifts 4 levels towards this one is
    // still 7 away and fails.
    return std::abs(qRed(body) - movies::levelOf(index)) <= 4;
}

// The library keeps dates to the whole second; everything else as edited.
void compareSaved(HouseDocument stored, const HouseDocument& edited) {
    // Takes the stored house by value because the date is overwritten below. The limit is strict
    // and works in both directions. A failed check returns from this helper only: the test is
    // marked as failed, but the caller's next lines still run.
    QVERIFY(std::chrono::abs(stored.modifiedAt - edited.modifiedAt) < std::chrono::seconds(1));
    // With the date checked on its own, copying it over lets the comparison below cover the rest
    // of the document exactly.
    stored.modifiedAt = edited.modifiedAt;
    QCOMPARE(stored, edited);
}

// This gives 30 × 2000 = 60,000 ticks a second, which is the scale behind the times in the tests
// below: tick 6000 is 0.10 s.
constexpr std::int64_t frameTicks = 2000; // 30 frames a second

} // namespace

// Qt Test finds the tests through the meta-object, so the class needs Q_OBJECT and a test has to
// be a private slot. They run in the order of declaration. The names initTestCase, init and
// cleanup are hooks, and a slot ending in _data supplies the rows for the test of the same name.
class HouseReviewModelTest : public QObject {
    Q_OBJECT

private:
    // Deletes the folder and its content when destroyed. Declared before the repository so that,
    // members being destroyed in reverse order, the library object goes first and its folder after
    // it.
    std::unique_ptr<QTemporaryDir> dir_;
    // The models are given a reference to this object. They are locals of the tests, so they are
    // gone before cleanup() releases it.
    std::unique_ptr<HouseRepository> repository_;

    // The demo house, saved in the library.
    HouseDocument savedDemo() {
        // The returned document is the one made in memory, not one read back, so its dates can be
        // finer than those in the library.
        HouseDocument house = DemoHouse::make();
        repository_->save(house);
        return house;
    }

    // The demo house with a four-frame movie: frames 0–2 look at the sofa
    // from 2.6 m in front of it (over the coffee table), frame 3 looks away
    // and has limited tracking.
    HouseDocument savedFilmedDemo() {
        // The reference to the sofa stays valid below because only videoFrames grows, not items.
        HouseDocument house = DemoHouse::make();
        const HouseItem& sofa = itemNamed(house, "Sofa");
        // The matrix is a flat column-major 4 × 4, so elements 12 to 14 hold the position. The
        // camera takes the sofa's x from element 12 and stands 2.6 m along z from element 14, at a
        // fixed height of 0.7 m.
        const auto centre = sofa.pose.matrix();
        for (int i = 0; i < 3; ++i)
            house.videoFrames.push_back(
                frameAt(i * frameTicks, centre[12], 0.7f, centre[14] + 2.6f, "normal"));
        // The last frame sits at tick 6000, which is 0.10 s. It differs from the others in both
        // place and tracking state, so tests can tell a move to or from it without looking at
        // pixels.
        house.videoFrames.push_back(frameAt(3 * frameTicks, 40, 0.7f, 40, "limited"));

        const fs::path movie = fs::path(dir_->path().toStdString()) / "capture.mov";
        platform::video::MovieSettings settings;
        settings.width = 160;
        settings.height = 120;
        settings.averageBitRate = 400'000;
        // An interval of 30 is longer than the four-frame movie, so the encoder need not make a
        // key frame after the first. Reaching a later frame may then mean decoding the ones before
        // it.
        settings.maximumKeyFrameInterval = 30;
        // These times have to match those of the house's videoFrames above, since picture i is
        // expected to belong to recorded frame i. The last argument, 8000 ticks, is one frame step
        // past the final picture at 6000.
        movies::writeMovie(movie, settings, {0, frameTicks, 2 * frameTicks, 3 * frameTicks},
                           4 * frameTicks);
        repository_->save(house, movie);
        return house;
    }

    // The requested index and the loaded one are separate: videoIndex() moves when a frame is
    // asked for, loadedVideoIndex() only once its picture is there. Waiting on the second and then
    // checking the first shows that both have settled on the same frame. A failure returns from
    // this helper only, not from the test.
    static void waitForFrame(HouseReviewModel& model, int index) {
        QTRY_COMPARE(model.loadedVideoIndex(), index);
        QCOMPARE(model.videoIndex(), index);
    }

private slots:
    // Runs once, before the first init(), so the variable is set before a model or presenter
    // formats a length. LC_ALL outranks LANG and the separate LC_ variables, whatever the machine
    // has set.
    void initTestCase() {
        // Lengths are formatted for the user's locale: English for these tests.
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    // Runs before each test and before each row of a data-driven one, so no test sees houses or
    // exports left by another. If the folder cannot be made, the failed check makes Qt Test skip
    // the test body.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The library lives in a subfolder, which keeps it apart from capture.mov, the source
        // movie written straight into the temporary folder.
        repository_ = std::make_unique<HouseRepository>(fs::path(dir_->path().toStdString()) /
                                                        "Documents" / "Houses");
        repository_->prepare();
    }

    // Runs after a failed test too. The repository is released before the folder it works in is
    // deleted; the reverse order would take the files away from under a live library.
    void cleanup() {
        repository_.reset();
        dir_.reset();
    }

    void startsOnTheFirstObjectOrNothing() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        // The demo's item list begins with structure such as a floor, so the sofa is the first
        // object and not the first item.
        QCOMPARE(model.selectedID(), itemNamed(demo, "Sofa").id);
        QCOMPARE(model.mode(), MapMode::model);
        QCOMPARE(model.customName(), QStringLiteral("Custom object"));
        // An index of -1 means that no picture has been loaded, which keeps it distinct from frame
        // 0.
        QCOMPARE(model.loadedVideoIndex(), -1);
        QCOMPARE(model.measurementPrompt(),
                 QStringLiteral("1 · Tap the object’s lower front-left corner on the mesh."));

        HouseDocument bare = demo;
        // Walls and other structure stay in the list, so this checks for a house without objects
        // and not for one without items.
        std::erase_if(bare.items, [](const HouseItem& item) { return item.isObject(); });
        HouseReviewModel empty(bare, *repository_);
        QVERIFY(!empty.selectedID());
        QVERIFY(!empty.selected());
        QVERIFY(empty.visibleObjects().empty());
    }

    void everyFieldIsObservableByItsName() {
        // Reads the static meta-object, so no model has to be built. Bindings look properties up
        // by name at run time, and a renamed property would still compile while those bindings
        // stopped working.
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
            // indexOfProperty returns -1 for an unknown name, and the name is passed as the
            // failure message so the report says which one is missing.
            const int index = meta.indexOfProperty(name);
            QVERIFY2(index >= 0, name);
            // Without a notify signal a binding would read the value once and never be told of
            // later changes.
            QVERIFY2(meta.property(index).hasNotifySignal(), name);
        }
    }

    void selectingAnotherRoomsObjectShowsTheWholeHouse() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        const auto living = demo.rooms[0].id;
        // The spy counts only signals sent after it is made, so it has to exist before the first
        // selection.
        QSignalSpy resets(&model, &HouseReviewModel::resetChanged);

        // Choosing a room, selecting within it and clearing the selection all leave both the
        // filter and the view alone, hence the count of 0 below.
        model.setSelectedRoomID(living);
        model.select(itemNamed(demo, "Coffee table").id); // same room
        model.select(std::nullopt);                       // clearing the selection
        QCOMPARE(model.selectedRoomID(), living);
        QCOMPARE(resets.count(), 0);

        // The refrigerator would be hidden by the living room filter. The model drops the filter
        // so the new selection can be seen, and raises reset from 0 to 1.
        model.select(idOf(itemNamed(demo, "Refrigerator"))); // the kitchen's
        QCOMPARE(model.selectedID(), itemNamed(demo, "Refrigerator").id);
        QVERIFY(!model.selectedRoomID());
        QCOMPARE(model.reset(), 1);

        // An item without a room lies outside every room filter too.
        HouseDocument house = demo;
        // The last item gets no room in this copy only; the model is built from the copy, so the
        // saved house does not matter here.
        house.items.back().roomID.reset();
        HouseReviewModel roomless(house, *repository_);
        roomless.setSelectedRoomID(living);
        roomless.select(house.items.back().id);
        QVERIFY(!roomless.selectedRoomID());
        QCOMPARE(roomless.reset(), 1);
    }

    void inventoryFilters() {
        HouseDocument house = savedDemo();
        // A reference into the document, so the edits below change the house itself. They have to
        // come before the model is built from it.
        HouseItem& counter = house.items.back();
        QCOMPARE(counter.name, std::string("Counter"));
        // An object without a room is listed under both room filters below, so it cannot get lost.
        // Selecting such an object still clears the filter, as the test above shows.
        counter.roomID.reset();
        for (HouseItem& item : house.items)
            if (item.name == "Sofa")
                item.category = "Seating";
        HouseReviewModel model(house, *repository_);

        using Names = std::vector<std::string>;
        // The list keeps the order of house.items and leaves structure out.
        QCOMPARE(names(model.visibleObjects()), (Names{"Sofa", "Coffee table", "Armchair",
                                                       "Dining table", "Refrigerator", "Counter"}));
        model.setSelectedRoomID(house.rooms[0].id);
        QCOMPARE(names(model.visibleObjects()),
                 (Names{"Sofa", "Coffee table", "Armchair", "Counter"}));
        model.setSelectedRoomID(house.rooms[1].id);
        QCOMPARE(names(model.visibleObjects()), (Names{"Dining table", "Refrigerator", "Counter"}));

        // The room filter is cleared first so that the cases below test the search text alone.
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
        // The search ignores case and looks for the text anywhere in the name or category. "TABLE"
        // finds both tables, and "seat" finds the sofa through its new category "Seating". A
        // single space matches just the two names that contain one; had it been trimmed to
        // nothing, it could not have narrowed the list.
        for (const auto& c : cases) {
            model.setSearch(QString::fromUtf8(c.search));
            QCOMPARE(names(model.visibleObjects()), c.expected);
        }
    }

    void markingAnObject() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        // Points are accepted only between beginMeasurement() and the end of the measurement;
        // before that they are dropped without an error.
        model.addPoint(Point3{0, 0, 0}); // not measuring yet
        QVERIFY(model.points().empty());

        model.setPlaying(true);
        // Starting a measurement changes several things at once: the view switches to the mesh,
        // the selection is cleared and playback stops.
        model.beginMeasurement();
        QCOMPARE(model.mode(), MapMode::mesh);
        QVERIFY(model.measuring());
        QVERIFY(!model.selectedID());
        QVERIFY(!model.playing());

        model.addPoint(Point3{0, 0, 0});
        // Corners can arrive as Point3 or as QVector3D; both overloads add to the same list.
        model.addPoint(QVector3D(1, 0, 0));
        model.addPoint(Point3{0, 1, 0});
        // Three corners are too few. The refusal keeps the points and the measuring state, so the
        // user can add the missing corner, and no revision is counted because the house has not
        // changed.
        model.saveMeasuredObject();
        QCOMPARE(model.error(), QStringLiteral("Choose four corners to measure an object."));
        QCOMPARE(model.points().size(), std::size_t(3));
        QVERIFY(model.measuring());
        QCOMPARE(model.revision(), 0);

        // Cleared by hand so that the empty error checked after the next save cannot be confused
        // with the refusal above.
        model.setError(QString());
        model.addPoint(Point3{0, 0, 1});
        // The fifth point is dropped and does not replace the fourth, as the check on the last
        // point shows.
        model.addPoint(Point3{5, 5, 5}); // a fifth corner
        QCOMPARE(model.points().size(), std::size_t(4));
        QCOMPARE(model.points().back(), (Point3{0, 0, 1}));
        QCOMPARE(model.measurementPrompt(),
                 QStringLiteral("Review the four points, name the object, then save it."));

        const auto kitchen = demo.rooms[1].id;
        // The room being shown when the object is saved becomes its room, which is why the kitchen
        // is chosen first.
        model.setSelectedRoomID(kitchen);
        // A name of nothing but white space counts as empty and falls back to "Custom object". The
        // text in the field itself is left as typed, which is checked at the end of this step.
        model.setCustomName(QStringLiteral("   \n\t "));
        model.saveMeasuredObject();
        QVERIFY(model.error().isEmpty());
        // Refers into the model's own item list, so it must not be used after the second object is
        // added further down, since adding may move the items.
        const HouseItem& added = model.house().items.back();
        QCOMPARE(added.name, std::string("Custom object"));
        QCOMPARE(added.roomID, kitchen);
        QCOMPARE(model.selectedID(), added.id);
        QVERIFY(!model.measuring());
        QVERIFY(model.points().empty());
        // Only the successful save counts, so the revision goes from 0 to 1 in spite of the
        // refused attempt.
        QCOMPARE(model.revision(), 1);
        QCOMPARE(model.customName(), QStringLiteral("   \n\t "));

        model.beginMeasurement();
        for (const Point3& p : {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 1, 0}, Point3{0, 0, 1}})
            model.addPoint(p);
        // The name is trimmed first and cut to 200 characters afterwards. Two spaces and 250
        // letters become 250 letters and then 200; cutting first would have left only 198.
        model.setCustomName(QStringLiteral("  ") + QString(250, QLatin1Char('x')));
        model.saveMeasuredObject();
        QCOMPARE(model.house().items.back().name, std::string(200, 'x'));

        // Saving runs behind the call, so the library may be read only after flush() has waited
        // for it.
        model.flush();
        QCOMPARE(repository_->load(demo.id).items, model.house().items);
    }

    void editing() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        // Copies the id, so it stays usable after the sofa is renamed and removed.
        const auto sofa = itemNamed(demo, "Sofa").id;
        // Searches the live document on each call, because iterators kept across a removal would
        // no longer be valid. begin() and end() come from two calls of house(), which relies on
        // both referring to the same document.
        const auto findItem = [&](const platform::Uuid& id) {
            return std::find_if(model.house().items.begin(), model.house().items.end(),
                                [&](const HouseItem& item) { return item.id == id; });
        };

        // Characters, not bytes, are counted; notes are kept exactly.
        model.updateItem(sofa, QStringLiteral(" ") + QString(250, QChar(u'é')),
                         QStringLiteral("  worn\n  "));
        // The expected name is built from whole characters. Each é takes two bytes in UTF-8, so
        // 200 of them are 400 bytes, while a limit of 200 bytes would have kept only 100.
        std::string e200;
        for (int i = 0; i < 200; ++i)
            e200 += "é";
        QCOMPARE(findItem(sofa)->name, e200);
        QCOMPARE(findItem(sofa)->notes, std::string("  worn\n  "));
        QCOMPARE(model.revision(), 1);
        // A blank name keeps the old one, but the notes are still replaced, here by nothing. The
        // call counts as one change, so the revision goes to 2.
        model.updateItem(sofa, QStringLiteral("  \n "), QString());
        QCOMPARE(findItem(sofa)->name, e200);
        QCOMPARE(findItem(sofa)->notes, std::string());
        QCOMPARE(model.revision(), 2);
        // An id that is not in the house changes nothing and is not counted.
        model.updateItem(platform::Uuid::random(), QStringLiteral("Ghost"), QString());
        QCOMPARE(model.revision(), 2);

        // Structure is not removable; removing the selected object clears it.
        const auto wall = itemNamed(demo, "Back wall").id;
        // The wall stays and the revision stays at 2, so a refused removal leaves no trace, unlike
        // a refused room name further down.
        model.removeObject(wall);
        QVERIFY(findItem(wall) != model.house().items.end());
        QCOMPARE(model.revision(), 2);
        // The id is looked up in the original document because the model's sofa now has another
        // name. The sofa has been selected since the model was built, which is what lets the next
        // checks see the selection being cleared.
        model.removeObject(idOf(itemNamed(demo, "Sofa")));
        QVERIFY(findItem(sofa) == model.house().items.end());
        QVERIFY(!model.selectedID());
        QCOMPARE(model.revision(), 3);

        // A refused room name is still recorded as a change.
        model.renameRoom(demo.rooms[0].id, QStringLiteral("   "));
        QCOMPARE(model.house().rooms[0].name, demo.rooms[0].name);
        QCOMPARE(model.revision(), 4);
        // Room names are trimmed, unlike notes. This is the fifth change, and the house edit below
        // makes the sixth.
        model.renameRoom(demo.rooms[0].id, QStringLiteral(" Lounge "));
        QCOMPARE(model.house().rooms[0].name, std::string("Lounge"));

        // A blank house name is refused like a blank item name, while the notes keep their outer
        // spaces.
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
        // A room filter is set so that its clearing can be seen: a room of the old house means
        // nothing in the new one.
        model.setSelectedRoomID(demo.rooms[1].id);
        const HouseDocument captured = DemoHouse::make();
        // The model takes over the whole document, raises revision and reset by one and selects
        // the first object of the new house.
        model.replaceAfterCapture(captured);
        QCOMPARE(model.house(), captured);
        QCOMPARE(model.revision(), 1);
        QCOMPARE(model.reset(), 1);
        QVERIFY(!model.selectedRoomID());
        QCOMPARE(model.selectedID(), itemNamed(captured, "Sofa").id);
        // flush() comes first, so a save started by mistake would have finished before the library
        // is counted.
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
        // The edit returns before the write is tried, so the error arrives later and has to be
        // waited for with the event loop running.
        model.updateHouse(QStringLiteral("Renamed"), QString());
        QTRY_VERIFY(!model.error().isEmpty());
        QVERIFY(model.error().startsWith(QStringLiteral("Changes have not been saved: ")));
        // The fixed opening is 29 characters long, so a size above 30 proves that a reason follows
        // it.
        QVERIFY(model.error().size() > 30);
        // A failed save does not take the edit back: the new name stays in memory.
        QCOMPARE(model.house().name, std::string("Renamed"));
    }

    void savesEveryChangeInOrder() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        QSignalSpy saved(&model, &HouseReviewModel::savedAtChanged);
        // Ten edits follow each other with no return to the event loop. Saves that overtook each
        // other could leave an older name on disk, which is why the last values are checked below.
        for (int i = 0; i < 10; ++i)
            model.updateHouse(QStringLiteral("House %1").arg(i), QStringLiteral("edit %1").arg(i));
        QCOMPARE(model.revision(), 10);
        model.flush();
        const HouseDocument stored = repository_->load(demo.id);
        QCOMPARE(stored.name, std::string("House 9"));
        QCOMPARE(stored.notes, std::string("edit 9"));
        compareSaved(stored, model.house());
        // flush() covers the files, but the savedAt signals may still be waiting in the event
        // loop, so they are awaited. Ten signals for ten edits show that the saves are not merged.
        QTRY_COMPARE(saved.count(), 10);
        QVERIFY(model.savedAt().isValid());
        QVERIFY(model.error().isEmpty());
    }
    void exportsOfEveryKind() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        const QString living = QString::fromStdString(house.rooms[0].id.text());
        // Covers four kinds of export, first for the whole house, with an empty room id, and then
        // for the living room alone.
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
            // The model is busy as soon as exportFile() returns. This has to be checked before the
            // wait below runs the event loop, since the export may finish there.
            QVERIFY(model.working());
            QVERIFY(!model.playing());
            QTRY_VERIFY(!model.working());
            QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
            QVERIFY(model.share());
            const fs::path file = model.share()->location;
            QCOMPARE(file.extension().string(), std::string(c.extension));
            QVERIFY(fs::is_regular_file(file));
            QVERIFY(fs::file_size(file) > 0);
            // An export lies two levels down, in a subfolder of the exports folder, so files with
            // the same name need not overwrite each other.
            QCOMPARE(file.parent_path().parent_path(), repository_->exportsFolder());
        }

        // The video is shared where the library keeps it.
        model.exportFile(Export::video, QString());
        QTRY_VERIFY(!model.working());
        // No copy is made: the shared location is the library's own movie file, so whoever
        // receives it must not move or delete it.
        QCOMPARE(model.share()->location, repository_->video(house.id));

        // An unknown room: the message, and the last share stays.
        const auto before = model.share();
        // A random id stands for a room that this house does not have. The failure ends the busy
        // state like a success does, and leaves the earlier share untouched.
        model.exportFile(Export::model, QString::fromStdString(platform::Uuid::random().text()));
        QTRY_VERIFY(!model.working());
        QCOMPARE(model.error(), QStringLiteral("Choose a room to export."));
        QCOMPARE(model.share(), before);
    }

    void aSecondExportWhileOneRunsIsIgnored() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        // Leaves a save pending when the export starts, so the file name can show which of the two
        // went first.
        model.updateHouse(QStringLiteral("Edited"), QString());
        model.exportFile(Export::inventory, QString());
        // The call comes before the event loop runs again, so the first export is still marked as
        // running. The second is dropped and not queued, so the result is the .csv file.
        model.exportFile(Export::model, QString());
        QTRY_VERIFY(!model.working());
        QCOMPARE(model.share()->location.extension().string(), std::string(".csv"));
        // One entry in the exports folder shows that the ignored export has not left even an empty
        // folder behind.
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
        // Building the model does not open the movie; the reader exists only after loadVideo().
        QVERIFY(!model.hasVideoReader());
        model.loadVideo();
        QVERIFY(model.hasVideoReader());
        waitForFrame(model, 0);

        // Asks for index 4 + 3 = 7, which is held to the last frame, 3. The negative index below
        // is held to 0 in the same way.
        model.seekVideo(int(house.videoFrames.size()) + 3);
        waitForFrame(model, 3);
        QVERIFY(model.hasVideoImage());
        // The picture keeps the size of the movie and is not scaled for display.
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
        // Records the loaded index at each change, so a picture that is shown only briefly is
        // caught as well.
        connect(&model, &HouseReviewModel::loadedVideoIndexChanged, this,
                [&] { shown.push_back(model.loadedVideoIndex()); });
        // The second request follows before the event loop is run by the test, so frame 1 is out
        // of date before its picture can be wanted.
        model.seekVideo(1);
        model.seekVideo(2);
        // The serial reader answers in request order: the first request's
        // answer (when it was decoded at all) has arrived by now.
        waitForFrame(model, 2);
        // A single entry means that the loaded index went straight from 0 to 2. It is not reset in
        // between, so the old picture stays until the right one arrives.
        QCOMPARE(shown, (std::vector<int>{2}));
        QVERIFY(showsFrame(model.videoImage(), 2));
    }

    void tappingTheVideo() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        // The sofa is selected when the model is built. Clearing it is what makes a later
        // selection evidence of the tap.
        model.select(std::nullopt);
        // Tap positions are fractions of the picture from 0 to 1, with y growing downwards, so
        // they do not depend on the size on screen.
        const QPointF centre(0.5, 0.5);
        model.tapVideo(centre); // nothing loaded yet
        QVERIFY(!model.selectedID());

        model.loadVideo();
        waitForFrame(model, 0);
        model.seekVideo(1);
        // While the requested frame and the loaded picture differ, a tap is ignored without a
        // message. Using the camera position of one frame on the picture of another could pick the
        // wrong item.
        model.tapVideo(centre); // frame 1 is still decoding
        QVERIFY(!model.selectedID());
        QVERIFY(model.videoMessage().isEmpty());

        waitForFrame(model, 1);
        model.tapVideo(QPointF(0.5, 0.01)); // just over the back wall
        QCOMPARE(model.videoMessage(),
                 QStringLiteral("No mapped item at this point. Try another view, or mark the "
                                "object on the LiDAR mesh."));
        // A tap during playback pauses it first, so the frame that was tapped stays on screen. A
        // hit also clears the message of the earlier miss.
        model.setPlaying(true);
        model.tapVideo(centre);
        QVERIFY(!model.playing());
        QCOMPARE(model.selectedID(), itemNamed(house, "Sofa").id);
        QVERIFY(model.videoMessage().isEmpty());

        model.select(std::nullopt);
        model.seekVideo(3);
        waitForFrame(model, 3);
        // The item is not even looked for when tracking was limited, because the recorded camera
        // position cannot be relied on to match the picture.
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
        // Starts on the frame that looks away from the sofa, so a successful search has to change
        // the index.
        model.seekVideo(3);
        waitForFrame(model, 3);

        // The selection changes before the answer arrives: it is dropped.
        model.findInVideo();
        // The search runs in the background. The flag is set at once and falls when the answer has
        // been dealt with, whether it was used or dropped.
        QVERIFY(model.findingVideo());
        model.select(itemNamed(house, "Refrigerator").id);
        QTRY_VERIFY(!model.findingVideo());
        QCOMPARE(model.videoIndex(), 3);

        model.select(itemNamed(house, "Sofa").id);
        model.findInVideo();
        QTRY_VERIFY(!model.findingVideo());
        // Frames 0 to 2 see the sofa from the same place, so any of them is a right answer and the
        // test does not insist on one.
        QVERIFY(model.videoIndex() < 3);
        // Finding a view also loads its picture, just as a seek does.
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
        // Wraps the static function, which needs no model, so the timing rule can be checked
        // without waiting for real playback.
        const auto delay = [](const std::vector<VideoFrame>& frames, int index) {
            return HouseReviewModel::playbackDelay(frames, index);
        };
        // The delay is the time to the next frame: 12,000 ticks at 60,000 a second make 0.2 s.
        QCOMPARE(delay(slow, 0), std::optional(0.2));
        QCOMPARE(delay(slow, 1), std::optional(0.2));
        // The true gap is 600 / 60,000 = 0.01 s, but the delay has a floor of 0.033 s, about one
        // frame at 30 a second, so closely spaced frames do not flood the reader.
        QCOMPARE(delay(fast, 0), std::optional(0.033));
        QCOMPARE(delay(fast, 2), std::nullopt); // the last frame
        // With no frames there is no next one either, so the answer is the same as for the last
        // frame: no delay, which means stop.
        QCOMPARE(delay({}, 0), std::nullopt);

        // Play runs to the last frame and stops there; play again stops at once.
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        waitForFrame(model, 0);
        // Three steps of about 0.033 s lead from frame 0 to frame 3, so this runs in real time for
        // roughly a tenth of a second.
        model.setPlaying(true);
        QTRY_VERIFY(!model.playing());
        QCOMPARE(model.videoIndex(), 3);
        QSignalSpy playing(&model, &HouseReviewModel::playingChanged);
        // Playback is switched on and off again within this one call, which gives the two signals
        // counted below. Play does not go back to the start by itself.
        model.setPlaying(true);
        QVERIFY(!model.playing());
        QCOMPARE(playing.count(), 2);
        QCOMPARE(model.videoIndex(), 3);
    }

    void undoingAndCancellingMarkedCorners() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        model.undoPoint(); // nothing marked: nothing happens
        model.beginMeasurement();
        model.addPoint(Point3{0, 0, 0});
        model.addPoint(Point3{1, 0, 0});
        // Takes away the latest corner only and leaves the measurement open.
        model.undoPoint();
        QCOMPARE(model.points(), (std::vector<Point3>{{0, 0, 0}}));
        QVERIFY(model.measuring());
        // Cancelling drops the corners and is not counted as a revision, since the house was never
        // changed.
        model.cancelMeasurement();
        QVERIFY(!model.measuring());
        QVERIFY(model.points().empty());
        QCOMPARE(model.revision(), 0);

        QSignalSpy resets(&model, &HouseReviewModel::resetChanged);
        // reset is a counter and not a flag. A second request in a row still changes its value and
        // so still sends a signal, where a flag already set would stay silent.
        model.fitInView();
        model.fitInView();
        QCOMPARE(model.reset(), 2);
        QCOMPARE(resets.count(), 2);
    }

    void stoppingEndsASearch() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        waitForFrame(model, 0);
        model.findInVideo();
        QVERIFY(model.findingVideo());
        // stop() clears the flag at once and does not wait for the search to end. The wait below
        // keeps the event loop running, so a late answer would have its chance to do harm.
        model.stop();
        QVERIFY(!model.findingVideo());
        // The cancelled search's answer changes nothing when it arrives.
        QTest::qWait(200);
        QVERIFY(!model.findingVideo());
        QCOMPARE(model.videoIndex(), 0);
        QVERIFY(model.videoMessage().isEmpty());
    }

    void presenterHouseTexts_data() {
        // The table is filled before the test runs, and presenterHouseTexts() then runs once for
        // each row, with init() and cleanup() around it.
        QTest::addColumn<double>("lastFrameSeconds"); // negative: no video
        QTest::addColumn<QString>("videoText");
        QTest::newRow("no video") << -1.0 << QStringLiteral("House model + surface measurements");
        // A single frame at time 0 counts as a video of 0 s, which differs from having no video at
        // all.
        QTest::newRow("one frame") << 0.0 << QStringLiteral("House model + 0 s reference video");
        QTest::newRow("fraction dropped")
            << 28.96 << QStringLiteral("House model + 28 s reference video");
    }

    void presenterHouseTexts() {
        QFETCH(double, lastFrameSeconds);
        QFETCH(QString, videoText);
        HouseDocument house = DemoHouse::make();
        // A negative time leaves videoFrames empty. Otherwise one frame is added at that time:
        // 28.96 s is about 1,737,600 ticks, and the text shows 28 because the fraction is cut off,
        // not rounded.
        if (lastFrameSeconds >= 0)
            house.videoFrames.push_back(
                frameAt(static_cast<std::int64_t>(lastFrameSeconds * vantrel::ticksPerSecond), 0, 1,
                        0, "normal"));
        HouseReviewModel model(house, *repository_);
        // Declared after the model, so it is destroyed first and its pointer to the model stays
        // valid for its whole life.
        HouseReviewPresenter presenter;
        presenter.setModel(&model);
        QCOMPARE(presenter.countsText(), QStringLiteral("2 rooms · 6 objects"));
        QCOMPARE(presenter.videoText(), videoText);
        QCOMPARE(presenter.hasVideo(), lastFrameSeconds >= 0);
        QCOMPARE(presenter.frameCount(), lastFrameSeconds >= 0 ? 1 : 0);
        QVERIFY(presenter.isDemo());
        QVERIFY(presenter.hasMesh());
        QVERIFY(!presenter.hasPositioningMap());
        QCOMPARE(presenter.houseName(), QStringLiteral("The Amber House · Demo"));
        // The first title stands for no filter, so room i of the house is found at index i + 1 of
        // the picker.
        QCOMPARE(presenter.roomTitles(),
                 (QStringList{QStringLiteral("Whole house"), QStringLiteral("Living room"),
                              QStringLiteral("Kitchen")}));
        const QVariantList rooms = presenter.rooms();
        QCOMPARE(rooms.size(), 2);
        QCOMPARE(rooms[1].toMap().value("name").toString(), QStringLiteral("Kitchen"));
        // The kitchen's three objects are the dining table, the refrigerator and the counter;
        // structure is not counted.
        QCOMPARE(rooms[1].toMap().value("objects").toInt(), 3);
        QCOMPARE(rooms[1].toMap().value("id").toString(),
                 QString::fromStdString(house.rooms[1].id.text()));
        QVERIFY(presenter.captureNotes().isEmpty());
    }

    void presenterPickersAndEdits() {
        HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        HouseReviewPresenter presenter;
        presenter.setModel(&model);
        QSignalSpy houseInfo(&presenter, &HouseReviewPresenter::houseInfoChanged);

        // Index 2 is the second room, rooms[1], because index 0 means the whole house and clears
        // the filter.
        presenter.setRoomIndex(2);
        QCOMPARE(model.selectedRoomID(), demo.rooms[1].id);
        QCOMPARE(presenter.roomIndex(), 2);
        presenter.setRoomIndex(0);
        QVERIFY(!model.selectedRoomID());
        presenter.setModeIndex(2);
        QCOMPARE(model.mode(), MapMode::plan);
        QCOMPARE(presenter.modeTitles()[presenter.modeIndex()], QStringLiteral("Top view"));
        presenter.setUnitIndex(2);
        QCOMPARE(model.unit(), vantrel::DisplayUnit::feet);
        QCOMPARE(presenter.unitIndex(), 2);
        // An index outside the list is ignored, so the unit stays as it was and is not set to the
        // nearest one.
        presenter.setUnitIndex(7); // no such unit
        QCOMPARE(model.unit(), vantrel::DisplayUnit::feet);

        // The editor starts from the item's values and saves through the model.
        const QString sofa = idOf(itemNamed(demo, "Sofa"));
        presenter.editItem(sofa);
        QVERIFY(presenter.editing());
        QCOMPARE(presenter.editTitle(), QStringLiteral("Object name and notes"));
        QCOMPARE(presenter.editNameLabel(), QStringLiteral("Object name"));
        QCOMPARE(presenter.editName(), QStringLiteral("Sofa"));
        presenter.saveEdit(QStringLiteral("Couch"), QStringLiteral("Blue"));
        QVERIFY(!presenter.editing());
        // itemNamed() ends the run if the new name is missing, so this line checks the name as
        // well as the notes.
        QCOMPARE(itemNamed(model.house(), "Couch").notes, std::string("Blue"));
        QCOMPARE(presenter.inventory()->rows().front().name, QStringLiteral("Couch"));
        QVERIFY(houseInfo.count() > 0);

        presenter.editHouse();
        QCOMPARE(presenter.editTitle(), QStringLiteral("Edit house name and notes"));
        QCOMPARE(presenter.editNameLabel(), QStringLiteral("House name"));
        QCOMPARE(presenter.editNotes(), QString::fromStdString(demo.notes));
        presenter.cancelEdit();
        // A save is accepted only while the editor is open. After cancelEdit() it must not write
        // to the house that was being edited.
        presenter.saveEdit(QStringLiteral("Nothing"), QString()); // closed: ignored
        QCOMPARE(model.house().name, demo.name);

        // Removing asks first; structure is never offered.
        presenter.requestRemove(idOf(itemNamed(demo, "Back wall")));
        QVERIFY(presenter.removingID().isEmpty());
        presenter.requestRemove(sofa);
        QCOMPARE(presenter.removeTitle(), QStringLiteral("Remove Couch?"));
        // Asking does not remove anything yet: all six objects are still there until
        // confirmRemove().
        QVERIFY(model.house().objects().size() == 6);
        presenter.cancelRemove();
        QVERIFY(presenter.removeTitle().isEmpty());
        presenter.requestRemove(sofa);
        // The object disappears by another route while the question is open. The title falls back
        // to a general wording, and confirming simply closes the question.
        model.removeObject(sofa); // gone meanwhile
        QCOMPARE(presenter.removeTitle(), QStringLiteral("Remove object?"));
        presenter.confirmRemove();
        QVERIFY(presenter.removingID().isEmpty());
        const QString table = idOf(itemNamed(demo, "Coffee table"));
        presenter.requestRemove(table);
        presenter.confirmRemove();
        // Of the six objects, the sofa and the coffee table are gone, which leaves four.
        QCOMPARE(model.house().objects().size(), std::size_t(4));

        // The id is passed in lower case and still finds its room, so ids may not be compared as
        // plain text here.
        presenter.requestRoomRename(QString::fromStdString(demo.rooms[1].id.text()).toLower());
        QCOMPARE(presenter.roomName(), QStringLiteral("Kitchen"));
        presenter.saveRoomName(QStringLiteral("Galley"));
        QVERIFY(presenter.renamingRoomID().isEmpty());
        QCOMPARE(model.house().rooms[1].name, std::string("Galley"));
        QCOMPARE(presenter.roomTitles().last(), QStringLiteral("Galley"));

        // Scanning saves first, then opens the scan on this house: to add
        // rooms, or to record one again.
        presenter.scan(QString());
        // The library is read straight after scan() with no flush() in between, so scan() itself
        // has to finish the pending saves before it returns.
        compareSaved(repository_->load(demo.id), model.house());
        QVERIFY(presenter.scanning());
        QCOMPARE(presenter.scanHouseID(), QString::fromStdString(demo.id.text()));
        // An empty room id means that rooms are to be added; the id of a room, as in the second
        // scan below, means recording that room again.
        QVERIFY(presenter.scanRoomID().isEmpty());
        QVERIFY(model.error().isEmpty());
        presenter.closeScan();
        QVERIFY(!presenter.scanning());
        const QString galley = QString::fromStdString(demo.rooms[1].id.text());
        presenter.scan(galley);
        QCOMPARE(presenter.scanRoomID(), galley);
        presenter.closeScan();
        QVERIFY(presenter.scanHouseID().isEmpty());
    }

    void presenterInspectorInTheChosenUnit() {
        // The house is not saved, because this test only reads from the presenter and makes no
        // edits.
        HouseDocument demo = DemoHouse::make();
        demo.items[0].source = "mesh_selection";
        demo.items[0].confidence = "Medium";
        demo.items[0].roomID.reset();
        demo.items[1].source = "roomplan";
        demo.items[1].confidence = "High";
        HouseReviewModel model(demo, *repository_);
        HouseReviewPresenter presenter;
        presenter.setModel(&model);
        // Joins the rows into one line of label=value pairs, so labels, values, rounding and order
        // are checked in a single comparison.
        const auto rows = [&] {
            QStringList list;
            for (const QVariant& row : presenter.dimensionRows())
                list.append(row.toMap().value("label").toString() + QLatin1Char('=') +
                            row.toMap().value("value").toString());
            return list.join(QStringLiteral(", "));
        };

        QVERIFY(presenter.hasSelection()); // the sofa, the first object
        QCOMPARE(presenter.selectedName(), QStringLiteral("Sofa"));
        QCOMPARE(presenter.selectedCategory(), QStringLiteral("Sofa"));
        QVERIFY(presenter.selectedIsObject());
        QCOMPARE(presenter.selectedRoomName(), QStringLiteral("Living room"));
        // The sofa keeps the source set by the demo; the other wordings come from the two items
        // changed above.
        QCOMPARE(presenter.originText(), QStringLiteral("Synthetic box · Synthetic confidence"));
        // The feet are metres times 3.28084, rounded to two places: 2.20 m is 7.218 and shows as
        // 7.22, and 0.85 m is 2.789 and shows as 2.79.
        const struct {
            int unit;
            QString rows;
        } units[] = {
            {0, QStringLiteral("Width=2.20 m, Height=0.85 m, Depth=0.90 m")},
            {1, QStringLiteral("Width=220.00 cm, Height=85.00 cm, Depth=90.00 cm")},
            {2, QStringLiteral("Width=7.22 ft, Height=2.79 ft, Depth=2.95 ft")},
        };
        QSignalSpy selection(&presenter, &HouseReviewPresenter::selectionChanged);
        for (const auto& u : units) {
            presenter.setUnitIndex(u.unit);
            QCOMPARE(rows(), u.rows);
        }
        // Three settings give two signals, because the presenter already starts with unit 0 and
        // setting the same unit again is not a change.
        QCOMPARE(selection.count(), 2);
        QCOMPARE(presenter.inventory()->rows().front().dimensions,
                 QStringLiteral("7.22 ft × 2.79 ft × 2.95 ft"));

        presenter.setUnitIndex(0);
        model.select(demo.items[2].id); // a wall
        // Structure uses other labels for the same kind of sizes: a wall has a span and a
        // thickness where an object has a height and a depth.
        QCOMPARE(rows(), QStringLiteral("Width=9.00 m, Span=2.70 m, Thickness=0.12 m"));
        QVERIFY(!presenter.selectedIsObject());
        model.select(demo.items[0].id); // a floor without a room
        QCOMPARE(presenter.selectedRoomName(), QString());
        QCOMPARE(presenter.originText(),
                 QStringLiteral("User-marked mesh box · Medium confidence"));
        model.select(demo.items[1].id);
        QCOMPARE(presenter.originText(), QStringLiteral("RoomPlan bounding box · High confidence"));
        model.select(std::nullopt);
        QVERIFY(!presenter.hasSelection());
        QVERIFY(presenter.dimensionRows().isEmpty());
    }

    void presenterInventoryKeepsItsRows() {
        const HouseDocument demo = savedDemo();
        HouseReviewModel model(demo, *repository_);
        HouseReviewPresenter presenter;
        presenter.setModel(&model);
        // The presenter keeps one list object throughout, so a view or a spy attached to it stays
        // attached while the rows change.
        HouseInventoryModel& inventory = *presenter.inventory();
        QCOMPARE(inventory.count(), 6);
        const QModelIndex first = inventory.index(0);
        QCOMPARE(inventory.data(first, HouseInventoryModel::NameRole).toString(),
                 QStringLiteral("Sofa"));
        QCOMPARE(inventory.data(first, HouseInventoryModel::CategoryRole).toString(),
                 QStringLiteral("Sofa"));
        QCOMPARE(inventory.data(first, HouseInventoryModel::DimensionsRole).toString(),
                 QStringLiteral("2.20 m × 0.85 m × 0.90 m"));
        QVERIFY(inventory.data(first, HouseInventoryModel::SelectedRole).toBool());

        // A new selection or unit changes the rows' data, not the rows.
        QSignalSpy resets(&inventory, &HouseInventoryModel::modelReset);
        QSignalSpy changes(&inventory, &HouseInventoryModel::dataChanged);
        model.select(itemNamed(demo, "Armchair").id);
        QCOMPARE(resets.count(), 0);
        // Only the row that lost the selection, 0, and the row that gained it, 2, are reported.
        // Without a reset an attached view can keep its scroll position and its row items.
        QCOMPARE(changes.count(), 2); // the sofa's row and the armchair's
        QVERIFY(!inventory.rows()[0].selected);
        QVERIFY(inventory.rows()[2].selected);

        // Filters list other items: the rows are made anew.
        model.setSearch(QStringLiteral("table"));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inventory.count(), 2);
        // The search is emptied before the room is chosen, so the list below shows the effect of
        // the room filter alone. The last search then works together with that filter.
        model.setSearch(QString());
        model.setSelectedRoomID(demo.rooms[1].id);
        QCOMPARE(inventory.rows().front().name, QStringLiteral("Dining table"));
        model.setSearch(QStringLiteral("lamp"));
        QCOMPARE(inventory.count(), 0);
    }

    void presenterVideoStateAndMarker() {
        const HouseDocument house = savedFilmedDemo();
        HouseReviewModel model(house, *repository_);
        HouseReviewPresenter presenter;
        presenter.setModel(&model);
        // The sofa is already selected, so the missing marker is due to the missing picture and
        // not to a missing selection.
        QVERIFY(!presenter.hasMarker()); // nothing on screen yet
        const QString hint = QStringLiteral("Tap the video to select the nearest mapped item. "
                                            "Matching assumes the furniture stayed still during "
                                            "scanning.");
        QCOMPARE(presenter.playTitle(), QStringLiteral("Play video"));
        QCOMPARE(presenter.playSymbol(), QStringLiteral("play.fill"));

        model.loadVideo();
        waitForFrame(model, 0);
        // The second figure is the time of the last frame, 6000 / 60,000 = 0.10 s, and not the end
        // of the movie.
        QCOMPARE(presenter.timeText(), QStringLiteral("0.00 s / 0.10 s"));
        QVERIFY(presenter.trackingNormal());
        QCOMPARE(presenter.videoNotes(), QStringList{hint});
        model.setPlaying(true);
        QCOMPARE(presenter.playTitle(), QStringLiteral("Pause video"));
        QCOMPARE(presenter.playSymbol(), QStringLiteral("pause.fill"));
        model.setPlaying(false);
        QVERIFY(presenter.hasMarker());
        // The sofa straight ahead: its centre a little below the middle.
        const QPointF marker = presenter.marker();
        // The camera shares the sofa's x, so the marker should lie within 0.01 of the middle. A y
        // above 0.5 means below the middle, since y grows downwards.
        QVERIFY2(std::abs(marker.x() - 0.5) < 0.01 && marker.y() > 0.5 && marker.y() < 0.9,
                 qPrintable(QStringLiteral("%1, %2").arg(marker.x()).arg(marker.y())));
        // A tap on the marker picks the sofa.
        model.select(std::nullopt);
        QVERIFY(!presenter.hasMarker());
        // Feeds the marker's position straight back in as a tap, which shows that both use the
        // same picture coordinates.
        model.tapVideo(marker);
        QCOMPARE(model.selectedID(), itemNamed(house, "Sofa").id);

        // Gone as soon as another frame is asked for, back once it is shown
        // (a fast decoder may answer before the seek returns).
        std::vector<bool> markers;
        // Declared after the list it writes to, so it is destroyed first. That breaks the
        // connection before the list is gone.
        QObject watcher;
        connect(&presenter, &HouseReviewPresenter::videoChanged, &watcher,
                [&] { markers.push_back(presenter.hasMarker()); });
        model.seekVideo(1);
        waitForFrame(model, 1);
        QVERIFY(presenter.hasMarker());
        QVERIFY(!markers.empty());
        // The first signal belongs to the request, when frame 1 is wanted but frame 0 is still
        // loaded; the last one belongs to the arrival of the picture.
        QCOMPARE(markers.front(), false);
        QCOMPARE(markers.back(), true);
        model.select(itemNamed(house, "Refrigerator").id); // out of view
        QVERIFY(!presenter.hasMarker());

        model.seekVideo(3);
        waitForFrame(model, 3);
        QCOMPARE(presenter.timeText(), QStringLiteral("0.10 s / 0.10 s"));
        QVERIFY(!presenter.trackingNormal());
        model.tapVideo(QPointF(0.5, 0.5));
        // The answer to the tap comes first and the standing note about tracking second. The usual
        // hint is left out, since tapping does not work on this frame.
        QCOMPARE(presenter.videoNotes(),
                 (QStringList{QStringLiteral("Camera tracking was limited in this frame. Select "
                                             "an item from the inventory instead."),
                              QStringLiteral("Limited camera tracking: tap selection is "
                                             "unavailable for this frame.")}));
        model.findInVideo();
        // Looks only for the one note, since the search may add it to others that are already
        // shown.
        QVERIFY(presenter.videoNotes().contains(
            QStringLiteral("Looking for this object in the reference video…")));
        model.stop();
    }

    void aHouseWithoutVideoHasNoReader() {
        HouseDocument house = savedDemo();
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        // With no recorded frames there is no last frame to hold the index to, so it stays at 0.
        // This is not treated as an error, and no message appears.
        model.seekVideo(2);
        QVERIFY(!model.hasVideoReader());
        QCOMPARE(model.videoIndex(), 0);
        QCOMPARE(model.loadedVideoIndex(), -1);
        QVERIFY(model.videoMessage().isEmpty());
    }

    void aMissingMovieIsReported() {
        const HouseDocument house = savedFilmedDemo();
        // The recorded frames stay in the house while the movie file is gone, so the model has a
        // reason to open a reader and finds nothing to open.
        fs::remove(repository_->video(house.id));
        HouseReviewModel model(house, *repository_);
        model.loadVideo();
        // Checked without waiting: the message has to be there when loadVideo() returns.
        QVERIFY(!model.videoMessage().isEmpty());
        QCOMPARE(model.loadedVideoIndex(), -1);
        QVERIFY(!model.hasVideoImage());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed, while the event loop that the
// QTRY_ waits depend on is still there. The generated .moc file has to be included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(HouseReviewModelTest)
#include "HouseReviewModel_test.moc"
