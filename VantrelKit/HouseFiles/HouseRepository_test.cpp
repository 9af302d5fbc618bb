/*
 * Exercises the repository on real files, with each test working in its own temporary folder that
 * holds a small capture file and whatever library and exports the test creates. The tests save
 * houses with fixed ids and dates, then compare what the repository returns with what lies on
 * disk, often damaging or planting files in between. Failure cases check both the message and that
 * no trace is left behind. One test runs a second process and kills it, and another shares a
 * repository among threads.
 */
#include "platform/files/AtomicOutputFile.h"
#include "platform/files/Files.h"
#include "platform/files/TestOwners.h"
#include "platform/files/WorkingFolder.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ModelExport/InventoryExporter.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/TestHouses.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using platform::dates::TimePoint;

TimePoint at(const char* iso) {
    return platform::dates::parseIso8601(iso).value();
}

// One level of names, as a set so that directory order does not matter. The iterator throws when
// the folder is missing, so an "is empty" check through this also proves that the folder exists.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class HouseRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random name keeps runs that overlap, or that were stopped before TearDown, from seeing
        // each other's files.
        base = fs::path(::testing::TempDir()) /
               ("house-repository-" + platform::Uuid::random().text());
        fs::create_directories(base);
        video = base / "capture.mov";
        // The length is given because the data starts with zero bytes, where a plain C string
        // would end at once. The literal is split after \x14 because the "f" that follows is a hex
        // digit and would be read as part of the escape.
        platform::files::writeAtomically(video, std::string_view("\0\0\0\x14"
                                                                 "ftypqt  movie",
                                                                 16));
    }
    void TearDown() override { fs::remove_all(base); }

    // Returns a marker when nothing is thrown, so a missing error shows up as a plain text
    // mismatch. Exceptions of other kinds pass through and fail the test.
    template <typename F> static std::string messageOf(F&& f) {
        try {
            f();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "<no error>";
    }

    // The id also goes into the name, so house(1, ...) is "House 1". With withVideo the document
    // has video frames, and a first save then needs a capture.
    HouseDocument house(std::uint8_t id, const char* modified, bool withVideo = false) {
        HouseDocument d = testing::sampleHouse(withVideo);
        d.id = testing::fixedUuid(id);
        d.name = "House " + std::to_string(id);
        d.modifiedAt = at(modified);
        return d;
    }

    fs::path base;
    // The capture as it lies outside the library; saving copies it.
    fs::path video;
};

TEST_F(HouseRepositoryTest, MissingRootListsEmptyAndIsCreatedOnlyByPrepare) {
    // Reading works on a documents folder that cannot be written (one that
    // does not exist shows that nothing is created).
    HouseRepository repository(base / "deep" / "Houses");
    EXPECT_TRUE(repository.list().empty());
    // Checks the parent too: neither the constructor's sweep nor list() may create any part of the
    // path.
    EXPECT_FALSE(fs::exists(base / "deep"));
    repository.prepare();
    EXPECT_TRUE(fs::is_directory(base / "deep" / "Houses"));
    // The paths are computed from the id alone; no such house has been saved.
    EXPECT_EQ(repository.folder(testing::fixedUuid(1)),
              base / "deep" / "Houses" / testing::fixedUuid(1).text());
    EXPECT_EQ(repository.video(testing::fixedUuid(1)),
              base / "deep" / "Houses" / testing::fixedUuid(1).text() / "reference.mov");
}

TEST_F(HouseRepositoryTest, SavesListsAndLoads) {
    HouseRepository repository(base / "Houses");
    const HouseDocument withVideo = house(1, "2026-03-14T09:00:00Z", true);
    repository.save(withVideo, video);
    const HouseDocument demo = DemoHouse::make();
    repository.save(demo);

    EXPECT_EQ(entries(repository.folder(withVideo.id)),
              (std::set<std::string>{"house.json", "summary.json", "reference.mov"}));
    EXPECT_EQ(platform::files::readAll(repository.video(withVideo.id)),
              platform::files::readAll(video));
    EXPECT_TRUE(fs::exists(video)); // copied, not moved
    EXPECT_EQ(entries(repository.folder(demo.id)),
              (std::set<std::string>{"house.json", "summary.json"}));
    // Two houses, two entries: no working folder is left beside them.
    EXPECT_EQ(entries(repository.root()).size(), 2u);

    EXPECT_EQ(repository.load(withVideo.id), withVideo);
    EXPECT_EQ(repository.load(demo.id), demo);
    // The demo house was saved last but comes first because of its date, so the test relies on
    // that date being later than the one given above.
    EXPECT_EQ(repository.list(),
              (std::vector{HouseSummary::from(demo), HouseSummary::from(withVideo)}));
    // load() has no check of its own for a missing house; the error comes from asking for the
    // file's size.
    EXPECT_THROW(repository.load(testing::fixedUuid(77)), platform::PlatformError);
}

TEST_F(HouseRepositoryTest, ListSkipsStrayAndDamagedEntriesAndSortsStably) {
    HouseRepository repository(base / "Houses");
    const HouseDocument a = house(1, "2026-03-14T09:00:00Z");
    const HouseDocument b = house(2, "2026-03-16T09:00:00Z");
    const HouseDocument c = house(3, "2026-03-14T09:00:00Z");
    const HouseDocument d = house(4, "2026-03-15T09:00:00Z");
    // Days 14, 16, 14 and 15 for a, b, c and d; b is the one left undamaged below.
    for (const auto& h : {a, b, c, d})
        repository.save(h);

    // A damaged summary falls back to "house.json"; with both damaged, or a
    // summary of another house over a damaged document, the entry is skipped.
    platform::files::writeAtomically(repository.folder(a.id) / "summary.json",
                                     std::string_view("{"));
    platform::files::writeAtomically(repository.folder(c.id) / "summary.json",
                                     std::string_view("{"));
    platform::files::writeAtomically(repository.folder(c.id) / "house.json",
                                     std::string_view("[]"));
    // This summary is readable but names b, so the id check must reject it; the empty document
    // then leaves nothing to fall back on.
    platform::files::writeAtomically(repository.folder(d.id) / "summary.json",
                                     HouseSummary::from(b).json());
    platform::files::writeAtomically(repository.folder(d.id) / "house.json", std::string_view(""));
    // Stray entries: a folder that is not a house, a leftover of an
    // interrupted save holding a whole house, a file named like a house.
    fs::create_directories(repository.root() / "notes");
    // The copy placed here is a complete, readable house, so only the folder's name can keep it
    // out of the list.
    fs::create_directories(repository.root() / (testing::fixedUuid(9).text() + ".partial"));
    fs::copy(repository.folder(b.id),
             repository.root() / (testing::fixedUuid(9).text() + ".partial"),
             fs::copy_options::recursive);
    // The name parses as an id, so this entry passes the name filter and must be dropped when its
    // files cannot be read.
    platform::files::writeAtomically(repository.root() / testing::fixedUuid(10).text(),
                                     std::string_view("x"));

    const auto list = repository.list();
    // Two remain of seven entries: b from its own summary, then a rebuilt from its document.
    // Comparing a with HouseSummary::from shows that the fallback gives the same result as an
    // intact summary.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], HouseSummary::from(b));
    EXPECT_EQ(list[1], HouseSummary::from(a));
}

TEST_F(HouseRepositoryTest, EqualTimesKeepDirectoryOrder) {
    HouseRepository repository(base / "Houses");
    // Odd ids get the 14th and even ids the 15th, which makes two groups of six with equal times.
    for (std::uint8_t id = 1; id <= 12; ++id)
        repository.save(house(id, id % 2 ? "2026-03-14T09:00:00Z" : "2026-03-15T09:00:00Z"));
    // The order of a directory walk is unspecified, so it is read from the disk and not assumed.
    // The test relies on a second walk of the unchanged folder giving the same order.
    std::vector<std::string> directoryOrder;
    for (const auto& entry : fs::directory_iterator(repository.root()))
        directoryOrder.push_back(entry.path().filename().string());

    const auto list = repository.list();
    std::vector<std::string> newer, older;
    // The last byte of the id is the number passed to fixedUuid: 3 is odd and goes to the older
    // group, 4 to the newer. Each group keeps the order of the walk.
    for (const auto& name : directoryOrder)
        (platform::Uuid::parse(name)->bytes()[15] % 2 ? older : newer).push_back(name);
    std::vector<std::string> expected = newer;
    expected.insert(expected.end(), older.begin(), older.end());
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].id.text(), expected[i]);
}

TEST_F(HouseRepositoryTest, NewHouseOverALeftoverPartialFolder) {
    HouseRepository repository(base / "Houses");
    const HouseDocument h = house(1, "2026-03-14T09:00:00Z");
    // Planted after the repository was constructed, so its sweep cannot have removed this; the
    // save itself has to clear it.
    const fs::path leftover = repository.root() / (h.id.text() + ".partial");
    fs::create_directories(leftover / "junk");
    platform::files::writeAtomically(leftover / "house.json", std::string_view("half"));
    EXPECT_TRUE(repository.list().empty());

    repository.save(h);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(repository.load(h.id), h);
    // The old contents must not travel into the finished house: "junk" is gone, and the document
    // was compared above.
    EXPECT_EQ(entries(repository.folder(h.id)),
              (std::set<std::string>{"house.json", "summary.json"}));
}

TEST_F(HouseRepositoryTest, WhatKilledProcessesLeftGoesAtTheNextStart) {
    HouseRepository repository(base / "Houses");
    const HouseDocument saved = house(1, "2026-03-14T09:00:00Z", true);
    repository.save(saved, video);
    // Creates only the export's folder, so the snapshot below contains it empty.
    const fs::path exportFile = repository.exportURL("nestorvale", "House 1");
    // Paths relative to base from the whole tree, covering the library and "Exports" alike.
    const auto everything = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(base))
            names.insert(fs::relative(entry.path(), base).string());
        return names;
    };
    const std::set<std::string> finished = everything();

    // An import (up to a whole unpacked video) and an export half-written
    // by a process that is then killed; a save of the same house waits.
    platform::files::testing::OwnerProcess owner([&] {
        // These objects are static so that they outlive the lambda; their folders and file stay
        // held until the process is killed.
        static platform::files::WorkingFolder import(repository.root(),
                                                     platform::Uuid::random().text());
        platform::files::writeAtomically(import.path() / "reference.mov", std::string_view("v"));
        static platform::files::AtomicOutputFile archive(exportFile);
        archive.write(std::string_view("PK"));
        // Held directly, because saving a house that already exists rewrites its files in place
        // and would make no working folder.
        static platform::files::WorkingFolder resave(repository.root(), saved.id.text());
    });
    ASSERT_TRUE(owner.ready());
    const std::set<std::string> working = everything();
    // The four new entries are the import's folder, the video in it, the half-written archive and
    // the second save's folder.
    ASSERT_EQ(working.size(), finished.size() + 4);

    // Constructing another repository on the same root is what runs the sweep.
    EXPECT_EQ(HouseRepository(base / "Houses").list(), std::vector{HouseSummary::from(saved)});
    EXPECT_EQ(everything(), working); // its owner lives: nothing goes

    owner.kill();
    EXPECT_EQ(HouseRepository(base / "Houses").list(), std::vector{HouseSummary::from(saved)});
    std::set<std::string> expected = finished;
    // The sweep takes this folder along with the half-written archive, although it was there
    // before the other process started; hence it is removed from the expected set.
    expected.erase(fs::relative(exportFile.parent_path(), base).string()); // the export's folder
    EXPECT_EQ(everything(), expected);
}

TEST_F(HouseRepositoryTest, SaveFailuresLeaveNoHouse) {
    HouseRepository repository(base / "Houses");
    HouseDocument h = house(1, "2026-03-14T09:00:00Z", true);
    EXPECT_EQ(messageOf([&] { repository.save(h); }), "The captured reference video is missing.");
    // Here a video is given but its copy fails, after the working folder was made. Only the file's
    // name is looked for, as the rest of the message depends on the system and the temporary path.
    EXPECT_NE(messageOf([&] { repository.save(h, base / "no-such.mov"); }).find("no-such.mov"),
              std::string::npos);
    // A negative size makes the document invalid, so this save fails even with a good video.
    h.items[0].dimensions.x = -1;
    EXPECT_EQ(messageOf([&] { repository.save(h, video); }),
              "An object's dimensions or position are invalid.");
    // The root exists by now, since the first save created it before failing, and it must hold no
    // working folder from any of the three attempts.
    EXPECT_TRUE(entries(repository.root()).empty());
}

TEST_F(HouseRepositoryTest, EditsOfASavedHouse) {
    HouseRepository repository(base / "Houses");
    HouseDocument h = house(1, "2026-03-14T09:00:00Z", true);
    repository.save(h, video);

    h.name = "Renamed";
    h.modifiedAt = at("2026-03-20T09:00:00Z");
    // Passing the stored video back is accepted as the same file; the save after the list check
    // shows that leaving it out works as well.
    repository.save(h, repository.video(h.id)); // its own video
    EXPECT_EQ(repository.load(h.id), h);
    EXPECT_EQ(repository.list(), std::vector{HouseSummary::from(h)});
    repository.save(h);

    HouseDocument other = h;
    other.name = "Other";
    // The id is taken and the capture lies outside the library, so it counts as a different
    // recording.
    EXPECT_EQ(messageOf([&] { repository.save(other, video); }),
              "A capture with this house ID already exists.");
    // With the stored video gone, an edit whose document still has frames must be refused.
    fs::remove(repository.video(h.id));
    EXPECT_EQ(messageOf([&] { repository.save(other); }),
              "The reference video is missing. Save the original capture again.");
    // Both refused saves carried the name "Other"; finding "Renamed" shows they stopped before
    // writing the document.
    EXPECT_EQ(repository.load(h.id).name, "Renamed");
}

TEST_F(HouseRepositoryTest, Remove) {
    HouseRepository repository(base / "Houses");
    const HouseDocument h = house(1, "2026-03-14T09:00:00Z", true);
    repository.save(h, video);
    repository.remove(h.id);
    // The root itself must survive, or listing its entries would throw.
    EXPECT_TRUE(entries(repository.root()).empty());
    EXPECT_THROW(repository.remove(h.id), platform::PlatformError);
}

TEST_F(HouseRepositoryTest, ExportedHouseImportsElsewhereWithANewId) {
    HouseRepository source(base / "A" / "Houses");
    const HouseDocument h = house(1, "2026-03-14T09:00:00Z", true);
    source.save(h, video);
    const fs::path archive = source.exportHouse(h);
    EXPECT_EQ(archive.parent_path().parent_path(), base / "A" / "Exports");
    EXPECT_TRUE(platform::Uuid::parse(archive.parent_path().filename().string()));
    EXPECT_EQ(archive.filename(), "Nestorvale - House 1.nestorvale");

    HouseRepository target(base / "B" / "Houses");
    // Cut to whole seconds like the time the import stores: if the import starts at 10.7 s and
    // keeps 10 s, an uncut start time would fail the comparison below.
    const auto before = platform::dates::wholeSeconds(platform::dates::now());
    const HouseDocument imported = target.importHouse(archive);
    EXPECT_NE(imported.id, h.id);
    EXPECT_GE(imported.modifiedAt, before);
    EXPECT_LE(imported.modifiedAt, platform::dates::now());
    // Only the id and the time may differ; the rest of the document has to survive the trip
    // through the archive.
    HouseDocument expected = h;
    expected.id = imported.id;
    expected.modifiedAt = imported.modifiedAt;
    EXPECT_EQ(imported, expected);
    // Holds only because the import returns the same whole-second time that it writes.
    EXPECT_EQ(target.load(imported.id), imported);
    EXPECT_EQ(platform::files::readAll(target.video(imported.id)), platform::files::readAll(video));
    EXPECT_EQ(target.list(), std::vector{HouseSummary::from(imported)});

    // Every import is a new house.
    const HouseDocument again = target.importHouse(archive);
    EXPECT_NE(again.id, imported.id);
    EXPECT_EQ(target.list().size(), 2u);
    // Counts raw entries as well as listed houses, so a working folder left by either import would
    // show.
    EXPECT_EQ(entries(target.root()).size(), 2u);
}

TEST_F(HouseRepositoryTest, DamagedImportLeavesNothing) {
    HouseRepository source(base / "A" / "Houses");
    const HouseDocument h = house(1, "2026-03-14T09:00:00Z", true);
    source.save(h, video);
    const fs::path archive = source.exportHouse(h);
    platform::Bytes bytes = platform::files::readAll(archive);
    // One flipped bit leaves the length as it was, so the damage has to be found from the content.
    bytes[bytes.size() - 40] ^= 0x01; // inside the video part
    const fs::path damaged = base / "damaged.nestorvale";
    platform::files::writeAtomically(damaged, bytes);

    HouseRepository target(base / "B" / "Houses");
    EXPECT_EQ(messageOf([&] { target.importHouse(damaged); }),
              "This house file failed its integrity check.");
    EXPECT_EQ(messageOf([&] { target.importHouse(base / "capture.mov"); }),
              "Choose a Nestorvale .nestorvale file.");
    EXPECT_THROW(target.importHouse(base / "missing.nestorvale"), platform::PlatformError);
    // Each import creates the root before it opens the archive, so the folder exists and must be
    // empty after a damaged file, a file of the wrong kind and a missing one.
    EXPECT_TRUE(entries(target.root()).empty());
}

TEST_F(HouseRepositoryTest, ExportLocationsAndInventory) {
    HouseRepository repository(base / "Houses");
    const fs::path first = repository.exportURL("usdz", "Kitchen/Living: 2nd floor");
    // The same name again: the file names match, and only the random parent folders keep the two
    // apart.
    const fs::path second = repository.exportURL("usdz", "Kitchen/Living: 2nd floor");
    EXPECT_EQ(first.filename(), "Nestorvale - Kitchen-Living- 2nd floor.usdz");
    EXPECT_NE(first.parent_path(), second.parent_path());
    EXPECT_TRUE(fs::is_directory(first.parent_path()));
    EXPECT_EQ(first.parent_path().parent_path(), base / "Exports");
    // exportURL() reserves a place; the caller writes the file.
    EXPECT_FALSE(fs::exists(first));

    const HouseDocument demo = DemoHouse::make();
    // The demo house is not saved here: the inventory is made from the document alone.
    const fs::path csv = repository.exportInventory(demo);
    EXPECT_EQ(csv.filename(), "Nestorvale - The Amber House · Demo.csv");
    EXPECT_EQ(std::string(platform::asText(platform::files::readAll(csv))),
              InventoryExporter::csv(demo));

    // A house with video frames whose video is not in the library cannot be
    // exported; the failed export leaves no folder.
    const auto exportsBefore = entries(base / "Exports");
    HouseDocument h = house(1, "2026-03-14T09:00:00Z", true);
    EXPECT_EQ(messageOf([&] { repository.exportHouse(h); }),
              "The reference video is missing or exceeds 4 GB. The house was not exported.");
    // The export creates its folder before the archive is written, so equal sets show that the
    // failure removed it again.
    EXPECT_EQ(entries(base / "Exports"), exportsBefore);
}

TEST_F(HouseRepositoryTest, OperationsFromSeveralThreadsRunOneAtATime) {
    HouseRepository repository(base / "Houses");
    std::vector<std::thread> threads;
    // Counted from several threads, hence atomic.
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 5; ++i) {
                    // Thread 0 uses ids 0 to 4 and thread 3 uses 30 to 34, so no two threads touch
                    // the same house; what they share is the root and the repository's mutex.
                    HouseDocument h =
                        house(static_cast<std::uint8_t>(t * 10 + i), "2026-03-14T09:00:00Z");
                    repository.save(h);
                    h.name = "Edited";
                    repository.save(h);
                    // Lists while other threads save; an exception here counts as a failure.
                    repository.list();
                }
            } catch (...) {
                // An exception leaving a thread's function would end the whole test program, so it
                // is counted here and checked after the joins.
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    const auto list = repository.list();
    // Four threads with five houses each. The names checked next come from the summaries, so each
    // second save must have replaced or dropped the first one's summary.
    EXPECT_EQ(list.size(), 20u);
    for (const auto& summary : list)
        EXPECT_EQ(summary.name, "Edited");
}

} // namespace
} // namespace vantrel
