/*
 * Runs File against real files, each test in a folder of its own that SetUp makes with mkdtemp and
 * TearDown deletes. Data written through one handle is checked through another, and where an error
 * message is compared, it is the full text with path and system reason.
 */
#include "platform/files/File.h"

#include <gtest/gtest.h>
#include <numeric>
#include <stdlib.h>

namespace platform::files {
namespace {

class FileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/orvex-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(FileTest, WritesSyncsAndReadsBackInPieces) {
    const auto path = folder / "data.bin";
    Bytes data(100'000);
    // Values wrap at 256, so the second piece starts with 60,000 % 256 = 96; one wrongly read from
    // the start would not match.
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    {
        File out(path, File::Mode::createNew);
        out.write(data);
        out.sync();
        EXPECT_EQ(out.size(), data.size());
        out.close();
        out.close(); // closing twice is harmless
    }
    File in(path, File::Mode::read);
    Bytes first(60'000);
    Bytes rest(60'000); // larger than what is left: stops at the end
    ASSERT_EQ(in.read(first), 60'000u);
    ASSERT_EQ(in.read(rest), 40'000u);
    EXPECT_EQ(in.read(rest), 0u);
    first.insert(first.end(), rest.begin(), rest.begin() + 40'000);
    EXPECT_EQ(first, data);
}

TEST_F(FileTest, ModesCreateTruncateAndRefuse) {
    const auto path = folder / "a.txt";
    File(path, File::Mode::truncateWrite).write(asBytes("long content"));
    File(path, File::Mode::truncateWrite).write(asBytes("short"));
    // Without O_TRUNC the 12 bytes written first would keep the size at 12. Each temporary File
    // closes at the end of its statement, before the next one opens.
    EXPECT_EQ(File(path, File::Mode::read).size(), 5u);

    try {
        File again(path, File::Mode::createNew);
        FAIL() << "createNew opened an existing file";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not open “" + path.string() + "”: File exists");
    }
    try {
        File missing(folder / "missing", File::Mode::read);
        FAIL() << "opened a missing file";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not open “" + (folder / "missing").string() +
                                                 "”: No such file or directory");
    }
}

TEST_F(FileTest, MovedHandleKeepsWorkingAndSourceIsEmpty) {
    const auto path = folder / "moved.txt";
    File a(path, File::Mode::createNew);
    File b = std::move(a);
    b.write(asBytes("xyz"));
    EXPECT_EQ(b.path(), path);
    // The move left -1 in the source's fd_, so write() throws for EBADF before any system call.
    EXPECT_THROW(a.write(asBytes("no")), PlatformError); // NOLINT(bugprone-use-after-move)
    b.close();
    EXPECT_EQ(File(path, File::Mode::read).size(), 3u);
}

TEST_F(FileTest, ReadingAFolderNamesIt) {
    // Opening a folder read only succeeds on Linux; the error comes from the first read.
    File dir(folder, File::Mode::read);
    std::uint8_t buffer[4];
    try {
        dir.read(buffer);
        FAIL();
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not read “" + folder.string() + "”: Is a directory");
    }
}

} // namespace
} // namespace platform::files
