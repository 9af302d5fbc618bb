/*
 * These tests check FrameReader against movies whose frame times and pictures are known in
 * advance. The suite writes one movie into a folder of its own; each test opens its own readers on
 * it, so no decoder state passes from one test to the next. Reads go through expectFrame() or
 * compare directly, checking the reported time and, with showsFrame(), that the picture belongs to
 * the expected index. Besides content, the tests pin down how many decodes a request costs, how
 * images are scaled, and the wording of errors.
 */
#include "platform/base/PlatformError.h"
#include "platform/video_file/FrameReader.h"
#include "platform/video_file/TestMovies.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform::video {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::showsFrame;

// 20 frames at irregular times around 30 frames per second, a key frame every
// 5 frames (0, 5, 10, 15).
const std::vector<std::int64_t> kTicks = {0,     2013,  3991,  6021,  8000,  10007, 12000,
                                          13990, 16002, 18000, 20011, 22000, 23995, 26000,
                                          28004, 30000, 32010, 34000, 36002, 38000};
// The last frame starts at 38000, so it lasts 2000 ticks. No frame is presented at the end time
// itself.
constexpr std::int64_t kEnd = 40000;

// The movie is written once for the whole suite and the tests only read it. Extra files that a
// test needs go into the same folder and disappear with it.
class FrameReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = new fs::path(fs::temp_directory_path() /
                               ("frame-reader-" + std::to_string(::getpid())));
        // Process ids are reused, so a folder left by a run that never reached its teardown is
        // emptied first.
        fs::remove_all(*folder_);
        fs::create_directories(*folder_);
        // The key-frame interval of 5 is what the decode counts in DecodesOnlyWhatTheRequestNeeds
        // are worked out from; changing it changes those numbers.
        testing::writeMovie(movie(), MovieSettings{64, 48, 400'000, 5, 30.0}, kTicks, kEnd);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path movie() { return *folder_ / "video.mov"; }

    // Reads frame `index` and checks time and content.
    static void expectFrame(FrameReader& reader, int index) {
        // at() throws for an index outside the table, so the unchecked access on the next line is
        // only reached with a valid one.
        const VideoImage frame = reader.copyFrame(kTicks.at(index));
        EXPECT_EQ(frame.ticks, kTicks[index]);
        EXPECT_EQ(frame.image.width, 64);
        EXPECT_EQ(frame.image.height, 48);
        EXPECT_TRUE(showsFrame(frame.image, index)) << "frame " << index;
    }

    static fs::path* folder_;
};

fs::path* FrameReaderTest::folder_ = nullptr;

TEST_F(FrameReaderTest, DescribesTheMovie) {
    FrameReader reader(movie(), 1600);
    EXPECT_EQ(reader.frameTimes(), kTicks);
    EXPECT_EQ(reader.durationTicks(), kEnd);
    EXPECT_EQ(reader.storedSize(), (ImageSize{64, 48}));
    EXPECT_EQ(reader.outputSize(), (ImageSize{64, 48}));
    // Times, sizes and duration must all be known without decoding a picture.
    EXPECT_EQ(reader.decodedFrameCount(), 0u);
}

TEST_F(FrameReaderTest, ReadsEveryFrameExactlyInAnyOrder) {
    // Forwards, backwards and mixed. The mixed order visits all 20 frames, asks for 7 twice in a
    // row and comes back to 0 at the end.
    std::vector<std::vector<int>> orders(3);
    for (int i = 0; i < 20; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(19 - i);
    }
    orders[2] = {7, 7, 19, 0, 12, 3, 18, 5, 4, 16, 9, 10, 2, 15, 14, 1, 8, 6, 11, 13, 17, 0};
    for (const auto& order : orders) {
        // A new reader for each order, so that the first request of an order meets a decoder that
        // has read nothing.
        FrameReader reader(movie(), 1600);
        for (int index : order) {
            expectFrame(reader, index);
        }
    }
}

// Frame by frame without knowing the times: from the start, then on from
// wherever a request by time left off, until the end.
TEST_F(FrameReaderTest, NextFrameWalksThePresentationOrder) {
    FrameReader reader(movie(), 1600);
    for (int index = 0; index < 3; ++index) {
        const std::optional<VideoImage> frame = reader.nextFrame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->ticks, kTicks[index]);
        EXPECT_TRUE(showsFrame(frame->image, index)) << "frame " << index;
    }
    // Three frames for three decodes: nothing is decoded ahead of the request.
    EXPECT_EQ(reader.decodedFrameCount(), 3u);
    // The jump from frame 2 to 12 by time also moves the position of nextFrame(), which must go on
    // with 13.
    expectFrame(reader, 12);
    for (int index = 13; index < 20; ++index) {
        const std::optional<VideoImage> frame = reader.nextFrame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->ticks, kTicks[index]);
        EXPECT_TRUE(showsFrame(frame->image, index)) << "frame " << index;
    }
    // Asked twice, because the end has to be a lasting state and not a one-time answer.
    EXPECT_FALSE(reader.nextFrame().has_value());
    EXPECT_FALSE(reader.nextFrame().has_value());
}

TEST_F(FrameReaderTest, DecodesOnlyWhatTheRequestNeeds) {
    struct Step {
        int index;
        std::uint64_t decodes; // frames decoded for this request
    };
    // The order of the steps matters, as each cost depends on the frame read before it. Frame 11
    // follows 12, so the reader returns to key frame 10 and decodes 10 and 11: two. Frame 3 then
    // needs 0, 1, 2 and 3: four.
    const Step steps[] = {
        {0, 1},  {1, 1}, {2, 1}, // sequential: one decode each
        {2, 0},                  // the same frame again
        {4, 2},                  // forward within the group: read on
        {5, 1},                  // onto the next key frame: read on
        {8, 3},                  // later in the group: read on
        {12, 3},                 // past key frame 10: seek there, decode 10, 11, 12
        {11, 2},                 // backwards: from key frame 10
        {3, 4},                  // far back: from key frame 0
        {19, 5},                 // far ahead: from key frame 15
    };
    FrameReader reader(movie(), 1600);
    for (const Step& step : steps) {
        // The counter runs from opening, so the cost of one request is the difference around it.
        const std::uint64_t before = reader.decodedFrameCount();
        expectFrame(reader, step.index);
        EXPECT_EQ(reader.decodedFrameCount() - before, step.decodes) << "frame " << step.index;
    }
}

TEST_F(FrameReaderTest, RefusesTimesWithoutAFrame) {
    FrameReader reader(movie(), 1600);
    expectFrame(reader, 3);
    // Near misses on both sides of real frames (6022 and 17999), a negative time, the end of the
    // track, one tick after the last frame's start, and a time far beyond the movie.
    const std::int64_t missing[] = {kTicks[3] + 1, kTicks[9] - 1,  -1,
                                    kEnd,          kTicks[19] + 1, kEnd * 100};
    for (std::int64_t ticks : missing) {
        try {
            reader.copyFrame(ticks);
            // Records the failure without leaving the test, so the remaining times are still
            // tried.
            ADD_FAILURE() << "no error for " << ticks;
        } catch (const PlatformError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Could not read the frame at " + std::to_string(ticks) +
                                            " ticks of the movie \u201c" + movie().string() +
                                            "\u201d: no frame is presented at this time"));
        }
    }
    // A refusal leaves the reader usable, also after running into the end.
    expectFrame(reader, 19);
    // Going back from the last frame to 4 needs a seek; 5 then checks that reading on from there
    // works too.
    expectFrame(reader, 4);
    expectFrame(reader, 5);
}

TEST_F(FrameReaderTest, ScalesDownKeepingAspectAndOrientation) {
    struct Case {
        ImageSize stored;
        int maximumSide;
        ImageSize expected;
    };
    // For 1920 × 1440 in 1600 the factor is 1600 / 1920, and 1440 times that is 1200. A side equal
    // to the limit already fits, as 64 in 64 shows. Halving 200 × 1 would leave half a pixel of
    // height; the expected height is still 1.
    const Case cases[] = {
        {{1920, 1440}, 1600, {1600, 1200}}, {{1920, 1440}, 1280, {1280, 960}},
        {{1440, 1920}, 1280, {960, 1280}},  {{1920, 1080}, 1280, {1280, 720}},
        {{64, 48}, 1600, {64, 48}},         {{64, 48}, 64, {64, 48}},
        {{200, 1}, 100, {100, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameReader::fittedSize(c.stored, c.maximumSide), c.expected)
            << c.stored.width << "x" << c.stored.height << " in " << c.maximumSide;
    }

    const fs::path portrait = *folder_ / "portrait.mov";
    testing::writeMovie(portrait, MovieSettings{48, 64, 400'000, 5, 30.0}, {0, 2000, 4000}, 6000);
    struct Read {
        fs::path file;
        std::vector<std::int64_t> ticks;
        int maximumSide;
        ImageSize expected;
    };
    // Real reads at reduced size: 64 × 48 in 40 gives 48 * 40 / 64 = 30 rows. In the portrait
    // movie the height is the longer side and becomes 32.
    const Read reads[] = {{movie(), kTicks, 40, {40, 30}},
                          {movie(), kTicks, 32, {32, 24}},
                          {portrait, {0, 2000, 4000}, 32, {24, 32}}};
    for (const Read& r : reads) {
        FrameReader reader(r.file, r.maximumSide);
        EXPECT_EQ(reader.outputSize(), r.expected);
        // The later frame comes first, so the second read goes backwards and scaling is also
        // checked after a seek.
        for (int i : {2, 0}) {
            const VideoImage frame = reader.copyFrame(r.ticks[i]);
            EXPECT_EQ((ImageSize{frame.image.width, frame.image.height}), r.expected);
            EXPECT_TRUE(showsFrame(frame.image, i)) << r.file << " frame " << i;
        }
    }
}

TEST_F(FrameReaderTest, OpenFailuresNameTheFileAndReason) {
    const fs::path garbage = *folder_ / "garbage.mov";
    // The temporary stream is destroyed at the end of the statement, which writes the text out and
    // closes the file before a reader opens it.
    std::ofstream(garbage) << "not a movie at all, just text";
    const fs::path cut = *folder_ / "cut.mov";
    {
        // The index comes last: a movie whose writing was interrupted.
        std::ifstream in(movie(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    struct Case {
        fs::path file;
        int maximumSide;
        const char* reason;
    };
    // The last case uses the intact movie, so only the size limit can be the cause of its failure.
    const Case cases[] = {
        {*folder_ / "missing.mov", 1600, "No such file or directory"},
        {garbage, 1600, "Invalid data found when processing input"},
        {cut, 1600, "Invalid data found when processing input"},
        {movie(), 0, "the maximum image size must be positive"},
    };
    for (const Case& c : cases) {
        try {
            FrameReader reader(c.file, c.maximumSide);
            ADD_FAILURE() << "opened " << c.file;
        } catch (const PlatformError& e) {
            // Compares the whole message. The reasons for missing and damaged files are the texts
            // of the system and of FFmpeg, so they depend on those libraries' wording.
            EXPECT_EQ(std::string(e.what()),
                      "Could not open the movie \u201c" + c.file.string() + "\u201d: " + c.reason);
        }
    }
}

} // namespace
} // namespace platform::video
