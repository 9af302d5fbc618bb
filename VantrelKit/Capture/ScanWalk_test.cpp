#include "platform/json/JsonReader.h"
#include "VantrelKit/Capture/ScanWalk.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace sim = platform::depth::sim;
using platform::depth::Mat4;
using platform::depth::Vec3;

TEST(ScanWalk, readsRoomsOnOneTimelineAndRefusesFaultsByKeyPath) {
    const ScanWalk walk = ScanWalk::parse(R"({"name": "two", "rooms": [
        {"name": "A", "scan": [{"time": 0, "position": [1, 1.4, 1], "lookAt": [0, 1, 1]},
                               {"time": 4, "position": [2, 1.4, 1], "rotation": [90, 0, 0]}]},
        {"name": " ", "approach": [{"time": 6, "position": [3, 1.4, 1], "lookAt": [5, 1, 1]}],
         "scan": [{"time": 9, "position": [4, 1.4, 1], "lookAt": [5, 1, 1]}]}]})");
    ASSERT_EQ(walk.rooms.size(), 2u);
    EXPECT_EQ(walk.name, "two");
    EXPECT_EQ(walk.rooms[1].name, " ");
    EXPECT_TRUE(walk.rooms[0].approach.empty());
    ASSERT_TRUE(walk.rooms[0].scan[0].lookAt.has_value());
    EXPECT_EQ(walk.rooms[0].scan[1].rotation.x, 90);
    EXPECT_EQ(walk.path().keys.size(), 4u);
    EXPECT_EQ(walk.path().poseAt(5).position().x, 2.5f); // between the rooms
    EXPECT_EQ(walk.scanStart(0), 0);
    EXPECT_EQ(walk.approachStart(1), 4);
    EXPECT_EQ(walk.scanStart(1), 6);
    EXPECT_EQ(walk.scanEnd(1), 9);

    struct Case {
        std::string text, key, problem;
    };
    const std::string key = R"({"time": 1, "position": [0, 1, 0]})";
    const Case cases[] = {
        {R"({"rooms": []})", "rooms", "must not be empty"},
        {R"({"rooms": [{"name": "A", "scan": []}]})", "rooms[0].scan", "must not be empty"},
        {R"({"rooms": [{"scan": [)" + key + "]}]}", "rooms[0].name", ""},
        {R"({"rooms": [{"name": "A", "aproach": [], "scan": [)" + key + "]}]}", "rooms[0].aproach",
         "is not a known key"},
        {R"({"rooms": [{"name": "A", "scan": [)" + key + "]}], \"rooms\": []}", "rooms",
         "is given twice"},
        {R"({"rooms": [{"name": "A", "scan": [)" + key + R"(]}, {"name": "B", "approach": [)" +
             key + R"(], "scan": [{"time": 2, "position": [0, 1, 0]}]}]})",
         "rooms[1].approach[0].time", "must be later than the key before"},
        {R"({"rooms": [{"name": "A", "scan": [{"time": 0, "position": [0, 1]}]}]})",
         "rooms[0].scan[0].position", "must hold 3 numbers"},
        {R"({"rooms": [{"name": "A", "scan": [{"time": 0, "position": [0, 1, 0], "lookAt": [0, 1, 0]}]}]})",
         "rooms[0].scan[0].lookAt", "must differ from “position”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ScanWalk::parse(c.text);
            ADD_FAILURE() << "no error";
        } catch (const platform::json::DecodeError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("key “" + c.key + "”"), std::string::npos) << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
    EXPECT_THROW(ScanWalk::parse("[]"), platform::json::DecodeError);
    EXPECT_THROW(ScanWalk::builtIn("nowhere"), std::invalid_argument);
}

// The built-in walks go on from one another (the hall's approach starts
// where the kitchen's walk ends), and are slow enough everywhere for
// tracking and the room capture, which asks to slow down above 1 m/s or
// 90°/s, at any frame rate: a look-at point passing close to the camera
// would swing the view round at once. That they see every element of their
// rooms is checked by ScriptedScan_test, which walks them through a scan.
TEST(ScanWalk, builtInWalksFollowOnAndMoveSlowly) {
    ScanWalk walk = ScanWalk::builtIn("house");
    const ScanWalk hall = ScanWalk::builtIn("house-hall");
    EXPECT_EQ(ScanWalk::builtInNames(), (std::vector<std::string>{"house", "house-hall"}));
    ASSERT_EQ(walk.rooms.size(), 2u);
    ASSERT_EQ(hall.rooms.size(), 1u);
    EXPECT_EQ(walk.rooms[0].name, "Living room");
    EXPECT_EQ(walk.rooms[1].name, "Kitchen");
    EXPECT_EQ(hall.rooms[0].name, "Hall");
    EXPECT_FALSE(walk.rooms[1].approach.empty());
    EXPECT_FALSE(hall.rooms[0].approach.empty());
    EXPECT_GT(hall.rooms[0].approach.front().time, walk.scanEnd(1));
    walk.rooms.push_back(hall.rooms[0]);
    const sim::Path path = walk.path();

    float fastestTurn = 0, fastestWalk = 0;
    const double step = 0.05;
    for (double t = path.keys.front().time; t < path.duration(); t += step) {
        const Mat4 a = path.poseAt(t), b = path.poseAt(t + step);
        const Vec3 fa{-a(0, 2), -a(1, 2), -a(2, 2)}, fb{-b(0, 2), -b(1, 2), -b(2, 2)};
        const float cosine = std::clamp(dot(fa, fb) / (length(fa) * length(fb)), -1.0f, 1.0f);
        fastestTurn =
            std::max(fastestTurn, std::acos(cosine) * 180 / 3.14159265f / static_cast<float>(step));
        fastestWalk =
            std::max(fastestWalk, length(b.position() - a.position()) / static_cast<float>(step));
    }
    EXPECT_LT(fastestTurn, 60);
    EXPECT_LT(fastestWalk, 0.6f);
    // Each approach leaves time to confirm the position: 3 s of normal
    // tracking, 0.5 m walked, and a second to relocalise a restored map.
    for (std::size_t r = 1; r < walk.rooms.size(); ++r)
        EXPECT_GT(walk.scanStart(r) - walk.approachStart(r), 6) << walk.rooms[r].name;
}

} // namespace
} // namespace vantrel
