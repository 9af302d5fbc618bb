/*
 * Runs the tracking pass over a generated demo recording whose tile positions are known by
 * formula, so tracked points can be compared with the truth in pixels. The recording is created
 * once and shared by both tests through static pointers; the test that changes the manifest works
 * on its own copy of the clip.
 */
#include "platform/base/PlatformError.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"
#include "SorvaneKit/TrackSeparation/TrackSeparation.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// Centres of the demo's two tiles on frame i.
NormalizedPoint tileA(std::int64_t i) {
    // Frames run from 0 to 89, so f goes from 0 to 1 and the tile's x from 0.25 to 0.75.
    const double f = static_cast<double>(i) / 89;
    return {0.25 + 0.5 * f, 0.5 + 0.1 * std::sin(2 * std::numbers::pi * f)};
}
NormalizedPoint tileB(std::int64_t i) {
    const double f = static_cast<double>(i) / 89;
    return {0.75 - 0.5 * f, 0.18 + 0.03 * std::cos(2 * std::numbers::pi * f)};
}

ObjectSeed seedOn(NormalizedPoint centre, std::int64_t frame, const char* name) {
    return {platform::Uuid::random(),
            name,
            frame,
            NormalizedBox::around(centre, 0.12, 640.0 / 480.0),
            centre,
            std::nullopt};
}

class ReviewWorkerTracking : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() /
                               ("review-tracking-" + platform::Uuid::random().text()));
        fs::create_directories(*folder_);
        clip_ = new Clip(DemoClip::create(*folder_, false));
    }
    static void TearDownTestSuite() {
        // Taken so that a failed removal does not throw and the two deletes still run.
        std::error_code ignored;
        fs::remove_all(*folder_, ignored);
        delete clip_;
        delete folder_;
    }

    static fs::path* folder_;
    static Clip* clip_;
};

fs::path* ReviewWorkerTracking::folder_ = nullptr;
Clip* ReviewWorkerTracking::clip_ = nullptr;

TEST_F(ReviewWorkerTracking, followsBothDemoTilesBothWaysFromTheMiddle) {
    ReviewWorker worker(*clip_);
    // At frame 45 both centres are near x 0.50, A at y 0.50 and B at y 0.15, so the pass starts
    // where the tiles go by each other and must follow them in opposite directions.
    const std::vector<ObjectSeed> seeds{seedOn(tileA(45), 45, "A"), seedOn(tileB(45), 45, "B")};
    std::vector<double> reports;
    const auto tracks = worker.track(seeds, [&](double p) { reports.push_back(p); });

    // 90 − 45 + 45 + 1 = 91 steps: 18 reports on multiples of 5, then 1.0.
    ASSERT_EQ(reports.size(), 19u);
    // The fifth of the 91 steps is the first multiple of 5.
    EXPECT_DOUBLE_EQ(reports.front(), 5.0 / 91);
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);

    ASSERT_EQ(tracks.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(tracks[t].points.size(), 90u);
        for (const TrackPoint& p : tracks[t].points) {
            ASSERT_EQ(p.source, p.frame == 45 ? TrackPointSource::seed : TrackPointSource::vision)
                << t << ' ' << p.frame;
            const NormalizedPoint truth = t == 0 ? tileA(p.frame) : tileB(p.frame);
            // Normalized differences are scaled by the picture's 640 by 480 pixels first, so the
            // error is a true pixel distance on both axes.
            const double error =
                std::hypot((p.samplePoint->x - truth.x) * 640, (p.samplePoint->y - truth.y) * 480);
            // Well inside 1 % of the image width.
            EXPECT_LT(error, 3.0) << t << ' ' << p.frame;
        }
    }
    // The tiles never cover each other.
    EXPECT_EQ(TrackSeparation::resolve(tracks), tracks);
}

TEST_F(ReviewWorkerTracking, aFrameTheMovieDoesNotHoldEndsThePass) {
    Clip shifted = *clip_;
    shifted.manifest.frames[48].ticks += 1000; // between two movie frames
    ReviewWorker worker(shifted);
    // No neighbouring frame stands in for it: the reader's error ends the pass.
    EXPECT_THROW(worker.track({seedOn(tileA(45), 45, "A")}, {}), platform::PlatformError);
}

} // namespace
} // namespace sorvane
