/*
 * Checks MovieWriter from the outside: movies are written into a temporary folder, then judged by
 * the bytes of the finished file, by reading it back with FrameReader and by what is left in the
 * folder. The box functions walk the raw QuickTime structure, so time scales and durations are
 * checked independently of FrameReader. The images carry their index in their colour, so a test
 * can tell which appended image is shown at a given time.
 */
#include "platform/base/PlatformError.h"
#include "platform/video_file/FrameReader.h"
#include "platform/video_file/MovieWriter.h"
#include "platform/video_file/TestMovies.h"

#include <cstdint>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform::video {
namespace {

namespace fs = std::filesystem;
using testing::frameImage;
using ::testing::HasSubstr;
using testing::showsFrame;

// The folder exists before a test's body starts and goes after it ends. Writers and readers are
// locals of the body, so they are destroyed before TearDown() deletes the folder under them.
class MovieWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("movie-writer-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; the tests that expect
        // an exact folder listing would fail on it.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The iterator skips just the dot entries, so a hidden temporary file is listed too, which the
    // checks for leftovers depend on. The order is unspecified; that is harmless while the tests
    // expect at most one name.
    std::vector<fs::path> folderContents() const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename());
        }
        return names;
    }

    // The values are positional: width, height, bit rate, key frame interval, expected frame rate.
    // liveSource keeps its default. A field inserted earlier in MovieSettings would shift them.
    static MovieSettings smallSettings() { return MovieSettings{64, 48, 400'000, 5, 30.0}; }

    fs::path folder_;
};

// --- A minimal reader of the QuickTime boxes the time scales live in. ---

struct Box {
    // Offsets count from the start of the file and `end` is one past the last byte, so a found box
    // can be passed on as the range to search for its children.
    std::size_t payload = 0; // offset of the box's contents
    std::size_t end = 0;
};

// Big-endian, as QuickTime stores its numbers: the bytes 00 00 EA 60 give 60000. at() throws on a
// file that is cut short instead of reading past its end.
std::uint64_t readBig(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | b.at(at + i);
    }
    return value;
}

// Looks at the direct children of `within` in turn, stepping over each by its size without
// descending. A box starts with a 4-byte size, which includes the header, and a 4-byte type. The
// first match wins.
std::optional<Box> findBox(const std::vector<std::uint8_t>& b, Box within, const char* type) {
    std::size_t at = within.payload;
    while (at + 8 <= within.end) {
        std::uint64_t size = readBig(b, at, 4);
        std::size_t header = 8;
        // A size of 1 says that the real size follows the type as a 64-bit number, which makes the
        // header 16 bytes long.
        if (size == 1) {
            size = readBig(b, at + 8, 8);
            header = 16;
        }
        // A size of 0 would keep the loop on the same box forever, and one beyond the parent would
        // lead out of it; both end the search as not found.
        if (size < header || at + size > within.end) {
            return std::nullopt;
        }
        if (std::string(reinterpret_cast<const char*>(&b[at + 4]), 4) == type) {
            return Box{at + header, at + static_cast<std::size_t>(size)};
        }
        at += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

// Starts with the whole file as the parent and goes down one level per name. The first box of each
// type is followed, so in a movie with several tracks "trak" would mean the first one.
std::optional<Box> findPath(const std::vector<std::uint8_t>& b,
                            std::initializer_list<const char*> path) {
    std::optional<Box> box = Box{0, b.size()};
    for (const char* type : path) {
        box = findBox(b, *box, type);
        if (!box) {
            return std::nullopt;
        }
    }
    return box;
}

struct TimeHeader {
    std::uint64_t timescale = 0;
    std::uint64_t duration = 0;
};

// mvhd and mdhd share the layout of their first fields.
TimeHeader readTimeHeader(const std::vector<std::uint8_t>& b, Box box) {
    // The first byte is the version. Version 1 stores the creation and modification times in 8
    // bytes each instead of 4, so the time scale is at 4 + 16 = 20 rather than 4 + 8 = 12, with
    // the duration right after it.
    const bool wide = b.at(box.payload) == 1;
    const std::size_t at = box.payload + 4 + (wide ? 16 : 8);
    return {readBig(b, at, 4), readBig(b, at + 4, wide ? 8 : 4)};
}

TEST_F(MovieWriterTest, WritesExactTimesOnTimeScale60000) {
    // The steps are uneven on purpose (2013, 1978, 2030, ...): rounding to a constant frame rate
    // or a coarser time scale would change them.
    const std::vector<std::int64_t> ticks = {0, 2013, 3991, 6021, 8000, 10007, 12000, 14011};
    // Makes the last frame last 18000 - 14011 = 3989 ticks, unlike the steps before it, so a
    // guessed last duration would show.
    const std::int64_t end = 18000;
    const fs::path file = folder_ / "video.mov";
    MovieSettings settings = smallSettings();
    settings.expectedFrameRate.reset(); // "not set" must work as well
    testing::writeMovie(file, settings, ticks, end);
    EXPECT_EQ(folderContents(), std::vector<fs::path>{"video.mov"}); // no temporary left

    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto mvhd = findPath(bytes, {"moov", "mvhd"});
    const auto mdhd = findPath(bytes, {"moov", "trak", "mdia", "mdhd"});
    const auto elst = findPath(bytes, {"moov", "trak", "edts", "elst"});
    ASSERT_TRUE(mvhd && mdhd);
    const TimeHeader movie = readTimeHeader(bytes, *mvhd);
    const TimeHeader media = readTimeHeader(bytes, *mdhd);
    EXPECT_EQ(movie.timescale, 60000u);
    EXPECT_EQ(movie.duration, static_cast<std::uint64_t>(end));
    EXPECT_EQ(media.timescale, 60000u);
    EXPECT_EQ(media.duration, static_cast<std::uint64_t>(end));
    if (elst) {
        // Only an identity edit: the whole media from time 0 at normal rate.
        const bool wide = bytes.at(elst->payload) == 1;
        // The width also places the fields: with 4 bytes the duration is at 8, the media time at
        // 12 and the rate at 16; with 8 bytes they are at 8, 16 and 24.
        const std::size_t n = wide ? 8 : 4;
        EXPECT_EQ(readBig(bytes, elst->payload + 4, 4), 1u);
        EXPECT_EQ(readBig(bytes, elst->payload + 8, n), static_cast<std::uint64_t>(end));
        EXPECT_EQ(readBig(bytes, elst->payload + 8 + n, n), 0u);
        // The rate is a 16.16 fixed-point number, so 0x10000 is 1.0.
        EXPECT_EQ(readBig(bytes, elst->payload + 8 + 2 * n, 4), 0x10000u);
    }
    EXPECT_FALSE(findPath(bytes, {"moov", "trak", "mdia", "minf", "stbl", "ctts"}))
        << "no composition offsets";

    FrameReader reader(file, 1600);
    EXPECT_EQ(reader.frameTimes(), ticks);
    EXPECT_EQ(reader.durationTicks(), end);
}

TEST_F(MovieWriterTest, ALateFirstFrameKeepsItsTime) {
    const fs::path file = folder_ / "video.mov";
    testing::writeMovie(file, smallSettings(), {5000, 7000, 9000}, 11000);
    FrameReader reader(file, 1600);
    EXPECT_EQ(reader.frameTimes(), (std::vector<std::int64_t>{5000, 7000, 9000}));
    EXPECT_EQ(reader.durationTicks(), 11000);
    EXPECT_TRUE(showsFrame(reader.copyFrame(5000).image, 0));
    // Nothing is presented before 5000, so asking for time 0 must fail rather than return the
    // first frame.
    EXPECT_THROW(reader.copyFrame(0), PlatformError);
}

TEST_F(MovieWriterTest, RefusesBadFramesBeforeEncodingAndStaysUsable) {
    const fs::path file = folder_ / "video.mov";
    MovieWriter writer(file, smallSettings());
    // ADD_FAILURE() records the failure without throwing, so the test goes on after a wrongly
    // accepted frame. Other exception types are not caught here and fail the test.
    const auto expectRefused = [&](Image image, std::int64_t ticks, const char* reason) {
        try {
            writer.append(std::move(image), ticks);
            ADD_FAILURE() << "accepted " << ticks;
        } catch (const PlatformError& e) {
            EXPECT_THAT(e.what(), HasSubstr(file.string()));
            EXPECT_THAT(e.what(), HasSubstr(reason));
        }
    };
    expectRefused(frameImage(64, 48, 0), -1, "start at 0");
    writer.append(frameImage(64, 48, 0), 0);
    writer.append(frameImage(64, 48, 1), 2000);
    expectRefused(frameImage(64, 48, 2), 2000, "not after the previous frame");
    expectRefused(frameImage(64, 48, 2), 1999, "not after the previous frame");
    // The time 4000 is valid, so the size alone causes the refusal. The packed image below is
    // accepted at the same time, which shows that a refused image does not claim its time.
    expectRefused(frameImage(62, 48, 2), 4000, "the image is 62 \u00d7 48, the movie 64 \u00d7 48");
    EXPECT_EQ(writer.lastTicks(), 2000);

    // An image without row padding goes through the converter's safe path.
    Image tight = frameImage(64, 48, 2);
    Image packed;
    packed.width = 64;
    packed.height = 48;
    // 64 pixels of 4 bytes make 256 bytes, with nothing between rows. The copy goes row by row
    // because the source's stride may be larger.
    packed.stride = 64 * 4;
    packed.pixels.resize(packed.stride * 48);
    for (int y = 0; y < 48; ++y) {
        std::copy_n(tight.row(y), packed.stride, packed.row(y));
    }
    writer.append(std::move(packed), 4000);

    // The last frame starts at 4000, so this end would leave it no duration. The refusal keeps the
    // writer writing, and finish(6000) then gives the frame 2000 ticks.
    EXPECT_THROW(writer.finish(4000), PlatformError);
    EXPECT_EQ(writer.status(), MovieWriter::Status::writing);
    writer.finish(6000);
    EXPECT_EQ(writer.status(), MovieWriter::Status::completed);
    EXPECT_FALSE(writer.isReadyForMoreData());
    EXPECT_THROW(writer.append(frameImage(64, 48, 3), 8000), PlatformError);

    FrameReader reader(file, 1600);
    EXPECT_EQ(reader.frameTimes(), (std::vector<std::int64_t>{0, 2000, 4000}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(showsFrame(reader.copyFrame(i * 2000).image, i)) << i;
    }
}

TEST_F(MovieWriterTest, FullQueueIsReportedAndLosesNothing) {
    // Appending is far quicker than encoding these frames, so the queue fills;
    // a caller that appends anyway waits for room instead of losing frames.
    const MovieSettings settings{640, 480, 1'000'000, 30, 30.0};
    const int count = MovieWriter::queueLimit + 6;
    // Drawn beforehand so that the loop below does little but append; drawing in between would
    // give the worker time to empty the queue.
    std::vector<Image> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(frameImage(settings.width, settings.height, i));
    }
    const fs::path file = folder_ / "video.mov";
    MovieWriter writer(file, settings);
    int notReady = 0;
    for (int i = 0; i < count; ++i) {
        writer.append(std::move(images[i]), i * 2000);
        // How often the queue is found full depends on the machine's speed, so the test asks for
        // at least one time, not a number.
        notReady += writer.isReadyForMoreData() ? 0 : 1;
    }
    EXPECT_GT(notReady, 0);
    writer.finish(count * 2000);

    FrameReader reader(file, 320);
    ASSERT_EQ(reader.frameTimes().size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(showsFrame(reader.copyFrame(i * 2000).image, i)) << i;
    }
}

TEST_F(MovieWriterTest, CancelAndAbandonLeaveNoFile) {
    const fs::path file = folder_ / "video.mov";
    {
        MovieWriter writer(file, smallSettings());
        EXPECT_TRUE(writer.isReadyForMoreData());
        // Six images exceed the queue's three places, so at least three have left the queue for
        // the worker when cancel() comes.
        for (int i = 0; i < 6; ++i) {
            writer.append(frameImage(64, 48, i), i * 2000);
        }
        writer.cancel();
        EXPECT_EQ(writer.status(), MovieWriter::Status::cancelled);
        EXPECT_FALSE(writer.isReadyForMoreData());
        EXPECT_THROW(writer.finish(20000), PlatformError);
    }
    EXPECT_TRUE(folderContents().empty());
    {
        // The refused finish() leaves this writer writing, so removing the temporary file falls to
        // the destructor.
        MovieWriter writer(file, smallSettings());
        writer.append(frameImage(64, 48, 0), 0);
        EXPECT_THROW(writer.finish(0), PlatformError); // end not after the frame
    }                                                  // destroyed unfinished
    EXPECT_TRUE(folderContents().empty());

    // Finishing without frames is refused; the writer can still be cancelled.
    MovieWriter empty(file, smallSettings());
    EXPECT_THROW(empty.finish(6000), PlatformError);
    // `empty` is still alive at the folder check below, so cancel() itself must have removed the
    // file.
    empty.cancel();
    EXPECT_TRUE(folderContents().empty());
}

TEST_F(MovieWriterTest, CancelKeepsAnEarlierMovieAndFinishReplacesIt) {
    const fs::path file = folder_ / "video.mov";
    testing::writeMovie(file, smallSettings(), {0, 2000}, 4000);
    {
        MovieWriter writer(file, smallSettings());
        // Frame 7 has the red level 20 + 7 * 11 = 97, against 20 and 31 in the earlier movie, so
        // the colour check at the end tells the two apart.
        writer.append(frameImage(64, 48, 7), 0);
        writer.cancel();
    }
    EXPECT_EQ(FrameReader(file, 1600).frameTimes(), (std::vector<std::int64_t>{0, 2000}));
    {
        MovieWriter writer(file, smallSettings());
        writer.append(frameImage(64, 48, 7), 0);
        writer.finish(3000);
    }
    FrameReader reader(file, 1600);
    EXPECT_EQ(reader.frameTimes(), std::vector<std::int64_t>{0});
    EXPECT_TRUE(showsFrame(reader.copyFrame(0).image, 7));
}

TEST_F(MovieWriterTest, RefusesUnusableSettingsAndLocations) {
    struct Case {
        MovieSettings settings;
        fs::path file;
        const char* reason;
    };
    // Zero is even, so the 0 × 0 case tests the positive half of the size rule and 63 the even
    // half.
    const Case cases[] = {
        {{63, 48, 400'000, 5, 30.0}, folder_ / "a.mov", "is not a positive even size"},
        {{0, 0, 400'000, 5, 30.0}, folder_ / "a.mov", "is not a positive even size"},
        {{64, 48, 0, 5, 30.0}, folder_ / "a.mov", "must be positive"},
        {{64, 48, 400'000, 0, 30.0}, folder_ / "a.mov", "must be positive"},
        {{64, 48, 400'000, 5, 0.0}, folder_ / "a.mov", "frame rate"},
        {smallSettings(), folder_ / "missing" / "a.mov", "No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            MovieWriter writer(c.file, c.settings);
            ADD_FAILURE() << "accepted " << c.reason;
        } catch (const PlatformError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Could not create the movie \u201c" + c.file.string() +
                                            "\u201d: "));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
    // A constructor that throws is not followed by its object's destructor, so this shows that the
    // constructor cleans up after itself.
    EXPECT_TRUE(folderContents().empty());
}

} // namespace
} // namespace platform::video
