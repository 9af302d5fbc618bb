/*
 * Checks the demo house's film in two stages. The scene description, the frame sampling and a
 * failing save are tested on their own; then one small film is made for a whole suite and shared
 * through static members. The film tests compare the saved document with the repository, the movie
 * and the scene built from the same items. They rely on shape i of the scene being made from item
 * i of the house, which the first test establishes.
 */
#include "platform/depth_session/simulated/SceneRaycast.h"
#include "platform/files/WorkingFolder.h"
#include "platform/video_file/FrameReader.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/DemoHouse/DemoHouseVideo.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using platform::depth::Mat4;
using platform::depth::Vec3;
using platform::depth::sim::Scene;

// The values are copied in stored order with no transpose, so both matrix types must share one
// layout.
Mat4 mat4(const Pose& pose) {
    Mat4 m;
    const Matrix4 values = pose.matrix();
    std::copy(values.begin(), values.end(), m.m.begin());
    return m;
}

Vec3 vec3(const Point3& p) {
    return {p.x, p.y, p.z};
}

// The match by index checked here is what lets the last test compare the shape number of a ray hit
// with an item's index.
TEST(DemoHouseVideo, SceneHasOneBoxPerItemWhereTheItemIs) {
    const HouseDocument house = DemoHouse::make();
    const Scene scene = DemoHouseVideo::scene(house);
    ASSERT_EQ(scene.shapes.size(), house.items.size());
    ASSERT_EQ(scene.videoFormats.size(), 1u);
    EXPECT_EQ(scene.videoFormats[0], DemoHouseVideo::defaultFormat);
    // Inserting a colour already in the set returns false in `second`, so a repeat fails under the
    // name of the later item. Distinct colours matter because the last test tells the objects
    // apart by them.
    std::set<std::array<float, 3>> objectColours;
    for (std::size_t i = 0; i < house.items.size(); ++i) {
        const HouseItem& item = house.items[i];
        const auto& shape = scene.shapes[i];
        SCOPED_TRACE(item.name);
        EXPECT_EQ(shape.name, item.name);
        EXPECT_EQ(shape.kind, platform::depth::sim::Shape::Kind::box);
        // A shape that stands still has one pose for the whole film, so checking the pose at time
        // 0 is enough.
        EXPECT_FALSE(shape.path.moving());
        // The box's corners, turned and placed by the shape's own pose, are
        // the item's (a wrong turn direction moves the armchair's corners).
        const Mat4 pose = shape.path.poseAt(0);
        const Vec3 h = shape.size * 0.5f;
        // Corner c is compared with corner c, so this order has to match that of
        // HouseItem::corners(): four corners at -z, going round from (-x, -y), then the same four
        // at +z.
        const std::array<Vec3, 8> local{{{-h.x, -h.y, -h.z},
                                         {h.x, -h.y, -h.z},
                                         {h.x, h.y, -h.z},
                                         {-h.x, h.y, -h.z},
                                         {-h.x, -h.y, h.z},
                                         {h.x, -h.y, h.z},
                                         {h.x, h.y, h.z},
                                         {-h.x, h.y, h.z}}};
        const std::array<Point3, 8> corners = item.corners();
        for (std::size_t c = 0; c < 8; ++c)
            EXPECT_LT(length(pose.transformPoint(local[c]) - vec3(corners[c])), 1e-4f) << c;
        if (item.isObject()) {
            const Vec3 a = shape.texture.colorA;
            EXPECT_TRUE(objectColours.insert({a.x, a.y, a.z}).second) << "colour repeated";
        }
    }

    // A walk at eye height, 20 to 30 s long, never faster than walking pace.
    const auto& keys = scene.camera.keys;
    // With fewer than two keys the speed check below would have no pair to compare and would pass
    // without testing anything.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_GE(scene.camera.duration(), 20);
    EXPECT_LE(scene.camera.duration(), 30);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        EXPECT_FLOAT_EQ(keys[k].position.y, 1.4f);
        EXPECT_TRUE(keys[k].lookAt);
        if (k > 0) {
            // Straight distance over time gives the mean speed between neighbouring keys: 2 m
            // covered in 4 s is 0.5 m/s and just passes. The 1e-4 leaves room for float rounding.
            const double metres = length(keys[k].position - keys[k - 1].position);
            EXPECT_LE(metres / (keys[k].time - keys[k - 1].time), 0.5 + 1e-4);
        }
    }
}

TEST(DemoHouseVideo, SamplesTheCameraFifteenTimesASecond) {
    // At 24 fps, fifteen samples a second fall every 1.6 camera frames: at 0, 1.6, 3.2, 4.8, 6.4
    // and 8. Rounded down, these are frames 0, 1, 3, 4, 6 and 8, the ones marked true. At 30 and
    // 60 fps the step is a whole 2 or 4 frames.
    const struct {
        int cameraRate;
        std::vector<bool> kept; // frames 0, 1, 2, ...
    } cases[] = {
        {15, {true, true, true, true}},
        {30, {true, false, true, false, true}},
        {60, {true, false, false, false, true, false, false, false, true}},
        {24, {true, true, false, true, true, false, true, false, true}},
    };
    for (const auto& c : cases) {
        std::vector<bool> kept;
        // The length of the expected list decides how many frames are asked for, so the two
        // vectors always have equal length and differ only in the pattern.
        for (std::uint64_t n = 0; n < c.kept.size(); ++n)
            kept.push_back(DemoHouseVideo::sampled(n, c.cameraRate));
        EXPECT_EQ(kept, c.kept) << c.cameraRate << " fps";
    }
}

// A film that cannot be written (the encoder takes only even sides) fails
// with the movie layer's message and leaves the library as it was: no house,
// no working folder, no movie.
TEST(DemoHouseVideo, FailedFilmLeavesNothing) {
    // The random part of the name keeps simultaneous or repeated runs out of each other's folders.
    const fs::path base =
        fs::path(::testing::TempDir()) / ("demo-house-video-" + platform::Uuid::random().text());
    HouseRepository houses(base / "Houses");
    try {
        // Both sides are odd. Only a std::runtime_error is caught below; an exception of another
        // type escapes and fails the test.
        DemoHouseVideo::save(houses, {161, 121, 15});
        ADD_FAILURE() << "an odd-sized film was saved";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("reference.mov"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(houses.list().empty());
    // This looks at the directory itself, so it also finds leftovers that list() might not report
    // as houses. fs::is_empty throws for a missing path, so the root folder must still exist.
    EXPECT_TRUE(fs::is_empty(houses.root()));
    fs::remove_all(base);
}

// One demo house with video, filmed small, shared by the checks below. The
// camera runs at the sampling rate, so every frame it renders is written and
// making the house takes a moment.
class DemoHouseVideoFilm : public ::testing::Test {
protected:
    // Both sides are even, as the encoder needs. The expected intrinsics below are worked out from
    // these sides.
    static constexpr platform::depth::VideoFormat format{160, 120, 15};

    // Runs once, before the first test of the fixture. The order matters: the repository is built
    // on base, and the save needs the repository.
    static void SetUpTestSuite() {
        base = fs::path(::testing::TempDir()) /
               ("demo-house-video-" + platform::Uuid::random().text());
        houses = std::make_unique<HouseRepository>(base / "Houses");
        saved = std::make_unique<HouseDocument>(DemoHouseVideo::save(*houses, format));
    }
    // The repository is destroyed before its folder is deleted, and the statics are emptied here
    // because they would otherwise live until the program ends.
    static void TearDownTestSuite() {
        houses.reset();
        saved.reset();
        fs::remove_all(base);
    }

    static inline fs::path base;
    static inline std::unique_ptr<HouseRepository> houses;
    static inline std::unique_ptr<HouseDocument> saved;
};

TEST_F(DemoHouseVideoFilm, SavedHouseIsTheDemoWithItsVideo) {
    const HouseDocument& house = *saved;
    EXPECT_NO_THROW(house.validate());
    // The document returned by save must equal the one read back, so it may not hold anything
    // finer than the stored form keeps.
    EXPECT_EQ(houses->load(house.id), house);
    EXPECT_TRUE(house.isDemo);
    EXPECT_EQ(house.name, "The Amber House · Demo");
    EXPECT_EQ(house.notes,
              "A synthetic two-room house for exploring selection, units, and exports.");
    EXPECT_EQ(house.items.size(), 12u);
    EXPECT_TRUE(house.captureNotes.empty());

    // The library holds the house and nothing of the filming.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(houses->root()))
        names.insert(entry.path().filename().string());
    // Comparing the complete set of names catches a leftover entry as well as a missing house.
    EXPECT_EQ(names, std::set<std::string>{house.id.text()});
    const auto list = houses->list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].hasVideo);
    EXPECT_TRUE(list[0].isDemo);

    // What `orvex house verify` checks: the exported archive reads back
    // complete, video included.
    const fs::path archive = houses->exportHouse(house);
    const platform::files::WorkingFolder unpacked(base, "unpacked");
    const HouseDocument read = HouseArchive::read(archive, unpacked.path());
    EXPECT_EQ(read.videoFrames, house.videoFrames);
    // A video cut short on its way into or out of the archive would differ in size.
    EXPECT_EQ(fs::file_size(unpacked.path() / HouseArchive::videoFileName),
              fs::file_size(houses->video(house.id)));
}

TEST_F(DemoHouseVideoFilm, OneRecordPerMovieFrameAtFifteenFramesPerSecond) {
    const std::vector<VideoFrame>& frames = saved->videoFrames;
    // The whole walk: 20 to 30 s at 15 frames per second.
    ASSERT_GE(frames.size(), 300u);
    // 30 s at 15 frames per second is 450 intervals; a frame at both ends makes 451.
    ASSERT_LE(frames.size(), 451u);
    platform::video::FrameReader reader(houses->video(saved->id), 4096);
    std::vector<std::int64_t> ticks;
    std::set<std::string> tracking;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const VideoFrame& f = frames[i];
        ticks.push_back(f.ticks);
        // One frame lasts 4000 ticks, which at 15 frames per second makes 60000 ticks a second.
        // Frame 3 must stand at 12000, and a gap or a repeat shifts the records after it and
        // fails.
        EXPECT_EQ(f.ticks, static_cast<std::int64_t>(i) * 4000);
        EXPECT_EQ(f.width, format.width);
        EXPECT_EQ(f.height, format.height);
        // Both focal lengths come from the width, so pixels are square: 0.74 * 160 = 118.4 for fx
        // and fy, with the centre at (80, 60).
        EXPECT_FLOAT_EQ(f.fx, 0.74f * format.width);
        EXPECT_FLOAT_EQ(f.fy, 0.74f * format.width);
        EXPECT_FLOAT_EQ(f.cx, format.width / 2.0f);
        EXPECT_FLOAT_EQ(f.cy, format.height / 2.0f);
        EXPECT_TRUE(f.camera.valid());
        EXPECT_NEAR(f.camera.position().y, 1.4f, 1e-4f);
        tracking.insert(f.tracking);
        // Asking for the picture by the record's own ticks ties each record to a frame that can be
        // decoded.
        const auto image = reader.copyFrame(f.ticks);
        EXPECT_EQ(image.image.width, format.width);
        EXPECT_EQ(image.image.height, format.height);
    }
    // The whole lists are compared, so a movie frame without a record fails just as a record
    // without a frame does.
    EXPECT_EQ(reader.frameTimes(), ticks);
    // The last frame is shown for a full frame time as well: 300 frames start at 0 to 1196000 and
    // end at 1200000 ticks, which is 20 s.
    EXPECT_EQ(reader.durationTicks(), ticks.back() + 4000);
    // The camera initialises for its first second, then tracks normally.
    EXPECT_EQ(frames.front().tracking, "limited");
    EXPECT_EQ(frames.back().tracking, "normal");
    EXPECT_TRUE(std::all_of(tracking.begin(), tracking.end(),
                            [](const std::string& t) { return t == "normal" || t == "limited"; }));
}

// Chromaticity, so that light and shade do not matter.
std::array<float, 3> chroma(float r, float g, float b) {
    // Dividing by the sum removes the scale: (0.4, 0.2, 0.2) and (100, 50, 50) both give (0.5,
    // 0.25, 0.25), so scene colours can be compared with summed pixel values. The lower limit
    // prevents a division by zero for black.
    const float sum = std::max(r + g + b, 1e-3f);
    return {r / sum, g / sum, b / sum};
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Where each piece of furniture is, the frames show it: the item's centre,
// projected with a frame's pose and intrinsics, lies on the box made from
// that item (a ray through the scene from the frame's camera meets it first),
// and the picture there has the item's colour.
TEST_F(DemoHouseVideoFilm, ItemsAreWhereTheFramesShowThem) {
    const HouseDocument& house = *saved;
    const Scene scene = DemoHouseVideo::scene(house, format);
    // One snapshot at time 0 serves all frames because no shape moves; only the camera does.
    const auto snapshot = platform::depth::sim::snapshot(scene, 0);
    platform::video::FrameReader reader(houses->video(house.id), 4096);
    // Holds one entry per object in item order. objectIndex below counts the same way, skipping
    // floors, walls and the window, so the two stay in step.
    std::vector<std::array<float, 3>> objectChroma;
    for (std::size_t i = 0; i < house.items.size(); ++i)
        if (house.items[i].isObject()) {
            const Vec3 a = scene.shapes[i].texture.colorA;
            objectChroma.push_back(chroma(a.x, a.y, a.z));
        }

    std::size_t objectIndex = 0;
    for (std::size_t i = 0; i < house.items.size(); ++i) {
        const HouseItem& item = house.items[i];
        if (!item.isObject())
            continue;
        SCOPED_TRACE(item.name);
        const std::size_t thisObject = objectIndex++;
        const Vec3 centre = vec3(item.pose.position());
        int seen = 0;
        std::optional<std::size_t> bestFrame;
        float bestOffset = 1e9f;
        for (std::size_t k = 0; k < house.videoFrames.size(); ++k) {
            const VideoFrame& f = house.videoFrames[k];
            const Mat4 camera = mat4(f.camera);
            // The frame's pose maps camera to world, so its inverse brings the centre into camera
            // space, where the camera looks along -z.
            const Vec3 p = platform::depth::rigidInverse(camera).transformPoint(centre);
            // Skips centres behind the camera or less than 0.2 m in front of it, which also keeps
            // the divisor -p.z below well above zero.
            if (p.z > -0.2f)
                continue;
            // Pinhole projection. With fx = fy = 118.4 and the centre at (80, 60), p = (0.5, 0.5,
            // -2) lands at u = 80 + 29.6 = 109.6 and v = 60 - 29.6 = 30.4. The minus in v is there
            // because y points up in camera space and down in the picture.
            const float u = f.cx + f.fx * p.x / -p.z;
            const float v = f.cy - f.fy * p.y / -p.z;
            const auto w = static_cast<float>(f.width), h = static_cast<float>(f.height);
            // Leaves out the outer tenth on each side: at 160 by 120, u must lie in 16 to 144 and
            // v in 12 to 108. This also keeps the 5 by 5 pixel sample below inside the picture.
            if (u < 0.1f * w || u > 0.9f * w || v < 0.1f * h || v > 0.9f * h)
                continue;
            ++seen;
            // Undoes the projection at depth 1: u = 109.6 gives (109.6 - 80) / 118.4 = 0.25, the
            // same as 0.5 / 2. The ray therefore runs from the camera through the item's centre.
            const Vec3 direction{(u - f.cx) / f.fx, -(v - f.cy) / f.fy, -1};
            const auto hit = platform::depth::sim::raycast(snapshot, camera.position(),
                                                           camera.transformDirection(direction));
            ASSERT_TRUE(hit) << "frame " << k;
            // The first hit has to be the item itself, so the walk may not pass a point where
            // another box hides a centre that lies within the margins.
            EXPECT_EQ(hit->shape, static_cast<int>(i)) << "frame " << k;
            // The frame that shows the centre closest to the middle of the picture is kept for the
            // colour check.
            const float offset = std::hypot(u - f.cx, v - f.cy);
            if (offset < bestOffset) {
                bestOffset = offset;
                bestFrame = k;
            }
        }
        // In view for at least a second of the walk.
        EXPECT_GE(seen, DemoHouseVideo::framesPerSecond);
        // bestFrame is dereferenced below, so an item that was never in view has to end the test
        // here.
        ASSERT_TRUE(bestFrame);

        // The picture at the projected centre, a few pixels averaged.
        const VideoFrame& f = house.videoFrames[*bestFrame];
        const auto image = reader.copyFrame(f.ticks).image;
        // Projects again for the chosen frame, since the loop above kept only the frame's index.
        const Vec3 p = platform::depth::rigidInverse(mat4(f.camera)).transformPoint(centre);
        const int cu = static_cast<int>(f.cx + f.fx * p.x / -p.z);
        const int cv = static_cast<int>(f.cy - f.fy * p.y / -p.z);
        std::array<float, 3> sum{};
        // Sums 25 pixels per channel, which evens out noise from video compression. No division is
        // needed because chroma() removes the scale.
        for (int y = cv - 2; y <= cv + 2; ++y)
            for (int x = cu - 2; x <= cu + 2; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[static_cast<std::size_t>(c)] += image.pixel(x, y)[c];
        const auto seenChroma = chroma(sum[0], sum[1], sum[2]);
        // The picture only has to be nearer to its own item's colour than to that of another
        // object, so moderate shifts from shading and encoding do not fail the test.
        std::size_t nearest = 0;
        for (std::size_t o = 1; o < objectChroma.size(); ++o)
            if (distance(seenChroma, objectChroma[o]) < distance(seenChroma, objectChroma[nearest]))
                nearest = o;
        EXPECT_EQ(nearest, thisObject) << "frame " << *bestFrame << " at " << cu << ", " << cv;
    }
}

} // namespace
} // namespace vantrel
