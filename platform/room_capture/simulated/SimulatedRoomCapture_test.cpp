/*
 * Drives the simulated room capture from depth frames to built rooms and compares the result with
 * the scene that produced the frames. A Walk places the stepped depth session at chosen poses and
 * hands each frame to the capture, whose callbacks fill a Recorder. Tests set the callbacks first,
 * then run the capture and feed it, and read the ending after stop() or a failure. RoomBuilder
 * turns the ending's data into a room, whose elements are traced back to scene shapes by
 * identifier. The instruction tests skip the depth session and use hand-made frames, so that
 * speed, distance and tracking can be set exactly.
 */
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/room_capture/RoomBuilder.h"
#include "platform/room_capture/simulated/SimulatedRoomCapture.h"
#include "platform/room_capture/StructureBuilder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace platform::roomcapture::sim {
namespace {

using depth::Mat4;
using depth::Vec3;
using depth::sim::Scene;
using depth::sim::Shape;
using depth::sim::SimulatedDepthSession;

// Collects what a capture reports; with no executor it calls at once.
struct Recorder {
    std::vector<CapturedRoom> updates;
    std::vector<Instruction> instructions;
    // An ending without a value is a capture that finished with no data to build a room from.
    std::vector<std::optional<CapturedRoomData>> endings;
    // Grows together with `endings`, so the same index in both belongs to the same ending; the
    // text is empty after a normal stop.
    std::vector<std::string> errors;

    // The callbacks keep a pointer to this recorder, so it has to stay at its address for as long
    // as a capture may still call them. Assigning a fresh value to it is fine, since that empties
    // the lists without moving the object.
    RoomCaptureCallbacks callbacks() {
        return {[this](const CapturedRoom& room) { updates.push_back(room); },
                [this](Instruction i) { instructions.push_back(i); },
                [this](std::optional<CapturedRoomData> data, const std::string& error) {
                    endings.push_back(std::move(data));
                    errors.push_back(error);
                }};
    }
};

// The built-in flat at three frames a second and a 16 × 12 picture: depth stays
// at the sensor's 256 × 192, which is all the capture looks at.
Scene slowHouse() {
    Scene scene = Scene::builtIn("house");
    // Few frames keep the test short, but each step also covers a third of a second, so the pose
    // changes in a Walk have to be judged against that interval.
    scene.videoFormats = {{16, 12, 3}};
    return scene;
}

depth::DepthConfiguration depthConfiguration() {
    depth::DepthConfiguration c;
    c.sceneDepth = true;
    return c;
}

// Drives a stepped session through manual poses and forwards every frame.
struct Walk {
    // Both are borrowed: the session and the capture must outlive the walk.
    SimulatedDepthSession& session;
    RoomCaptureSession& capture;

    // The manual pose stays in force for all the frames of the call. Each step advances the
    // session by one frame, and the frame goes straight to the capture, so the capture sees them
    // in time order with none left out.
    void hold(const Mat4& pose, int frames) {
        session.setManualPose(pose);
        for (int i = 0; i < frames; ++i)
            capture.frameUpdated(session.step());
    }
    // A full turn on the spot at `pitch` degrees, in `frames` frames.
    void turn(Vec3 at, float pitch, int frames, float startYaw = 0) {
        // The upper bound is inclusive, so frames + 1 poses are shown and the last one closes the
        // circle. With 12 frames the headings are 0, 30, 60 up to 360 degrees past the start.
        // `frames` must be above zero, because the angle is divided by it.
        for (int i = 0; i <= frames; ++i)
            hold(Mat4::translation(at) *
                     Mat4::yawPitchRoll(startYaw + 360.0f * static_cast<float>(i) / frames, pitch,
                                        0),
                 1);
    }
    // Settles, then looks around the room from `at` twice (low and level).
    void lookAround(Vec3 at, float startYaw) {
        // Four still frames and two turns of 13 make 30 frames, which is ten seconds at three
        // frames a second. The first turn starts at the same heading and pitch as the hold, so it
        // begins without a jump.
        hold(Mat4::translation(at) * Mat4::yawPitchRoll(startYaw, -25, 0), 4);
        turn(at, -25, 12, startYaw);
        turn(at, 5, 12, startYaw);
    }
};

// Truth of a scene shape as the capture reports it: centre and sorted sizes
// (a surface may be turned so that its thin side is local z).
struct Truth {
    Vec3 centre;
    std::array<float, 3> sizes;
};

// The pose is read at time 0, so the truth holds for shapes that stand still during the test. The
// sizes are in the shape's own axes, which keeps them independent of how it is turned.
Truth truthOf(const Shape& shape) {
    Mat4 pose = shape.path.poseAt(0);
    Vec3 size = shape.size;
    // A plane has no thickness, whatever its third size says, and the capture is expected to
    // report it as flat.
    if (shape.kind == Shape::Kind::plane)
        size.z = 0;
    if (shape.kind == Shape::Kind::mesh) {
        // Starting from a real vertex rather than from zero keeps the origin out of the box when
        // the mesh lies to one side of it. An empty vertex list makes at() throw.
        Vec3 low = shape.vertices.at(0), high = low;
        for (const Vec3& v : shape.vertices) {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        size = high - low;
        // The vertices need not be centred on the shape's origin, so the middle of their box is
        // moved through the pose. With x running from 0 to 2, the centre lies 1 along the shape's
        // own x axis. Multiplying on the right applies that offset before the pose's rotation.
        pose = pose * Mat4::translation((low + high) * 0.5f);
    }
    std::array<float, 3> sizes{size.x, size.y, size.z};
    std::sort(sizes.begin(), sizes.end());
    return {pose.position(), sizes};
}

std::array<float, 3> sortedSizes(const Vec3& d) {
    std::array<float, 3> s{d.x, d.y, d.z};
    std::sort(s.begin(), s.end());
    return s;
}

// Checks the centre to within 5 cm and the three sizes in ascending order. Which axis carries
// which size, and how the element is turned, are not compared.
template <typename Element> void expectNearTruth(const Element& e, const Shape& shape) {
    const Truth truth = truthOf(shape);
    const Vec3 p = e.transform.position();
    EXPECT_LT(length(p - truth.centre), 0.05f) << shape.name;
    const auto sizes = sortedSizes(e.dimensions);
    // The size tolerance is relative: 5% of a 4 m wall is 0.2 m. The small constant leaves room
    // for rounding where the true size is zero, as for the thickness of a plane.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(sizes[k], truth.sizes[k], 0.05f * truth.sizes[k] + 1e-5f) << shape.name;
}

// Turns the capture's index-to-identifier lookup around. Shapes with a nil identifier are left
// out, so looking up an element that matches no reportable shape with at() throws and fails the
// test.
std::map<Uuid, std::size_t> shapesById(const Scene& scene, const SimulatedRoomCapture& capture) {
    std::map<Uuid, std::size_t> out;
    for (std::size_t i = 0; i < scene.shapes.size(); ++i)
        if (!capture.elementIdentifier(i).isNil())
            out[capture.elementIdentifier(i)] = i;
    return out;
}

std::size_t shapeNamed(const Scene& scene, std::string_view name) {
    for (std::size_t i = 0; i < scene.shapes.size(); ++i)
        if (scene.shapes[i].name == name)
            return i;
    ADD_FAILURE() << "no shape " << name;
    // ADD_FAILURE does not stop the test. The index only lets the caller go on, with the test
    // already marked as failed.
    return 0;
}

TEST(SimulatedRoomCapture, reportsTwoRoomsOfTheHouseInOneCoordinateSystemAndMergesThem) {
    const Scene scene = slowHouse();
    SimulatedDepthSession session(scene, {.steppedTime = true});
    ASSERT_TRUE(isSupported(session));
    SimulatedRoomCapture capture(scene);
    Recorder recorder;
    capture.setCallbacks(recorder.callbacks(), nullptr);
    session.run(depthConfiguration());
    Walk walk{session, capture};
    // Built once before either room is captured and used for both, which relies on identifiers not
    // changing between runs.
    const auto byId = shapesById(scene, capture);

    // The living room, looked around from its middle.
    capture.run({});
    walk.lookAround({2.5f, 1.4f, 2.0f}, 0);
    EXPECT_EQ(capture.roomName(), "Living room");
    capture.stop();
    // With no executor set, the ending has been recorded by the time stop() returns. The
    // assertions stop the test here because the data is dereferenced below.
    ASSERT_EQ(recorder.endings.size(), 1u);
    ASSERT_TRUE(recorder.endings[0].has_value()) << recorder.errors[0];
    EXPECT_EQ(recorder.errors[0], "");
    const CapturedRoom living = RoomBuilder().build(*recorder.endings[0]);

    // Its walls, floor and furniture, each with its category, near the truth.
    std::set<std::string> names;
    for (const CapturedObject& o : living.objects) {
        const Shape& shape = scene.shapes.at(byId.at(o.identifier));
        EXPECT_EQ(rawValue(o.category), shape.category) << shape.name;
        expectNearTruth(o, shape);
        names.insert(shape.name);
    }
    for (const SurfaceCategory c :
         {SurfaceCategory::wall, SurfaceCategory::door, SurfaceCategory::window,
          SurfaceCategory::opening, SurfaceCategory::floor})
        for (const CapturedSurface& s : living.surfaces(c)) {
            const Shape& shape = scene.shapes.at(byId.at(s.identifier));
            EXPECT_EQ(rawValue(c), shape.category) << shape.name;
            expectNearTruth(s, shape);
            names.insert(shape.name);
            // Elements of the room, or surfaces on its boundary.
            const Vec3 centre = s.transform.position();
            // A surface of another room is accepted if its centre is within 0.2 m of the area from
            // 0 to 5 in x and 0 to 4 in z. This lets in the wall shared with the kitchen, which
            // the scene assigns elsewhere, but not the kitchen's far side.
            EXPECT_TRUE(shape.room == "Living room" || (centre.x > -0.2f && centre.x < 5.2f &&
                                                        centre.z > -0.2f && centre.z < 4.2f))
                << shape.name;
        }
    for (const char* expected :
         {"Sofa", "Coffee table", "Armchair", "TV cabinet", "Television", "Living room floor",
          "Living room west wall", "Living room north wall 3", "Living room south wall 1",
          "Living room window", "Kitchen west wall 1"})
        EXPECT_TRUE(names.count(expected)) << expected;
    // The first four stand in other rooms. The ceiling is different: it has no category and
    // therefore no identifier to be reported under.
    for (const char* elsewhere : {"Bed", "Stove", "Kitchen floor", "Dining table", "Ceiling"})
        EXPECT_FALSE(names.count(elsewhere)) << elsewhere;
    EXPECT_GE(living.walls.size(), 6u);
    EXPECT_EQ(living.floors.size(), 1u);

    // Confidence only rises over the updates, and the walls seen longest end
    // high.
    ASSERT_GE(recorder.updates.size(), 3u);
    std::map<Uuid, Confidence> best;
    std::set<Confidence> levelsOfTheWestWall;
    const Uuid westWall = capture.elementIdentifier(shapeNamed(scene, "Living room west wall"));
    for (const CapturedRoom& update : recorder.updates)
        for (const CapturedSurface& w : update.walls) {
            // emplace stores the confidence only when the wall is new, so the first comparison is
            // of a value with itself. Later updates find the previous level, which is then
            // replaced, so each update is held against the one before it.
            auto [it, inserted] = best.emplace(w.identifier, w.confidence);
            EXPECT_GE(w.confidence, it->second);
            it->second = w.confidence;
            if (w.identifier == westWall)
                levelsOfTheWestWall.insert(w.confidence);
        }
    EXPECT_EQ(levelsOfTheWestWall.count(Confidence::high), 1u);
    EXPECT_GE(levelsOfTheWestWall.size(), 2u); // it was reported before it was high

    // The kitchen, from the same depth session: the same world coordinates.
    recorder = {};
    capture.setCallbacks(recorder.callbacks(), nullptr);
    capture.run({});
    walk.lookAround({6.5f, 1.4f, 2.0f}, 90);
    EXPECT_EQ(capture.roomName(), "Kitchen");
    capture.stop();
    ASSERT_EQ(recorder.endings.size(), 1u);
    ASSERT_TRUE(recorder.endings[0].has_value());
    const CapturedRoom kitchen = RoomBuilder().build(*recorder.endings[0]);
    EXPECT_NE(kitchen.identifier, living.identifier);
    std::set<std::string> kitchenNames;
    for (const CapturedObject& o : kitchen.objects) {
        const Shape& shape = scene.shapes.at(byId.at(o.identifier));
        expectNearTruth(o, shape);
        kitchenNames.insert(shape.name);
    }
    for (const CapturedSurface& s : kitchen.walls) {
        expectNearTruth(s, scene.shapes.at(byId.at(s.identifier)));
        kitchenNames.insert(scene.shapes.at(byId.at(s.identifier)).name);
    }
    for (const char* expected :
         {"Stove", "Refrigerator", "Dining table", "Kitchen west wall 1", "Kitchen east wall 1"})
        EXPECT_TRUE(kitchenNames.count(expected)) << expected;
    EXPECT_FALSE(kitchenNames.count("Sofa"));

    // Merged, the wall both rooms saw is there once.
    const CapturedRoom rooms[] = {living, kitchen};
    const CapturedStructure structure = StructureBuilder().build(rooms);
    const Uuid shared = capture.elementIdentifier(shapeNamed(scene, "Kitchen west wall 1"));
    const auto countShared = [&shared](const std::vector<CapturedSurface>& walls) {
        return std::count_if(walls.begin(), walls.end(),
                             [&](const CapturedSurface& w) { return w.identifier == shared; });
    };
    // Each room must hold the shared wall exactly once by itself. Otherwise a count of one in the
    // structure could come from a room that had missed the wall, and would prove nothing about
    // merging.
    EXPECT_EQ(countShared(living.walls), 1);
    EXPECT_EQ(countShared(kitchen.walls), 1);
    EXPECT_EQ(countShared(structure.walls), 1);
    // The sums tell the two kinds apart: no object is seen in both rooms, so none may disappear,
    // while at least one wall must be merged away.
    EXPECT_EQ(structure.objects.size(), living.objects.size() + kitchen.objects.size());
    EXPECT_LT(structure.walls.size(), living.walls.size() + kitchen.walls.size());
    EXPECT_EQ(structure.rooms, (std::vector<Uuid>{living.identifier, kitchen.identifier}));
}

TEST(SimulatedRoomCapture, isOfferedWhereTheDeviceHasItAndDepth) {
    const Scene scene = Scene::builtIn("house");
    SimulatedDepthSession offered(scene);
    EXPECT_TRUE(isSupported(offered));
    EXPECT_NE(makeRoomCaptureSession(offered), nullptr);
    // Each entry clears one of the three flags, first the last one and then the first. Either is
    // enough to refuse, and then the factory returns null instead of a capture.
    for (const depth::DeviceSupport support :
         {depth::DeviceSupport{true, true, false}, depth::DeviceSupport{false, true, true}}) {
        SimulatedDepthSession session(scene, {.support = support});
        EXPECT_FALSE(isSupported(session));
        EXPECT_EQ(makeRoomCaptureSession(session), nullptr);
    }
}

TEST(SimulatedRoomCapture, identifiersStayTheSameAcrossRunsAndInstances) {
    const Scene scene = Scene::builtIn("house");
    const SimulatedRoomCapture a(scene), b(scene);
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
        EXPECT_EQ(a.elementIdentifier(i), b.elementIdentifier(i));
        // Nil is the mark of a shape that is not reported, and it goes exactly with an empty
        // category.
        EXPECT_EQ(a.elementIdentifier(i).isNil(), scene.shapes[i].category.empty());
        if (!a.elementIdentifier(i).isNil())
            ids.insert(a.elementIdentifier(i));
    }
    // The set drops repeats, so two shapes sharing an identifier would make it too small.
    EXPECT_EQ(ids.size(), scene.shapes.size() - 1); // the ceiling has no category
}

// A single textured wall 3 m ahead over a floor, under the given light.
Scene wallScene(float ambient = 0.35f, float intensity = 1.0f) {
    // The light is spliced into the scene text between two raw strings, so its trailing comma is
    // needed to keep the JSON valid.
    const std::string light = R"("light": {"ambient": )" + std::to_string(ambient) +
                              R"(, "intensity": )" + std::to_string(intensity) + "},";
    // The wall is 0.1 m thick and centred at z = -3.05, which puts its near face at z = -3.0,
    // exactly 3 m from the camera.
    return Scene::parse(R"({"name": "wall", "seed": 3,
        "videoFormats": [{"width": 16, "height": 12, "framesPerSecond": 5}],)" +
                        light + R"("shapes": [
          {"kind": "box", "category": "wall", "size": [8, 3, 0.1], "position": [0, 1.5, -3.05],
           "texture": {"pattern": "noise", "scale": 0.2}},
          {"kind": "plane", "category": "floor", "size": [8, 8], "position": [0, 0, 0], "rotation": [0, -90, 0],
           "texture": {"pattern": "noise"}}],
        "camera": {"keys": [{"time": 0, "position": [0, 1.4, 0], "lookAt": [0, 1.2, -3]}]}})");
}

// A frame as the depth session delivers it, made by hand: every depth pixel
// (of the first `share` of rows) at `metres`, the rest without depth.
depth::FramePointer handMadeFrame(double time, const Mat4& pose, float metres,
                                  depth::TrackingState tracking = depth::TrackingState::normal(),
                                  float share = 1.0f) {
    auto frame = std::make_shared<depth::DepthFrame>();
    frame->timestamp = time;
    frame->cameraTransform = pose;
    // A rigid inverse is enough because the poses passed in consist of a rotation and a
    // translation only.
    frame->viewMatrix = depth::rigidInverse(pose);
    frame->imageWidth = 16;
    frame->imageHeight = 12;
    // The focal length is 0.74 × 16 = 11.84 pixels and the principal point is the middle of the
    // picture. Both belong to the 16 × 12 image, not to the larger depth map.
    frame->intrinsics = {0.74f * 16, 0.74f * 16, 8, 6};
    frame->tracking = std::move(tracking);
    depth::SceneDepth sceneDepth;
    depth::DepthMap& map = sceneDepth.depth;
    map.width = SimulatedDepthSession::depthWidth;
    map.height = SimulatedDepthSession::depthHeight;
    // Rows carry 64 bytes of padding: 256 × 4 + 64 = 1088 bytes each. A reader that steps by width
    // instead of bytesPerRow would drift into the wrong row.
    map.bytesPerRow = static_cast<std::size_t>(map.width) * 4 + 64;
    // Zero stands for no depth, so rows that are not filled below, and the padding, hold no
    // measurement.
    map.bytes.assign(map.bytesPerRow * static_cast<std::size_t>(map.height), 0);
    // Rounds down: a share of 0.2 gives 38 of 192 rows, counted from row 0.
    const int rows = static_cast<int>(share * static_cast<float>(map.height));
    for (int y = 0; y < rows; ++y)
        std::fill_n(map.row(y), map.width, metres);
    // `map` refers into sceneDepth, so the filling has to be finished before this move.
    frame->sceneDepth = std::move(sceneDepth);
    return frame;
}

TEST(SimulatedRoomCapture, instructsFromWhatTheCameraDoes) {
    using depth::TrackingState;
    struct Case {
        const char* name;
        Instruction expected;
        float metres = 3.0f; // depth in view
        // Over 0.2 s, 0.15 m is a walk of 0.75 m/s and 0.26 m is 1.3 m/s; likewise a turn of 20
        // degrees is 100 degrees per second.
        float step = 0;      // metres sideways per 0.2 s
        float turn = 0;      // degrees per 0.2 s
        bool dark = false;   // the scene's light
        TrackingState tracking = TrackingState::normal();
        float share = 1.0f; // of the view with depth
    };
    // The combined cases fix the precedence: moving too fast wins over darkness, and darkness wins
    // over missing features. Initialising is a limited tracking state too, but it must not lead to
    // an instruction of its own.
    const Case cases[] = {
        {"steady", Instruction::normal},
        {"walking", Instruction::normal, 3.0f, 0.15f},
        {"too fast", Instruction::slowDown, 3.0f, 0.26f},
        {"turning too fast", Instruction::slowDown, 3.0f, 0, 20},
        {"tracking lost to motion", Instruction::slowDown, 3.0f, 0, 0, false,
         TrackingState::limited("excessiveMotion")},
        {"dark", Instruction::turnOnLight, 3.0f, 0, 0, true},
        {"dark and too fast", Instruction::slowDown, 3.0f, 0.3f, 0, true},
        {"featureless", Instruction::lowTexture, 3.0f, 0, 0, false,
         TrackingState::limited("insufficientFeatures")},
        {"featureless and dark", Instruction::turnOnLight, 3.0f, 0, 0, true,
         TrackingState::limited("insufficientFeatures")},
        {"too close", Instruction::moveAwayFromWall, 0.3f},
        {"too far", Instruction::moveCloseToWall, 4.8f},
        {"mostly out of reach", Instruction::moveCloseToWall, 2.0f, 0, 0, false,
         TrackingState::normal(), 0.2f},
        {"initialising", Instruction::normal, 3.0f, 0, 0, false,
         TrackingState::limited("initializing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Darkness belongs to the scene, not to a frame, so it is there from the first calm frame
        // on, unlike the other conditions.
        const Scene scene = c.dark ? wallScene(0.1f, 0.1f) : wallScene();
        SimulatedRoomCapture capture(scene);
        Recorder recorder;
        capture.setCallbacks(recorder.callbacks(), nullptr);
        capture.run({});
        // A calm second, then the case for a second, an update every 0.2 s.
        const Vec3 start{0, 1.4f, 0};
        for (int i = 0; i < 5; ++i)
            capture.frameUpdated(handMadeFrame(10 + 0.2 * i, Mat4::translation(start), 3.0f));
        // Counting from 1 continues the rhythm: the calm frames end at 10.8 s and these run from
        // 11.0 to 11.8 s. The first one is already one step away from the start, so the speed is
        // the same between all of them.
        for (int i = 1; i <= 5; ++i)
            capture.frameUpdated(handMadeFrame(
                10.8 + 0.2 * i,
                Mat4::translation(start + Vec3{c.step * static_cast<float>(i), 0, 0}) *
                    Mat4::yawPitchRoll(c.turn * static_cast<float>(i), 0, 0),
                c.metres, c.tracking, c.share));
        ASSERT_FALSE(recorder.instructions.empty());
        // The calm frames give the first instruction, which is already about light in a dark
        // scene.
        EXPECT_EQ(recorder.instructions.front(),
                  c.dark ? Instruction::turnOnLight : Instruction::normal);
        // Since an instruction is announced only when it changes, the last one recorded is the one
        // still in force after the case's second.
        EXPECT_EQ(recorder.instructions.back(), c.expected)
            << rawValue(recorder.instructions.back());
        // Only changes are announced.
        for (std::size_t i = 1; i < recorder.instructions.size(); ++i)
            EXPECT_NE(recorder.instructions[i], recorder.instructions[i - 1]);
    }

    // Without coaching nothing is announced.
    SimulatedRoomCapture quiet(wallScene(0.1f, 0.1f));
    Recorder recorder;
    quiet.setCallbacks(recorder.callbacks(), nullptr);
    quiet.run({.coachingEnabled = false});
    // This frame is both dark and too close, and either condition leads to an instruction in the
    // cases above.
    quiet.frameUpdated(handMadeFrame(10, Mat4::translation({0, 1.4f, 0}), 0.3f));
    EXPECT_TRUE(recorder.instructions.empty());
}

TEST(SimulatedRoomCapture, injectedFailureEndsTheCaptureWithItsMessage) {
    const Scene scene = wallScene();
    SimulatedDepthSession session(scene, {.steppedTime = true});
    SimulatedRoomCapture capture(
        scene, {.failure = InjectedFailure{2.0, "The capture lost its world map."}});
    Recorder recorder;
    capture.setCallbacks(recorder.callbacks(), nullptr);
    session.run(depthConfiguration());
    capture.run({});
    Walk walk{session, capture};
    walk.hold(Mat4::translation({0, 1.4f, 0}), 10); // 1.8 s after the first frame
    EXPECT_TRUE(recorder.endings.empty());
    EXPECT_FALSE(recorder.updates.empty()); // the wall was being captured
    // The eleventh frame is 10 × 0.2 = 2.0 s after the first, so the failure has to strike on
    // reaching its time, not on the frame after.
    walk.hold(Mat4::translation({0, 1.4f, 0}), 1);
    ASSERT_EQ(recorder.endings.size(), 1u);
    EXPECT_FALSE(recorder.endings[0].has_value());
    EXPECT_EQ(recorder.errors[0], "The capture lost its world map.");
    EXPECT_FALSE(capture.running());
    // Nothing follows the end: more frames and a stop are ignored.
    const std::size_t updates = recorder.updates.size();
    walk.hold(Mat4::translation({0, 1.4f, 0}), 5);
    capture.stop();
    EXPECT_EQ(recorder.endings.size(), 1u);
    EXPECT_EQ(recorder.updates.size(), updates);
}

TEST(SimulatedRoomCapture, callbacksArriveThroughTheExecutorAndNotAfterTheServiceIsGone) {
    const Scene scene = wallScene();
    SimulatedDepthSession session(scene, {.steppedTime = true});
    // Holds the tasks back so the test decides when they run. The executor refers to this queue,
    // and it is declared before the capture so that it outlives it.
    std::vector<std::function<void()>> queue;
    Recorder recorder;
    // Held by pointer so that the capture can be destroyed in the middle of the test.
    auto capture = std::make_unique<SimulatedRoomCapture>(scene);
    capture->setCallbacks(recorder.callbacks(),
                          [&queue](std::function<void()> task) { queue.push_back(task); });
    session.run(depthConfiguration());
    capture->run({});
    Walk walk{session, *capture};
    walk.hold(Mat4::translation({0, 1.4f, 0}), 10);
    capture->stop();
    EXPECT_TRUE(recorder.endings.empty());
    // Three tasks leave at least two to run before the last one is held back.
    ASSERT_GE(queue.size(), 3u);
    // Half now, in order; the rest after the service is gone.
    const std::size_t half = queue.size() - 1;
    for (std::size_t i = 0; i < half; ++i)
        queue[i]();
    EXPECT_FALSE(recorder.updates.empty());
    EXPECT_TRUE(recorder.endings.empty());
    capture.reset();
    // The queued task outlives its capture. Running it must neither touch the destroyed object nor
    // reach the recorder, which is still there to notice.
    queue.back()();
    EXPECT_TRUE(recorder.endings.empty());
}

} // namespace
} // namespace platform::roomcapture::sim
