/*
 * Checks frame lookup against small movies generated for each test, in which showsFrame can tell
 * by index which frame a picture holds. The fixture writes the movie at known ticks into a
 * temporary folder and removes the folder afterwards. The tests then request pictures by tick and
 * cover order, tolerance, scaling and a missing file.
 */
#include "platform/base/PlatformError.h"
#include "platform/video_file/TestMovies.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ReferenceVideo/VideoReader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using platform::video::testing::showsFrame;

class VideoReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps the tests of one run out of each other's folders.
        folder_ =
            fs::temp_directory_path() /
            ("video-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Frames at 15 per second with one irregular gap, as a scan records them.
    fs::path movie(int width, int height) {
        platform::video::MovieSettings settings;
        settings.width = width;
        settings.height = height;
        settings.averageBitRate = 2'000'000;
        settings.maximumKeyFrameInterval = 15;
        const fs::path file = folder_ / "reference.mov";
        // The movie ends at 24000 + 4000 = 28000, so the last frame also lasts one 15 Hz period.
        platform::video::testing::writeMovie(file, settings, ticks_, ticks_.back() + 4000);
        return file;
    }

    fs::path folder_;
    std::vector<std::int64_t> ticks_{0, 4000, 8000, 12000, 20000, 24000};
};

TEST_F(VideoReaderTest, GivesTheRecordedFrameInAnyOrderAndNeverANeighbour) {
    VideoReader reader(movie(320, 240));
    // Jumps forward and back and asks for frame 4 twice, so the reader cannot pass by merely
    // decoding onward.
    for (int index : {0, 3, 1, 5, 4, 4, 2}) {
        const platform::Image image = reader.image(ticks_[static_cast<std::size_t>(index)]);
        EXPECT_EQ(image.width, 320);
        EXPECT_TRUE(showsFrame(image, index)) << "frame " << index;
    }
    // Within a millisecond is the same frame; further off there is none.
    EXPECT_TRUE(showsFrame(reader.image(8000 + 59), 2));
    EXPECT_TRUE(showsFrame(reader.image(8000 - 59), 2));
    // 8060 lies exactly 60 ticks from frame 2, and the reader accepts only smaller distances.
    // 16000 falls in the gap, 4000 from both neighbours; the others lie before the first frame and
    // past the last.
    for (std::int64_t ticks : {8000 + 60, 16000, -4000, 40000}) {
        try {
            reader.image(ticks);
            ADD_FAILURE() << "a picture for ticks " << ticks;
        } catch (const HouseError& e) {
            EXPECT_EQ(e.message(), "The exact reference frame could not be decoded.");
        }
    }
}

TEST_F(VideoReaderTest, CapsPicturesAt1600PixelsAndReportsUnreadableFiles) {
    VideoReader reader(movie(1920, 1440));
    const platform::Image image = reader.image(12000);
    // The longer side shrinks from 1920 to 1600, a factor of 5/6, which takes 1440 to 1200 and
    // keeps the aspect ratio.
    EXPECT_EQ(image.width, 1600);
    EXPECT_EQ(image.height, 1200);
    EXPECT_TRUE(showsFrame(image, 3));

    EXPECT_THROW(VideoReader(folder_ / "missing.mov"), platform::PlatformError);
}

} // namespace
} // namespace vantrel
