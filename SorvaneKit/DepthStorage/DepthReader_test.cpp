/*
 * Writes a small depth file to a temporary folder and reads it back through DepthReader, checking
 * the decoded planes, the read counter, the one-plane cache and the errors for bad frame records.
 * The fixture appends blobs to one buffer and notes their offset, length and codec in matching
 * records, which are the reader's only index into the file. The tests then shorten the file or
 * alter copies of the records. The file has to exist before a reader is built, because the
 * constructor opens it.
 */
#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// Depth follows the column, but confidence follows the running pixel index. At width 64 the
// confidence pattern therefore starts one step further on in the next row (64 % 3 = 1), so rows
// that were swapped would not compare equal.
DepthPlane plane(std::int64_t width, std::int64_t height, float base) {
    DepthPlane p;
    p.width = width;
    p.height = height;
    for (std::int64_t i = 0; i < width * height; ++i) {
        p.metres.push_back(base + 0.01f * static_cast<float>(i % width));
        p.confidence.push_back(static_cast<std::uint8_t>(i % 3));
    }
    return p;
}

std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const SorvaneError& e) {
        return e.message();
    }
    return "(no error)";
}

// A "depth.bin" with an "lzfse" frame, a "raw" frame and a "missing" frame,
// written the way the recorder appends them.
class DepthReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so afterwards the string holds the name of the folder
        // it created.
        std::string pattern = (fs::temp_directory_path() / "depth-reader-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        planes_ = {plane(64, 48, 1.0f), plane(8, 4, 2.0f)};
        platform::Bytes file;
        for (std::size_t i = 0; i < planes_.size(); ++i) {
            DepthCodec::Encoded blob = DepthCodec::encode(planes_[i]);
            if (i == 1) // force the other form
                blob = {DepthCodec::pack(planes_[i]), "raw"};
            FrameRecord f;
            f.id = static_cast<std::int64_t>(i);
            f.depthWidth = planes_[i].width;
            f.depthHeight = planes_[i].height;
            // Taken before the blob is appended, so it is where the blob will start: 0 for the
            // first frame, the first blob's length for the second.
            f.depthOffset = file.size();
            f.depthLength = static_cast<std::int64_t>(blob.bytes.size());
            f.depthCodec = blob.codec;
            frames_.push_back(f);
            file.insert(file.end(), blob.bytes.begin(), blob.bytes.end());
        }
        // The tests rely on one compressed and one raw frame, so setup stops if encode stored the
        // first plane raw.
        ASSERT_EQ(frames_[0].depthCodec, "lzfse");
        // This frame adds no bytes. Its offset is the file's size, but the reader refuses it by
        // its codec before it looks at the offset.
        FrameRecord missing;
        missing.id = 2;
        missing.depthOffset = file.size();
        missing.depthCodec = "missing";
        frames_.push_back(missing);
        platform::files::writeAtomically(folder_ / "depth.bin", file);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    std::vector<DepthPlane> planes_;
    std::vector<FrameRecord> frames_;
};

TEST_F(DepthReaderTest, ReadsEachFrameAndCachesTheLast) {
    DepthReader reader(folder_);
    EXPECT_EQ(reader.plane(frames_[0]), planes_[0]);
    EXPECT_EQ(reader.plane(frames_[0]), planes_[0]);
    EXPECT_EQ(reader.reads(), 1u);
    // The cache holds one plane, so frame 1 displaces frame 0 and going back has to read again:
    // one read so far plus two makes 3.
    EXPECT_EQ(reader.plane(frames_[1]), planes_[1]);
    EXPECT_EQ(reader.plane(frames_[0]), planes_[0]);
    EXPECT_EQ(reader.reads(), 3u);

    // Once the file is cut short only the cached frame still reads, and a
    // failed read keeps the cache.
    fs::resize_file(folder_ / "depth.bin", 10);
    EXPECT_EQ(reader.plane(frames_[0]), planes_[0]);
    // With 10 bytes left, the blob of frame 1 ends past the file. The size check refuses it before
    // any read, so the counter stays at 3.
    EXPECT_EQ(failure([&] { reader.plane(frames_[1]); }), "Depth file is incomplete.");
    EXPECT_EQ(reader.plane(frames_[0]), planes_[0]);
    EXPECT_EQ(reader.reads(), 3u);
}

TEST_F(DepthReaderTest, Failures) {
    // The copies each change one field of frame 1, whose 8 x 4 pixels take 160 raw bytes at the
    // very end of the file. A length of 161 is thus already too long, and a width of 4 calls for
    // only 4 x 4 x 5 = 80 bytes.
    FrameRecord zeroLength = frames_[1];
    zeroLength.depthLength = 0;
    FrameRecord pastEnd = frames_[1];
    pastEnd.depthLength += 1;
    FrameRecord beyondFile = frames_[1];
    beyondFile.depthOffset = 1'000'000;
    // The reader compares the length with the bytes left after the offset instead of adding the
    // two, so this value is refused without overflow and before a buffer is allocated.
    FrameRecord hugeLength = frames_[1];
    hugeLength.depthLength = std::numeric_limits<std::int64_t>::max();
    FrameRecord badSize = frames_[1];
    badSize.depthWidth = 4097;
    FrameRecord wrongSize = frames_[1];
    wrongSize.depthWidth = 4;
    FrameRecord unknownCodec = frames_[1];
    unknownCodec.depthCodec = "zip";
    FrameRecord wrongCodec = frames_[1];
    wrongCodec.depthCodec = "lzfse";

    const struct {
        const FrameRecord& frame;
        const char* message;
    } cases[] = {
        {frames_[2], "No depth captured for this frame."},
        {zeroLength, "No depth captured for this frame."},
        {pastEnd, "Depth file is incomplete."},
        {beyondFile, "Depth file is incomplete."},
        {hugeLength, "Depth file is incomplete."},
        {badSize, "Invalid depth dimensions."},
        {wrongSize, "Depth frame has an invalid length."},
        {unknownCodec, "Depth is unavailable for this frame."},
        {wrongCodec, "Depth frame is damaged."},
    };
    // One reader can serve all cases only because none succeeds. The altered records share id 1,
    // and the cache is looked up by id alone, so after one good read of frame 1 they would return
    // its plane instead of failing.
    DepthReader reader(folder_);
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { reader.plane(c.frame); }), c.message) << c.message;

    // The file is opened in the constructor, so a missing folder shows up there and not at the
    // first call of plane.
    EXPECT_THROW(DepthReader(folder_ / "absent"), platform::PlatformError);
}

} // namespace
} // namespace sorvane
