#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/room_capture/RoomCaptureCoding.h"
#include "platform/room_capture/simulated/SimulatedRoomCapture.h"
#include "platform/video_file/FrameReader.h"
#include "VantrelKit/Capture/ScriptedScan.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::depth::sim;
using platform::depth::Mat4;
using platform::depth::Vec3;

// The built-in flat at three frames a second and a tiny picture: tracking and
// the room capture look only at depth (256 × 192), and the video still gets
// a frame at every camera frame.
sim::Scene house() {
    sim::Scene scene = sim::Scene::builtIn("house");
    scene.videoFormats = {{64, 48, 3}};
    return scene;
}

class Folder {
public:
    Folder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / ("ScriptedScan_test-" + std::string(info->name()) +
                                             "-" + platform::Uuid::random().text());
        fs::create_directories(path_ / "tmp");
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The simulated room capture, noting at the end of each room the scene
// shapes the room it settled on is made of.
class WatchedCapture final : public platform::roomcapture::RoomCaptureSession {
public:
    WatchedCapture(const sim::Scene& scene, std::vector<std::vector<std::size_t>>& rooms)
        : inner_(scene), rooms_(rooms) {}
    void setCallbacks(platform::roomcapture::RoomCaptureCallbacks callbacks,
                      platform::depth::Executor executor) override {
        inner_.setCallbacks(std::move(callbacks), std::move(executor));
    }
    void run(const platform::roomcapture::RoomCaptureConfiguration& configuration) override {
        inner_.run(configuration);
    }
    void stop() override {
        if (inner_.running())
            rooms_.push_back(inner_.roomShapes());
        inner_.stop();
    }
    bool running() const override { return inner_.running(); }
    void frameUpdated(const platform::depth::FramePointer& frame) override {
        inner_.frameUpdated(frame);
    }

private:
    platform::roomcapture::sim::SimulatedRoomCapture inner_;
    std::vector<std::vector<std::size_t>>& rooms_;
};

ScriptedScanOptions scanOptions(const fs::path& folder, HouseRepository& houses, ScanWalk walk,
                                std::vector<std::vector<std::size_t>>* rooms = nullptr) {
    ScriptedScanOptions options;
    options.scene = house();
    if (rooms)
        options.roomCapture = [rooms](platform::depth::DepthSession&) {
            return std::make_unique<WatchedCapture>(house(), *rooms);
        };
    options.walk = std::move(walk);
    options.temporaryFolder = folder / "tmp";
    options.saveHouse = [&houses](const HouseDocument& document,
                                  const std::optional<fs::path>& video) {
        houses.save(document, video);
    };
    return options;
}

// A scene shape as the capture reports it: centre and sorted sizes (a
// surface may be turned so that its thin side is local z).
struct Truth {
    Vec3 centre;
    std::array<float, 3> sizes;
};

Truth truthOf(const sim::Shape& shape) {
    Mat4 pose = shape.path.poseAt(0);
    Vec3 size = shape.size;
    if (shape.kind == sim::Shape::Kind::plane)
        size.z = 0;
    if (shape.kind == sim::Shape::Kind::mesh) {
        Vec3 low = shape.vertices.at(0), high = low;
        for (const Vec3& v : shape.vertices) {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        size = high - low;
        pose = pose * Mat4::translation((low + high) * 0.5f);
    }
    std::array<float, 3> sizes{size.x, size.y, size.z};
    std::sort(sizes.begin(), sizes.end());
    return {pose.position(), sizes};
}

// The worst errors of a house's items against the scene's true shapes.
struct Errors {
    float position = 0; // metres
    float size = 0;     // share of the true size
    int items = 0;
};

Errors checkAgainstTruth(const sim::Scene& scene, const std::vector<HouseItem>& items) {
    const platform::roomcapture::sim::SimulatedRoomCapture names(scene);
    std::map<platform::Uuid, std::size_t> shapes;
    for (std::size_t i = 0; i < scene.shapes.size(); ++i)
        if (!names.elementIdentifier(i).isNil())
            shapes[names.elementIdentifier(i)] = i;
    Errors worst;
    for (const HouseItem& item : items) {
        const auto found = shapes.find(item.id);
        if (found == shapes.end()) {
            ADD_FAILURE() << item.name << " is no shape of the scene";
            continue;
        }
        const sim::Shape& shape = scene.shapes[found->second];
        const Truth truth = truthOf(shape);
        const Point3 p = item.pose.position();
        const float distance = length(Vec3{p.x, p.y, p.z} - truth.centre);
        EXPECT_LT(distance, 0.05f) << shape.name;
        std::array<float, 3> sizes{item.dimensions.x, item.dimensions.y, item.dimensions.z};
        std::sort(sizes.begin(), sizes.end());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(sizes[k], truth.sizes[k], 0.05f * truth.sizes[k] + 1e-5f) << shape.name;
            if (truth.sizes[k] > 0)
                worst.size =
                    std::max(worst.size, std::abs(sizes[k] - truth.sizes[k]) / truth.sizes[k]);
        }
        worst.position = std::max(worst.position, distance);
        ++worst.items;
    }
    return worst;
}

// Every element of the room the capture settled on (walls, doors, windows,
// openings, floor, furniture) was seen well enough to be reported.
void expectWholeRoom(const sim::Scene& scene, const std::vector<std::size_t>& members,
                     const RoomRecord& room) {
    SCOPED_TRACE(room.name);
    ASSERT_TRUE(room.nativeData.has_value());
    const platform::roomcapture::CapturedRoom captured =
        platform::roomcapture::decodeRoom(*room.nativeData);
    std::set<platform::Uuid> seen;
    for (const auto& o : captured.objects)
        seen.insert(o.identifier);
    for (const auto* list : {&captured.walls, &captured.doors, &captured.windows,
                             &captured.openings, &captured.floors})
        for (const auto& e : *list)
            seen.insert(e.identifier);
    const platform::roomcapture::sim::SimulatedRoomCapture names(scene);
    EXPECT_GE(members.size(), 8u);
    for (const std::size_t shape : members)
        EXPECT_TRUE(seen.contains(names.elementIdentifier(shape)))
            << scene.shapes[shape].name << " was not seen";
    EXPECT_EQ(seen.size(), members.size());
}

// Two rooms scanned from the built-in walk, saved into a library, and the
// hall added later from the saved positioning map: what `orvex house scan`
// and `orvex house scan --into` do.
TEST(ScriptedScan, scansTwoRoomsThenAddsTheHallFromTheSavedMapInTheSameCoordinates) {
    const Folder folder;
    HouseRepository houses(folder.path() / "Houses");
    std::vector<std::vector<std::size_t>> roomShapes;
    ScriptedScan scan(scanOptions(folder.path(), houses, ScanWalk::builtIn("house"), &roomShapes));
    const HouseDocument saved = scan.run();

    // Listed, and its archive passes the full check of `orvex house verify`.
    const std::vector<HouseSummary> listed = houses.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, saved.id);
    const HouseDocument loaded = houses.load(saved.id);
    fs::create_directories(folder.path() / "unpacked");
    const HouseDocument verified =
        HouseArchive::read(houses.exportHouse(loaded), folder.path() / "unpacked");
    EXPECT_EQ(verified.items, loaded.items);

    ASSERT_EQ(loaded.rooms.size(), 2u);
    EXPECT_EQ(loaded.rooms[0].name, "Living room");
    EXPECT_EQ(loaded.rooms[1].name, "Kitchen");
    ASSERT_EQ(roomShapes.size(), 2u);
    expectWholeRoom(house(), roomShapes[0], loaded.rooms[0]);
    expectWholeRoom(house(), roomShapes[1], loaded.rooms[1]);
    EXPECT_TRUE(loaded.worldMap.has_value());
    std::set<platform::Uuid> roomIds{loaded.rooms[0].id, loaded.rooms[1].id};
    for (const HouseItem& item : loaded.items)
        EXPECT_TRUE(item.roomID && roomIds.contains(*item.roomID)) << item.name;
    const Errors first = checkAgainstTruth(house(), loaded.items);
    EXPECT_GE(first.items, 30);

    // Every frame of the movie has its record, with the same time.
    ASSERT_FALSE(loaded.videoFrames.empty());
    platform::video::FrameReader movie(houses.video(saved.id), 64);
    std::vector<std::int64_t> recorded;
    for (const VideoFrame& f : loaded.videoFrames)
        recorded.push_back(f.ticks);
    EXPECT_EQ(movie.frameTimes(), recorded);

    // The hall, walked from the kitchen after the positioning map is restored.
    ScriptedScanOptions more =
        scanOptions(folder.path(), houses, ScanWalk::builtIn("house-hall"), &roomShapes);
    more.existing = loaded;
    const HouseDocument grown = ScriptedScan(std::move(more)).run();
    EXPECT_EQ(grown.id, saved.id);
    ASSERT_EQ(grown.rooms.size(), 3u);
    EXPECT_EQ(grown.rooms[2].name, "Hall");
    ASSERT_EQ(roomShapes.size(), 3u);
    expectWholeRoom(house(), roomShapes[2], grown.rooms[2]);
    std::vector<HouseItem> hallItems;
    for (const HouseItem& item : grown.items)
        if (item.roomID == grown.rooms[2].id)
            hallItems.push_back(item);
    EXPECT_GE(hallItems.size(), 5u);
    const Errors hall = checkAgainstTruth(house(), hallItems);

    // The walls the hall shares with the living room and the kitchen, as the
    // hall's own capture saw them, meet the first scan's.
    ASSERT_TRUE(grown.rooms[2].nativeData.has_value());
    const platform::roomcapture::CapturedRoom hallRoom =
        platform::roomcapture::decodeRoom(*grown.rooms[2].nativeData);
    float sharedGap = 0;
    int shared = 0;
    for (const auto& wall : hallRoom.walls) {
        const auto earlier =
            std::find_if(loaded.items.begin(), loaded.items.end(),
                         [&](const HouseItem& i) { return i.id == wall.identifier; });
        if (earlier == loaded.items.end())
            continue;
        const Point3 p = earlier->pose.position();
        const float gap = length(wall.transform.position() - Vec3{p.x, p.y, p.z});
        EXPECT_LT(gap, 0.05f) << earlier->name;
        sharedGap = std::max(sharedGap, gap);
        ++shared;
    }
    EXPECT_GE(shared, 4); // living room north walls 1–3, kitchen north walls 1–3
    std::cout << "two rooms: " << first.items << " items, worst centre " << first.position * 100
              << " cm, worst size " << first.size * 100 << " %; hall: " << hall.items
              << " items, worst centre " << hall.position * 100 << " cm, worst size "
              << hall.size * 100 << " %; " << shared << " shared walls within " << sharedGap * 100
              << " cm; " << scan.figures().frames << " frames, " << loaded.videoFrames.size()
              << " video frames\n";
}

// An approach too short to confirm the position stops the walk with a
// message that names the room, and nothing is saved.
TEST(ScriptedScan, stopsWhenAnApproachEndsBeforeThePositionIsConfirmed) {
    const Folder folder;
    HouseRepository houses(folder.path() / "Houses");
    ScanWalk walk = ScanWalk::builtIn("house");
    ScanWalk::Room& kitchen = walk.rooms.at(1);
    const double end = walk.scanEnd(0);
    kitchen.approach = {kitchen.approach.back()};
    kitchen.approach[0].time = end + 1.0;
    ScriptedScan scan(scanOptions(folder.path(), houses, walk));
    try {
        scan.run();
        ADD_FAILURE() << "no error";
    } catch (const HouseError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("position was not confirmed during the approach to Kitchen"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(houses.list().empty());
}

} // namespace
} // namespace vantrel
