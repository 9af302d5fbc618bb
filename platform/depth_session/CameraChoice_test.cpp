/*
 * Tests the camera texts in both directions and the sessions opened from them. The opening test
 * writes a small scene file to a temporary directory and compares the depth bytes of stepped
 * frames to see that the file, the stepped time and the seed reach the simulation. It also checks
 * which exceptions come out when a scene cannot be found.
 */
#include "platform/base/PlatformError.h"
#include "platform/depth_session/CameraChoice.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <stdlib.h>

namespace platform::depth {
namespace {

TEST(CameraChoice, ParsesTheSimulatedCameraWithOrWithoutASceneFileAndTheReplayingOne) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> scene;
    };
    // The last path holds a space, a non-ASCII letter and a second colon: only the first colon
    // separates the name from the path, and the rest must come back unchanged from text().
    const Case cases[] = {
        {"simulated", std::nullopt},
        {"simulated:room.json", "room.json"},
        {"simulated:/tmp/a b/scène:2.json", "/tmp/a b/scène:2.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CameraChoice choice = CameraChoice::parse(c.text);
        EXPECT_TRUE(choice.isSimulated());
        EXPECT_EQ(choice.scene, c.scene);
        EXPECT_EQ(choice.text(), c.text);
    }
    const CameraChoice replay = CameraChoice::parse("replay:/data/walk:2.r3d");
    EXPECT_TRUE(replay.isReplay());
    EXPECT_EQ(replay.capture, "/data/walk:2.r3d");
    EXPECT_EQ(replay.text(), "replay:/data/walk:2.r3d");
}

TEST(CameraChoice, RefusesOtherTextsWithAMessage) {
    // Matching is exact: capitals and leading spaces are refused, and so is a colon with nothing
    // after it.
    for (const char* text : {"", "lidar", "Simulated", "simulated:", "simulated/x.json",
                             " simulated", "replay", "replay:"}) {
        SCOPED_TRACE(text);
        try {
            CameraChoice::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Unknown camera “") + text +
                          "”. Use simulated, simulated:SCENE.json or replay:CAPTURE.");
        }
    }
}

TEST(CameraChoice, OpensTheBuiltInSceneOrTheFileWithTheTimeAndSeedAsked) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orvex-camera-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "tile.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a session reads it.
    std::ofstream(file) << R"({"name": "tile", "seed": 4,
        "videoFormats": [{"width": 64, "height": 48, "framesPerSecond": 30}],
        "shapes": [{"kind": "plane", "size": [4, 4], "position": [0, 1, -2],
                    "texture": {"pattern": "checker"}}],
        "camera": {"keys": [{"time": 0, "position": [0, 1, 0]}]}})";

    // Fails the test if opening a simulated camera ever asks for a capture.
    const ReplaySourceOpener noReplay = [](const std::filesystem::path&) {
        ADD_FAILURE() << "a simulated camera opened a capture";
        return std::unique_ptr<ReplaySource>();
    };
    const auto builtIn =
        openDepthSession(CameraChoice::parse("simulated"), "object", false, noReplay);
    auto* simulated = dynamic_cast<sim::SimulatedDepthSession*>(builtIn.get());
    ASSERT_TRUE(simulated);
    EXPECT_EQ(simulated->scene().name, sim::Scene::builtIn("object").name);
    EXPECT_EQ(simulated->step(), nullptr); // real time: frames come from its own clock

    // Opens a new session per call and returns the depth bytes of its first step, so two calls
    // share no simulation state and differ only by the seed.
    const auto depthOf = [&](std::uint64_t seed) {
        const auto session = openDepthSession(CameraChoice::parse("simulated:" + file.string()),
                                              "object", true, noReplay, seed);
        DepthConfiguration configuration;
        configuration.sceneDepth = true;
        session->run(configuration);
        const FramePointer frame = dynamic_cast<sim::SimulatedDepthSession&>(*session).step();
        EXPECT_TRUE(frame && frame->sceneDepth);
        // 64 is the width of the only format in the scene file.
        EXPECT_EQ(frame->imageWidth, 64);
        return frame->sceneDepth->depth.bytes;
    };
    // Equal seeds must repeat the depth byte for byte, while 5 and 6 must differ although the file
    // names seed 4 in both cases.
    EXPECT_EQ(depthOf(5), depthOf(5));
    EXPECT_NE(depthOf(5), depthOf(6));

    EXPECT_THROW(openDepthSession(
                     CameraChoice::parse(
                         "simulated:" + (std::filesystem::path(pattern) / "missing.json").string()),
                     "object", true, noReplay),
                 PlatformError);
    EXPECT_THROW(openDepthSession(CameraChoice::parse("simulated"), "garden", true, noReplay),
                 std::invalid_argument);
    std::filesystem::remove_all(pattern);
}

} // namespace
} // namespace platform::depth
