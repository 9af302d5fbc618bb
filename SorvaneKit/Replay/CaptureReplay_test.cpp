/*
 * Plays small captures written to a temporary directory and compares what the camera would receive
 * with the demo data they were made from. The first test opens an .r3d file, a capture folder and
 * a recording folder, checks five frames of each, then rewinds. The second leaves confidence out
 * of a capture folder. The last goes through the "replay:" camera choice instead of opening the
 * replay directly, and checks both stepping and the messages for captures that cannot be opened.
 */
#include "platform/depth_session/SteppedCamera.h"
#include "SorvaneKit/CaptureImport/TestCaptures.h"
#include "SorvaneKit/Replay/CameraOpening.h"
#include "SorvaneKit/Replay/CaptureReplay.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace sorvane {
namespace {

using namespace sorvane::testing;
namespace depth = platform::depth;

// GoogleTest builds a new fixture for every test, so each one starts with its own empty directory.
class CaptureReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string; afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "capture-replay-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
    }
    void TearDown() override { fs::remove_all(work); }

    fs::path work;
};

// Reads pixel i, counted row by row, from the raw depth bytes. Pixel 3 starts at byte 12. memcpy
// is used because a byte buffer need not be aligned for float. The caller keeps i inside the
// plane.
float depthAt(const depth::SceneDepth& d, std::size_t i) {
    float value = 0;
    std::memcpy(&value, d.depth.bytes.data() + i * 4, 4);
    return value;
}

// The three kinds give the camera the same frames the import stores: the
// capture's times, the landscape picture's intrinsics, the depth (0 where
// there is none) and confidence, and the poses where the capture has them.
TEST_F(CaptureReplayTest, EveryKindPlaysTheCapturesFramesAndStartsOver) {
    writeZip(work / "walk.r3d", r3dEntries({}));
    writeCaptureFolder(work / "hall", {});
    DemoClip::create(work / "recording", true, ClipStorage(work / "documents"));
    struct Kind {
        const char* name;
        std::function<double(int)> time;
        float depthStep;                      // the format's precision
        // Doubles as the mark of a recording: no value here means the capture has no poses, and
        // the checks below branch on that.
        std::optional<depth::Vec3> position1; // the pose of frame 1
        // The demo frame expected at each played index. For "hall" index 3 must show demo frame 4,
        // because frames 3 and 5 are not part of that list.
        std::vector<int> demoFrames;
        int fps; // as the capture's times tell
    };
    // A depth step of 0 demands exactly equal depths; only "hall" is allowed to differ, by up to
    // half a millimetre.
    const Kind kinds[] = {
        {"walk.r3d", r3dTime, 0, depth::Vec3{0.1f, 0, 0}, {0, 1, 2, 3, 4}, 30},
        {"hall", folderTime, 0.0005f, depth::Vec3{0.5f, 0.25f, 0.1f}, {0, 1, 2, 4, 6}, 60},
        {"recording",
         [](int i) { return static_cast<double>(DemoClip::ticks(i, true)) / movieTimescale; },
         0,
         std::nullopt,
         {0, 1, 2, 3, 4},
         30},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto replay = CaptureReplay::open(work / kind.name);
        // Our recordings go by the name the library shows.
        EXPECT_EQ(replay->name(), kind.position1 ? kind.name : "Synthetic demo · two moving tiles");
        // The format must be right before any call to nextFrame, which is why the replay reads one
        // frame ahead.
        EXPECT_EQ(replay->format(), (depth::VideoFormat{width, height, kind.fps}));
        // Frame 0 was already read while opening, so this loop also shows that it is still handed
        // out first and not lost.
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const depth::ReplayFrame frame = replay->nextFrame();
            EXPECT_NEAR(frame.timestamp, kind.time(i), 1e-9);
            EXPECT_EQ(frame.image.width, width);
            const bool recording = !kind.position1;
            // The fixed intrinsics apply to the two kinds with poses; for a recording the expected
            // value is the frame's own.
            EXPECT_NEAR(frame.intrinsics.fx, recording ? frame.intrinsics.fx : 520.0f, 1e-4);
            EXPECT_NEAR(frame.intrinsics.cy, recording ? frame.intrinsics.cy : 241.25f, 1e-4);
            EXPECT_EQ(frame.pose.has_value(), !recording);
            if (i == 1 && frame.pose) {
                EXPECT_NEAR(frame.pose->position().x, kind.position1->x, 1e-6);
                EXPECT_NEAR(frame.pose->position().y, kind.position1->y, 1e-6);
                EXPECT_NEAR(frame.pose->position().z, kind.position1->z, 1e-6);
            }
            ASSERT_TRUE(frame.depth);
            const DepthPlane expected =
                recording ? DemoClip::depth(kind.demoFrames[i]) : sourceDepth(kind.demoFrames[i]);
            // Stops here on a different width, since the loop below pairs pixels by their running
            // index.
            ASSERT_EQ(frame.depth->depth.width, expected.width);
            for (std::size_t p = 0; p < expected.metres.size(); ++p) {
                // The source plane marks a missing measurement with NaN, while the camera's depth
                // has 0 there.
                const float want = std::isnan(expected.metres[p]) ? 0.0f : expected.metres[p];
                ASSERT_NEAR(depthAt(*frame.depth, p), want, kind.depthStep) << p;
            }
            ASSERT_TRUE(frame.depth->confidence);
            EXPECT_EQ(frame.depth->confidence->bytes, expected.confidence);
        }
        // All five frames have been taken, so getting the first time again requires the capture to
        // start over.
        replay->rewind();
        EXPECT_NEAR(replay->nextFrame().timestamp, kind.time(0), 1e-9);
    }
}

// Depth is asserted first, so the missing confidence is seen on a frame that does have depth.
TEST_F(CaptureReplayTest, ACaptureWithoutConfidenceGivesNone) {
    FolderOptions options;
    options.confidence = false;
    writeCaptureFolder(work / "plain", options);
    const depth::ReplayFrame frame = CaptureReplay::open(work / "plain")->nextFrame();
    ASSERT_TRUE(frame.depth);
    EXPECT_FALSE(frame.depth->confidence);
}

// `--camera replay:CAPTURE` opens a camera on the capture, in stepped time
// for the command line; what cannot be replayed says which file and why.
TEST_F(CaptureReplayTest, TheCameraChoiceOpensAReplayingCameraOrSaysWhy) {
    writeZip(work / "walk.r3d", r3dEntries({}));
    const auto choice = depth::CameraChoice::parse("replay:" + (work / "walk.r3d").string());
    EXPECT_EQ(cameraDescription(choice, "motion"), "Replayed capture · walk.r3d");
    const auto camera = openCamera(choice, "motion", true);
    depth::DepthConfiguration configuration;
    configuration.sceneDepth = true;
    camera->run(configuration);
    // The cast to a reference throws std::bad_cast when the opened camera is not a stepped one,
    // which fails the test.
    auto& stepped = dynamic_cast<depth::SteppedCamera&>(*camera);
    const depth::FramePointer first = stepped.step();
    const depth::FramePointer second = stepped.step();
    ASSERT_TRUE(first && second);
    // Comparing the difference between two steps tests the capture's own spacing without depending
    // on where the camera's clock starts.
    EXPECT_NEAR(second->timestamp - first->timestamp, r3dTime(1) - r3dTime(0), 1e-9);
    EXPECT_FALSE(camera->support().roomCapture);

    // An otherwise complete archive with one entry removed, so the error has to name that entry.
    auto damaged = r3dEntries({});
    damaged.erase("metadata");
    writeZip(work / "damaged.r3d", damaged);
    put(work / "notes.txt", "not a capture");
    const struct {
        fs::path path;
        std::string says;
    } bad[] = {
        {work / "damaged.r3d", "entry “metadata”"},
        {work / "notes.txt", "neither a recording folder, a capture folder nor an .r3d"},
        {work / "missing", "neither a recording folder, a capture folder nor an .r3d"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.path);
        try {
            openCamera(depth::CameraChoice::parse("replay:" + b.path.string()), "motion", true);
            // Reached only when nothing was thrown. It records a failure and the loop goes on to
            // the next path.
            ADD_FAILURE() << "opened";
        } catch (const std::exception& e) {
            // The message must hold both the full path and the reason, so that a user can tell
            // which capture failed.
            const std::string message = e.what();
            EXPECT_NE(message.find(b.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(b.says), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace sorvane
