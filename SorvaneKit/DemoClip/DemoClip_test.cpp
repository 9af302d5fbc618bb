/*
 * Builds synthetic recordings and reads back what lands on disk: manifest, depth file and movie.
 * The two recording tests each prepare an expected tick list and hand it to one shared routine, so
 * regular and irregular timing are held to the same rules. The remaining tests need no folder and
 * look directly at single depth planes and at one picture.
 */
#include "platform/files/Files.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

class DemoClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string; afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "demo-clip-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        documents_ = pattern;
    }
    void TearDown() override { fs::remove_all(documents_); }

    // What every demo recording holds, whatever its timing.
    static void expectRecording(const Clip& clip, const std::vector<std::int64_t>& ticks) {
        const ClipManifest& m = clip.manifest;
        EXPECT_EQ(m.formatVersion, 1);
        EXPECT_EQ(m.name, "Synthetic demo · two moving tiles");
        EXPECT_EQ(m.device, "Simulated RGB-D");
        EXPECT_EQ(m.nominalFPS, 30);
        EXPECT_EQ(m.droppedVideoFrames, 0);
        EXPECT_TRUE(m.isDemo);
        // The loop below indexes `ticks` by frame number, so a wrong count has to end this helper
        // here. ASSERT returns from the helper alone; the calling test goes on.
        ASSERT_EQ(m.frames.size(), 90u);

        DepthReader depths(clip.folder);
        // Running sum of the blob lengths. Each frame's blob must begin where the previous one
        // ended, without gaps, and the final sum must equal the file size, which rules out
        // trailing bytes.
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < m.frames.size(); ++i) {
            const FrameRecord& f = m.frames[i];
            EXPECT_EQ(f.id, static_cast<std::int64_t>(i));
            EXPECT_EQ(f.ticks, ticks[i]);
            // Ticks count 1/60000 of a second: frame 1 of the regular recording has 2000 ticks,
            // which is 1/30 s.
            EXPECT_EQ(f.arTimestamp, static_cast<double>(ticks[i]) / 60000);
            EXPECT_EQ(f.calibration, (CameraCalibration{640, 480, 520, 520, 319.5, 239.5}));
            EXPECT_EQ(f.depthWidth, 80);
            EXPECT_EQ(f.depthHeight, 60);
            EXPECT_EQ(f.depthOffset, offset);
            EXPECT_TRUE(f.depthCodec == "lzfse" || f.depthCodec == "raw") << f.depthCodec;
            EXPECT_EQ(f.cameraTracking, "synthetic");
            // Compared exactly, not within a tolerance, so the stored plane has to survive
            // encoding and decoding without loss.
            EXPECT_EQ(depths.plane(f), DemoClip::depth(static_cast<int>(i))) << "frame " << i;
            offset += static_cast<std::uint64_t>(f.depthLength);
        }
        EXPECT_EQ(platform::files::fileSize(clip.folder / "depth.bin"), offset);

        platform::video::FrameReader movie(clip.movieURL(), 1280);
        EXPECT_EQ(movie.frameTimes(), ticks);
        // Holds for both timings: the regular recording's last frame is at 178000, the irregular
        // one's at 177983, yet both movies end at the same tick.
        EXPECT_EQ(movie.durationTicks(), 180'000); // 3.0 s
        EXPECT_EQ(movie.storedSize(), (platform::video::ImageSize{640, 480}));
    }

    fs::path documents_;
};

TEST_F(DemoClipTest, RegularRecordingLandsInTheLibrary) {
    const ClipStorage storage(documents_);
    const Clip clip = DemoClip::create(std::nullopt, false, storage);

    EXPECT_EQ(clip.folder, storage.root() / clip.id().text());
    std::vector<std::int64_t> ticks;
    for (int i = 0; i < 90; ++i)
        ticks.push_back(i * 2000);
    EXPECT_EQ(ticks.back(), 178'000);
    expectRecording(clip, ticks);

    // The working folder has been renamed into place, and the listing reads
    // back exactly the returned clip.
    for (const auto& entry : fs::directory_iterator(storage.root()))
        EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
    EXPECT_EQ(storage.clips(), std::vector<Clip>{clip});
}

TEST_F(DemoClipTest, IrregularRecordingInAGivenFolder) {
    const fs::path folder = documents_ / "given" / "demo";
    const Clip clip = DemoClip::create(folder, true, ClipStorage(documents_));
    // A given folder is used as it is, with no subfolder named by the id, and the library's own
    // folder is not created.
    EXPECT_EQ(clip.folder, folder);
    EXPECT_FALSE(fs::exists(documents_ / "Recordings"));

    std::vector<std::int64_t> ticks;
    for (int i = 0; i < 90; ++i)
        ticks.push_back(DemoClip::ticks(i, true));
    // Against the regular 2000-tick grid these are off by 0, +13, -9, +21, -17 and 0. Frame 89
    // below is again 17 ticks early.
    const std::vector<std::int64_t> first{0, 2013, 3991, 6021, 7983, 10000};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), ticks.begin()));
    EXPECT_EQ(ticks[89], 89 * 2000 - 17);
    // With less_equal, is_sorted also rejects equal neighbours, so this demands strictly
    // increasing ticks, as the import does.
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end(), std::less_equal<>()));
    expectRecording(clip, ticks);
}

// The metres at a normalised point of a demo depth plane.
float depthAt(const DepthPlane& p, double u, double v) {
    // Truncates to a cell of the 80 × 60 plane: (0.25, 0.5) gives x 20, y 30 and index 30 * 80 +
    // 20 = 2420. Both u and v must stay below 1.
    const auto x = static_cast<std::int64_t>(u * 80);
    const auto y = static_cast<std::int64_t>(v * 60);
    return p.metres[static_cast<std::size_t>(y * 80 + x)];
}

TEST(DemoClipDepth, TilesHaveTheirDistances) {
    const DepthPlane first = DemoClip::depth(0);
    const DepthPlane last = DemoClip::depth(89);
    EXPECT_EQ(depthAt(first, 0.25, 0.5), 1.2f);  // tile A
    EXPECT_EQ(depthAt(first, 0.75, 0.21), 3.8f); // tile B
    // By the last frame the nearer and farther tiles have changed sides, and their distances have
    // changed too.
    EXPECT_EQ(depthAt(last, 0.75, 0.5), 3.2f);
    EXPECT_EQ(depthAt(last, 0.25, 0.21), 2.8f);
    EXPECT_EQ(depthAt(first, 0.02, 0.95), 4.0f); // neither tile
    EXPECT_EQ(depthAt(DemoClip::depth(45), 0.99, 0.01), 4.0f);

    // Tile A covers 14 × 14 depth cells, tile B 10 × 10, at frame 0.
    const auto count = [&](float value) {
        return std::count(first.metres.begin(), first.metres.end(), value);
    };
    EXPECT_EQ(count(1.2f), 196);
    EXPECT_EQ(count(3.8f), 100);
    // The three counts add up to the whole plane, 196 + 100 + 4504 = 4800, so the tiles neither
    // overlap nor blend at their edges.
    EXPECT_EQ(count(4.0f), 80 * 60 - 296);
    for (int i : {0, 44, 89}) {
        const DepthPlane p = DemoClip::depth(i);
        EXPECT_EQ(p.width, 80);
        EXPECT_EQ(p.height, 60);
        EXPECT_TRUE(std::all_of(p.confidence.begin(), p.confidence.end(),
                                [](std::uint8_t c) { return c == 2; }));
    }
}

TEST(DemoClipPicture, ElementsSitWhereTheGeometryPutsThem) {
    const platform::Image image = DemoClip::picture(0);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    struct Probe {
        const char* what;
        int x, y;
        int r, g, b;
    };
    // Cell rows count upwards in the image: tile A's r0 is probed at y 289, r1 at 275 and r2 at
    // 261, one 14-pixel cell apart. Tile B's cells are 10 pixels apart.
    const Probe probes[] = {
        {"background", 20, 20, 10, 23, 36},
        {"vertical grid line", 40, 20, 31, 56, 71},
        {"horizontal grid line", 20, 440, 31, 56, 71},
        {"tile A disc", 160, 240, 255, 255, 255},
        {"tile A cell r0 c0", 111, 289, 64, 242, 199},
        {"tile A cell r0 c1", 125, 289, 64, 242, 199},
        {"tile A cell r1 c0", 111, 275, 5, 77, 77},
        {"tile A cell r2 c2", 139, 261, 64, 242, 199}, // 14 + 6 + 4 is a multiple of 3
        {"tile A outline", 104, 250, 255, 191, 64},
        {"tile B cell r0 c0", 445, 135, 255, 173, 46},
        {"tile B cell r0 c1", 455, 135, 92, 31, 107},
        {"tile B cell r1 c1", 455, 125, 92, 31, 107},
        {"tile B cell r2 c2", 465, 115, 255, 173, 46},
        {"tile B outline", 519, 100, 255, 179, 77},
    };
    for (const Probe& p : probes) {
        const std::uint8_t* px = image.pixel(p.x, p.y);
        // Colours may differ by up to 2 steps per channel, while alpha has to be exactly 255.
        EXPECT_NEAR(px[0], p.r, 2) << p.what;
        EXPECT_NEAR(px[1], p.g, 2) << p.what;
        EXPECT_NEAR(px[2], p.b, 2) << p.what;
        EXPECT_EQ(px[3], 255) << p.what;
    }
}

} // namespace
} // namespace sorvane
