#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/json/JsonReader.h"
#include "platform/room_capture/RoomBuilder.h"
#include "platform/room_capture/simulated/SimulatedRoomCapture.h"
#include "VantrelKit/Capture/RoomReadiness.h"
#include "VantrelKit/Capture/ScanWalk.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace vantrel {
namespace {

namespace sim = platform::depth::sim;
namespace rc = platform::roomcapture;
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

struct Reported {
    std::vector<rc::CapturedRoom> ends;
    rc::RoomCaptureCallbacks callbacks() {
        return {[](const rc::CapturedRoom&) {}, [](rc::Instruction) {},
                [this](std::optional<rc::CapturedRoomData> data, const std::string& error) {
                    ASSERT_TRUE(data.has_value()) << error;
                    ends.push_back(rc::RoomBuilder().build(*data));
                }};
    }
};

std::set<platform::Uuid> identifiers(const rc::CapturedRoom& room) {
    std::set<platform::Uuid> ids;
    for (const rc::CapturedObject& o : room.objects)
        ids.insert(o.identifier);
    for (const auto* list : {&room.walls, &room.doors, &room.windows, &room.openings, &room.floors})
        for (const rc::CapturedSurface& s : *list)
            ids.insert(s.identifier);
    return ids;
}

// The built-in walks, one after the other in one session as a scan of three
// rooms would walk them: each approach confirms the position well before it
// ends, and each room's walk sees every element of the room it settles on.
TEST(ScanWalk, builtInWalksConfirmThePositionAndSeeEveryElementOfTheirRooms) {
    sim::Scene scene = sim::Scene::builtIn("house");
    scene.videoFormats = {{32, 24, 5}}; // the capture looks only at depth (256 × 192)
    const double period = 0.2;
    ScanWalk walk = ScanWalk::builtIn("house");
    const ScanWalk hall = ScanWalk::builtIn("house-hall");
    ASSERT_EQ(walk.rooms.size(), 2u);
    ASSERT_EQ(hall.rooms.size(), 1u);
    walk.rooms.push_back(hall.rooms[0]); // one timeline: the hall's walk follows
    const sim::Path path = walk.path();

    // Slow enough everywhere for tracking and the room capture (which asks
    // to slow down above 1 m/s or 90°/s) at any frame rate: a look-at point
    // passing close to the camera would swing the view round at once.
    float fastestTurn = 0, fastestWalk = 0;
    for (double t = path.keys.front().time; t < path.duration(); t += 0.05) {
        const Mat4 a = path.poseAt(t), b = path.poseAt(t + 0.05);
        const Vec3 fa{-a(0, 2), -a(1, 2), -a(2, 2)}, fb{-b(0, 2), -b(1, 2), -b(2, 2)};
        const float cosine = std::clamp(dot(fa, fb) / (length(fa) * length(fb)), -1.0f, 1.0f);
        fastestTurn = std::max(fastestTurn, std::acos(cosine) * 180 / 3.14159265f / 0.05f);
        fastestWalk = std::max(fastestWalk, length(b.position() - a.position()) / 0.05f);
    }
    EXPECT_LT(fastestTurn, 60);
    EXPECT_LT(fastestWalk, 0.6f);

    sim::SimulatedDepthSession session(scene, {.steppedTime = true});
    rc::sim::SimulatedRoomCapture capture(scene);
    Reported reported;
    capture.setCallbacks(reported.callbacks(), nullptr);
    platform::depth::DepthConfiguration configuration;
    configuration.sceneDepth = true;
    session.run(configuration);
    const char* expectedRooms[] = {"Living room", "Kitchen", "Hall"};

    double t = walk.scanStart(0);
    const auto walkUntil = [&](double end, auto&& each) {
        for (; t <= end + 1e-9; t += period) {
            session.setManualPose(path.poseAt(t));
            const platform::depth::FramePointer frame = session.step();
            capture.frameUpdated(frame);
            each(*frame);
        }
    };
    for (std::size_t r = 0; r < walk.rooms.size(); ++r) {
        SCOPED_TRACE(expectedRooms[r]);
        if (r > 0) {
            // The scan's tracking check, five times a second: at every frame.
            RoomReadiness readiness;
            std::optional<double> readyAt;
            walkUntil(walk.scanStart(r), [&](const platform::depth::DepthFrame& f) {
                const auto p = f.cameraTransform.position();
                if (readiness.update({p.x, p.y, p.z}, f.timestamp,
                                     f.tracking == platform::depth::TrackingState::normal()) &&
                    !readyAt)
                    readyAt = t;
            });
            ASSERT_TRUE(readyAt.has_value());
            EXPECT_LT(*readyAt, walk.scanStart(r) - 0.5); // time to spare
        }
        capture.run({});
        walkUntil(walk.scanEnd(r), [](const platform::depth::DepthFrame&) {});
        EXPECT_EQ(capture.roomName(), expectedRooms[r]);
        const std::vector<std::size_t> members = capture.roomShapes();
        capture.stop();
        ASSERT_EQ(reported.ends.size(), r + 1);
        const std::set<platform::Uuid> seen = identifiers(reported.ends[r]);
        EXPECT_GE(members.size(), 8u);
        for (const std::size_t shape : members)
            EXPECT_TRUE(seen.count(capture.elementIdentifier(shape)))
                << scene.shapes[shape].name << " was not seen";
        EXPECT_EQ(seen.size(), members.size());
    }
}

} // namespace
} // namespace vantrel
