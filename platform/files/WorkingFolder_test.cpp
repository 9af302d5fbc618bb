/*
 * Checks working folders, stale sweeps, atomic output files and folder discarding against a real
 * temporary directory. Each test compares the whole tree below that directory with an expected set
 * of names, so a stray leftover fails it as surely as a missing file. Where the state of a live or
 * dead owner matters, a forked child holds the folder or files until it is killed, and the parent
 * looks before and after.
 */
#include "platform/files/AtomicOutputFile.h"
#include "platform/files/Files.h"
#include "platform/files/StaleSweep.h"
#include "platform/files/TestOwners.h"
#include "platform/files/WorkingFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <stdlib.h>
#include <vector>

namespace platform::files {
namespace {

using testing::OwnerProcess;

class WorkingFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvex-working-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    static void put(const fs::path& path, std::string_view text) {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next line looks at it.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Every entry below `dir`, as relative paths.
    std::set<std::string> tree(const fs::path& dir) const {
        std::set<std::string> names;
        // Directory links are listed but not entered, which is this iterator's default.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            names.insert(fs::relative(entry.path(), dir).string());
        return names;
    }
    template <typename F> static std::string messageOf(F&& f) {
        try {
            f();
        } catch (const PlatformError& error) {
            return error.what();
        }
        // Stands in for a message when nothing was thrown, so a missing failure shows up as a
        // mismatch. Other exception types pass through and fail the test.
        return "<no error>";
    }

    fs::path folder;
};

TEST_F(WorkingFolderTest, IsPartialUntilMovedIntoPlaceAndGoneWhenAbandoned) {
    {
        WorkingFolder working(folder, "ABC");
        EXPECT_EQ(working.path(), folder / "ABC.partial");
        put(working.path() / "manifest.json", "{}");
        // A successful move also closes the descriptor, so the destructor at the end of this block
        // finds nothing to remove.
        working.moveIntoPlace(folder / "ABC");
        EXPECT_EQ(working.path(), folder / "ABC");
    }
    {
        WorkingFolder abandoned(folder, "DEF"); // e.g. an import that failed half-way
        put(abandoned.path() / "video.mov", "half");
    }
    EXPECT_EQ(tree(folder), (std::set<std::string>{"ABC", "ABC/manifest.json"}));

    // A failed move keeps the folder ours, and it goes with the object.
    {
        WorkingFolder working(folder, "GHI");
        // The rename throws before the path is changed or the lock released, so the object still
        // refers to GHI.partial and its destructor removes that.
        EXPECT_NE(messageOf([&] { working.moveIntoPlace(folder / "ABC"); }).find("File exists"),
                  std::string::npos);
        EXPECT_TRUE(fs::is_directory(folder / "GHI.partial"));
    }
    EXPECT_EQ(tree(folder), (std::set<std::string>{"ABC", "ABC/manifest.json"}));
    // mkdir fails with ENOENT here; only EEXIST leads to another attempt.
    EXPECT_EQ(messageOf([&] { WorkingFolder(folder / "missing", "X"); }),
              "Could not create the folder “" + (folder / "missing" / "X.partial").string() +
                  "”: No such file or directory");
}

TEST_F(WorkingFolderTest, ALeftBehindFolderStaysUntilTheNextSweep) {
    {
        WorkingFolder working(folder, "ABC");
        put(working.path() / "video.mov", "half");
        working.leaveBehind();
    }
    EXPECT_EQ(tree(folder), (std::set<std::string>{"ABC.partial", "ABC.partial/video.mov"}));
    // The folder counts as one removal, although a file inside it goes too.
    EXPECT_EQ(sweepStale(folder), 1u);
    EXPECT_TRUE(tree(folder).empty());
}

TEST_F(WorkingFolderTest, ALeftoverIsReplacedUnlessItsOwnerLives) {
    const fs::path name = folder / "ABC.partial";
    // Made without a lock, so it looks just like the folder of an owner that died.
    fs::create_directories(name / "junk");
    put(name / "house.json", "half");
    {
        WorkingFolder working(folder, "ABC"); // the owner of that one is gone
        EXPECT_TRUE(fs::is_empty(working.path()));
    }
    // The name is free again because the block above removed its folder. A plain file cannot be
    // opened as a directory, so it is replaced without asking for a lock.
    put(name, "a file of that name");
    { WorkingFolder working(folder, "ABC"); }

    OwnerProcess owner([&] {
        // Static, so that the folder outlives the lambda; a local would be destroyed, and the
        // folder removed, before the child starts to wait.
        static std::optional<WorkingFolder> kept;
        kept.emplace(folder, "ABC");
        put(kept->path() / "depth.bin", "busy");
    });
    ASSERT_TRUE(owner.ready());
    EXPECT_EQ(messageOf([&] { WorkingFolder(folder, "ABC"); }),
              "Could not create the folder “" + name.string() + "”: Device or resource busy");
    EXPECT_EQ(tree(folder), (std::set<std::string>{"ABC.partial", "ABC.partial/depth.bin"}));
    owner.kill();
    WorkingFolder working(folder, "ABC");
    EXPECT_TRUE(fs::is_empty(working.path()));
}

// What a process holds when it is killed half-way: a working folder, a
// temporary file beside its destination and one in an export's own folder.
struct HalfWritten {
    // Members are destroyed in reverse order: the outputs go first, then the working folder.
    std::unique_ptr<WorkingFolder> working;
    std::vector<std::unique_ptr<AtomicOutputFile>> outputs;

    HalfWritten(const fs::path& folder, const std::string& tag) {
        working = std::make_unique<WorkingFolder>(folder, tag);
        std::ofstream(working->path() / "video.mov") << "half";
        fs::create_directories(folder / ("export-" + tag));
        for (const fs::path& target :
             {folder / (tag + ".json"), folder / ("export-" + tag) / "a.csv"}) {
            // Never committed, so each output stays a temporary file.
            outputs.push_back(std::make_unique<AtomicOutputFile>(target));
            outputs.back()->write(std::string_view("half"));
        }
    }
};

TEST_F(WorkingFolderTest, SweepRemovesOnlyWhatNoLiveProcessHolds) {
    // Finished work and stray entries that only look similar stay.
    fs::create_directories(folder / "DONE");
    put(folder / "DONE" / "manifest.json", "{}");
    put(folder / "notes.partial", "a file, not a working folder");
    fs::create_directories(folder / "export-old");
    put(folder / "export-old" / "table.csv", "1,2");

    // Forked before `live` exists, so the child inherits none of its descriptors and killing it
    // affects only its own files.
    OwnerProcess owner([&] { static HalfWritten held(folder, "killed"); });
    ASSERT_TRUE(owner.ready());
    const HalfWritten live(folder, "live"); // held by this very process
    const std::set<std::string> before = tree(folder);
    // Five entries were made above; each HalfWritten adds five more: the working folder, its
    // video, the export folder and two temporary files.
    ASSERT_EQ(before.size(), 5u + 2 * 5) << ::testing::PrintToString(before);

    EXPECT_EQ(sweepStale(folder), 0u);
    EXPECT_EQ(tree(folder), before);

    owner.kill();
    // Three removals: the working folder with its content, and the two temporary files. kill() has
    // waited for the child to end, so its locks are gone by now.
    EXPECT_EQ(sweepStale(folder), 3u);
    std::set<std::string> expected = before;
    std::erase_if(expected, [](const std::string& name) {
        return name.find("killed") != std::string::npos; // the export's folder too, left empty
    });
    EXPECT_EQ(tree(folder), expected);
    EXPECT_EQ(sweepStale(folder), 0u);
}

TEST_F(WorkingFolderTest, SweepOfAMissingFolderCreatesNothing) {
    EXPECT_EQ(sweepStale(folder / "Documents" / "Recordings"), 0u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(WorkingFolderTest, AnOutputFileSurvivesSweepsUntilCommitted) {
    const fs::path target = folder / "house.json";
    AtomicOutputFile out(target);
    out.write(std::string_view("{"));
    EXPECT_EQ(sweepStale(folder), 0u);
    out.write(std::string_view("}"));
    out.commit();
    EXPECT_EQ(sweepStale(folder), 0u);
    // Neither sweep took the file, and commit() left no temporary name behind.
    EXPECT_EQ(tree(folder), std::set<std::string>{"house.json"});
    EXPECT_EQ(asText(readAll(target)), "{}");
}

TEST_F(WorkingFolderTest, DiscardedFolderLeavesItsPlaceInOneStep) {
    const fs::path doomed = folder / "ABC";
    fs::create_directories(doomed / "deep");
    put(doomed / "deep" / "video.mov", "movie");
    fs::create_directories(folder / "outside");
    // The removal must delete the link itself and not follow it to the file outside.
    fs::create_directory_symlink(folder / "outside", doomed / "link");
    put(folder / "outside" / "precious", "keep");

    discardFolder(doomed);
    EXPECT_EQ(tree(folder), (std::set<std::string>{"outside", "outside/precious"}));
    // Opening the folder is the first step, so a missing one fails before anything is renamed.
    EXPECT_EQ(messageOf([&] { discardFolder(doomed); }),
              "Could not remove “" + doomed.string() + "”: No such file or directory");
}

} // namespace
} // namespace platform::files
