/*
 * Checks the file helpers and AtomicOutputFile against real files, with a new folder for each
 * test. Fixtures are written with a plain ofstream, independent of the code being tested, and read
 * back through readAll(). Listing the folder afterwards shows whether a temporary file was left
 * behind, and expectError() matches a failure's whole message.
 */
#include "platform/files/AtomicOutputFile.h"
#include "platform/files/Files.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <stdlib.h>
#include <sys/resource.h>

namespace platform::files {
namespace {

class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvex-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // A missing file throws from readAll(), so it cannot pass for an empty one.
    static std::string contents(const fs::path& path) {
        const Bytes bytes = readAll(path);
        return std::string(asText(bytes));
    }
    // The temporary stream closes at the end of the statement, so the text is in the file when
    // this returns. An existing file is truncated first.
    static void put(const fs::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The iterator also yields names with a leading dot, so hidden leftovers show up; the set
    // makes the listing order irrelevant.
    std::set<std::string> entries(const fs::path& dir) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder;
};

// Expects `call` to throw PlatformError with exactly `message`.
template <typename F> void expectError(F&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no error; expected: " << message;
    } catch (const PlatformError& error) {
        // One side is a std::string, so this compares the text and not the address what() returns.
        EXPECT_EQ(error.what(), message);
    }
}

TEST_F(FilesTest, WriteAtomicallyCreatesAndReplacesLeavingNoTemporaries) {
    const fs::path target = folder / "house.json";
    writeAtomically(target, std::string_view("first"));
    EXPECT_EQ(contents(target), "first");
    writeAtomically(target, std::string_view("second, longer"));
    EXPECT_EQ(contents(target), "second, longer");
    // Zero bytes are still a full replacement: the target must become empty, not keep its old
    // text.
    writeAtomically(target, ByteView{});
    EXPECT_EQ(contents(target), "");
    EXPECT_EQ(entries(folder), std::set<std::string>{"house.json"});
}

TEST_F(FilesTest, WriteAtomicallyIntoMissingFolderFailsAndCreatesNothing) {
    const fs::path target = folder / "missing" / "house.json";
    // The message has to name the target the caller asked for, not the temporary file that could
    // not be made beside it.
    expectError([&] { writeAtomically(target, std::string_view("x")); },
                "Could not write “" + target.string() + "”: No such file or directory");
    EXPECT_TRUE(entries(folder).empty());
}

TEST_F(FilesTest, WriteAtomicallyOverAFolderLeavesItAndNoTemporary) {
    const fs::path target = folder / "taken";
    fs::create_directory(target);
    put(target / "inside.txt", "keep");
    // A rename cannot put a file over a folder, so the call has to fail with the folder and its
    // contents intact.
    expectError([&] { writeAtomically(target, std::string_view("x")); },
                "Could not write “" + target.string() + "”: Is a directory");
    EXPECT_EQ(entries(folder), std::set<std::string>{"taken"});
    EXPECT_EQ(contents(target / "inside.txt"), "keep");
}

TEST_F(FilesTest, FailedWriteLeavesExistingFileUnchanged) {
    // A file-size limit makes the write itself fail half way (root ignores
    // permissions, not resource limits).
    const fs::path target = folder / "manifest.json";
    put(target, "original");
    // Passing the size limit raises SIGXFSZ, which by default ends the process; once ignored, the
    // write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 100,000 bytes against a limit of 4096: the first 4096 can be accepted before the rest is
    // refused.
    const std::string big(100'000, 'x');
    bool failed = false;
    try {
        writeAtomically(target, big);
    } catch (const PlatformError& error) {
        failed = true;
        EXPECT_EQ(std::string(error.what()),
                  "Could not write “" + target.string() + "”: File too large");
    }
    // The limit holds for the whole process, so it is lifted before later checks and tests write
    // files. Only the soft limit was lowered, so raising it again needs no privileges.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(failed);
    EXPECT_EQ(contents(target), "original");
    EXPECT_EQ(entries(folder), std::set<std::string>{"manifest.json"});
}

TEST_F(FilesTest, AtomicOutputFileShowsNothingUntilCommitted) {
    const fs::path target = folder / "table.csv";
    put(target, "old");
    {
        AtomicOutputFile out(target);
        out.write(std::string_view("a,"));
        out.write(std::string_view("b\n"));
        EXPECT_EQ(contents(target), "old");
        const std::string temporary = out.temporaryPath().filename().string();
        EXPECT_TRUE(AtomicOutputFile::isTemporaryName(temporary)) << temporary;
        // The temporary sits in the target's own folder, which keeps both on one file system as a
        // rename requires.
        EXPECT_EQ(entries(folder), (std::set<std::string>{"table.csv", temporary}));
        out.commit();
    }
    EXPECT_EQ(contents(target), "a,b\n");
    {
        // Leaving the scope without commit() must drop the temporary and keep the committed text.
        AtomicOutputFile abandoned(target); // e.g. an export that was cancelled
        abandoned.write(std::string_view("partial"));
    }
    EXPECT_EQ(contents(target), "a,b\n");
    EXPECT_EQ(entries(folder), std::set<std::string>{"table.csv"});
    EXPECT_FALSE(AtomicOutputFile::isTemporaryName("table.csv"));
    // sweepStale() picks the files it may delete by this name test, so a bare suffix must not
    // match.
    EXPECT_FALSE(AtomicOutputFile::isTemporaryName(".tmp"));
}

TEST_F(FilesTest, AtomicOutputFileOverwritesInPlaceAndKeepsAppending) {
    // Large enough that the head has been sent towards storage before it is
    // patched.
    const std::string data(20 << 20, 'd');
    const fs::path target = folder / "archive.zip";
    AtomicOutputFile out(target);
    out.write(std::string_view("head????"));
    out.write(data);
    // Replaces the four question marks, bytes 4 to 7. The append position must stay at 8 +
    // 20,971,520 = 20,971,528, or the tail written next would land inside the data.
    out.overwrite(4, asBytes("1234"));
    out.write(std::string_view("tail"));
    out.overwrite(0, asBytes("H"));
    out.commit();
    EXPECT_EQ(contents(target), "Head1234" + data + "tail");
}

TEST_F(FilesTest, MoveIntoPlaceRefusesAnExistingDestination) {
    const fs::path partial = folder / "ABC.partial";
    const fs::path final = folder / "ABC";
    fs::create_directory(partial);
    put(partial / "house.json", "{}");

    // An existing empty folder would be replaced by a plain rename.
    for (bool destinationIsFolder : {true, false}) {
        if (destinationIsFolder)
            fs::create_directory(final);
        else
            put(final, "file");
        // The reason is EEXIST whether renameat2 refuses the move or the lstat check of the
        // fallback does.
        expectError([&] { moveIntoPlace(partial, final); }, "Could not move “" + partial.string() +
                                                                "” to “" + final.string() +
                                                                "”: File exists");
        // A refused move leaves the source whole, which the next round and the final move depend
        // on.
        EXPECT_EQ(contents(partial / "house.json"), "{}");
        // Clears the way for the other kind of destination, and after the second round for the
        // move that must succeed.
        fs::remove_all(final);
    }
    moveIntoPlace(partial, final);
    EXPECT_EQ(contents(final / "house.json"), "{}");
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(FilesTest, RemoveIfPresentNeverFollowsLinks) {
    const fs::path outside = folder / "outside";
    fs::create_directories(outside / "deep");
    put(outside / "deep" / "precious.txt", "keep");

    const fs::path tree = folder / "tree";
    fs::create_directories(tree / "a" / "b");
    put(tree / "a" / "b" / "file.txt", "x");
    // removeTree() tries a plain unlink first, which removes a link to a folder as an entry, so
    // the walk does not descend into the outside folder.
    fs::create_directory_symlink(outside, tree / "a" / "linkToOutside");
    fs::create_symlink(outside / "deep" / "precious.txt", tree / "fileLink");
    removeIfPresent(tree);
    // symlink_status looks at the entry itself; a plain exists() would follow a link and report a
    // dangling one as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));

    // A link given directly (with or without a trailing slash) goes, its
    // target stays.
    fs::create_directory_symlink(outside, folder / "link");
    removeIfPresent((folder / "link").string() + "/");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link")));

    EXPECT_EQ(contents(outside / "deep" / "precious.txt"), "keep");
    // A missing path ends at ENOENT without an error, and a single file goes with the first
    // unlink, with no folder walk.
    removeIfPresent(folder / "missing");
    removeIfPresent(outside / "deep" / "precious.txt");
    EXPECT_FALSE(fs::exists(outside / "deep" / "precious.txt"));
}

TEST_F(FilesTest, SizesAndKinds) {
    put(folder / "five", "12345");
    fs::create_directory(folder / "dir");
    fs::create_symlink(folder / "five", folder / "link");
    EXPECT_EQ(fileSize(folder / "five"), 5u);
    expectError([&] { fileSize(folder / "nothing"); }, "Could not read “" +
                                                           (folder / "nothing").string() +
                                                           "”: No such file or directory");
    // stat succeeds on a folder, so fileSize() raises EISDIR itself rather than return the
    // folder's own size.
    expectError([&] { fileSize(folder / "dir"); },
                "Could not read “" + (folder / "dir").string() + "”: Is a directory");

    EXPECT_TRUE(isRegularFileNotSymlink(folder / "five"));
    // The link points to a regular file, yet the answer is false because lstat does not follow it.
    EXPECT_FALSE(isRegularFileNotSymlink(folder / "link"));
    EXPECT_FALSE(isRegularFileNotSymlink(folder / "dir"));
    EXPECT_FALSE(isRegularFileNotSymlink(folder / "nothing"));

    EXPECT_GT(freeSpace(folder), 0u);
    expectError([&] { freeSpace(folder / "nothing"); }, "Could not read the free space of “" +
                                                            (folder / "nothing").string() +
                                                            "”: No such file or directory");
}

// readAll() starts with one byte more than the reported size, so a spare byte shows that the end
// was reached: "a" gets a buffer of 2, reads 1 and stops. A file reporting 0 starts with 1 byte
// and, once that is full, grows to 1 * 2 + 4096 = 4098.
TEST_F(FilesTest, ReadAllReadsWholeFiles) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string big(3'000'001, '\0');
    for (char& c : big)
        c = static_cast<char>(random());
    for (const std::string& text : {std::string(), std::string("a"), big}) {
        put(folder / "f", text);
        EXPECT_EQ(contents(folder / "f"), text);
    }
    // Files that report no size still read to their end.
    EXPECT_NE(contents("/proc/self/status").find("Name:"), std::string::npos);
    expectError([&] { readAll(folder / "nothing"); }, "Could not open “" +
                                                          (folder / "nothing").string() +
                                                          "”: No such file or directory");
}

} // namespace
} // namespace platform::files
