/*
 * Runs the recording store against real files in a temporary folder: preparing, listing, looking
 * up, saving, importing, removing and cleaning up after killed processes. A small valid recording
 * is built in memory, damaged either before it is written or on disk afterwards, and then given to
 * the store. Results are judged by the exact error text and by comparing folder contents before
 * and after. Two helpers go further: one turns a manifest into a pipe to see whether it is read,
 * and one test leaves unfinished work in a process that it then kills.
 */
#include "platform/base/PlatformError.h"
#include "platform/files/AtomicOutputFile.h"
#include "platform/files/Files.h"
#include "platform/files/TestOwners.h"
#include "platform/files/WorkingFolder.h"
#include "platform/json/JsonReader.h"
#include "platform/video_file/TestMovies.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/RecordingJson.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

// These texts repeat the import's messages word for word, because the import keeps its own copies
// private to its source file. The tests compare whole strings, so a change of wording has to be
// made in both places.
const std::string M1 = "Choose one recording folder containing manifest.json, video.mov, and "
                       "depth.bin. Open the old app’s Recordings folder to find it.";
const std::string M3 = "This recording has missing or unsupported metadata.";
const std::string M4 = "The recording’s frame metadata is invalid.";
const std::string M5 = "The recording’s depth data is incomplete.";
const std::string M6 = "The recording’s object tracks are invalid.";
const std::string videoUnreadable = "The recording’s video cannot be read.";
const std::string videoShort = "The recording’s video has fewer frames than its metadata.";
// A function rather than a constant, because this message names the offending file. That lets the
// order tests tell which of several bad files was noticed first.
std::string M2(const std::string& file) {
    return "The recording contains an unsupported or oversized file: " + file + ".";
}

platform::dates::TimePoint date(const char* iso) {
    // The parse result is dereferenced without a check, so `iso` must be a valid timestamp.
    return *platform::dates::parseIso8601(iso);
}

// Fixture files need no flushing to storage (which would make the tests slow).
void put(const fs::path& file, std::string_view content) {
    // Truncating matters: several tests call this again on an existing file to replace a good
    // manifest or tracks file with a broken one.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << file;
}
void put(const fs::path& file, const platform::Bytes& content) {
    put(file, platform::asText(content));
}

// The bytes of a small movie with a frame at each of `ticks`, made once per
// frame count.
const std::string& movieBytes(std::size_t frames) {
    // An empty string marks a movie not made yet. Adding other entries to a std::map does not move
    // existing ones, so the returned reference stays valid for later callers.
    static std::map<std::size_t, std::string> made;
    std::string& bytes = made[frames];
    if (bytes.empty()) {
        std::string pattern = (fs::temp_directory_path() / "clip-movie-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        const fs::path file = fs::path(pattern) / "video.mov";
        std::vector<std::int64_t> ticks;
        for (std::size_t i = 0; i < frames; ++i)
            ticks.push_back(static_cast<std::int64_t>(i) * 2000);
        // The last argument lies one step after the last frame: three frames sit at ticks 0, 2000
        // and 4000, and 6000 is passed here.
        platform::video::testing::writeMovie(file, {64, 48, 200'000, 30, 30.0}, ticks,
                                             static_cast<std::int64_t>(frames) * 2000);
        bytes = std::string(platform::asText(files::readAll(file)));
        fs::remove_all(pattern);
    }
    return bytes;
}

// A sound file that a movie reader opens fine but finds no picture in: a
// WAV header and a tenth of a second of 8 kHz silence.
std::string soundOnly() {
    const std::uint32_t samples = 800;
    std::string wav;
    // WAV numbers are little-endian, so the lowest byte goes first: 8000, which is 0x1f40, becomes
    // 40 1f 00 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xff));
        wav.push_back(static_cast<char>(v >> 8));
    };
    wav += "RIFF";
    // The RIFF size counts what follows this field: 36 more header bytes and 1600 bytes of
    // samples, 1636 in all. The whole string is 8 bytes longer, 1644.
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    // Length of the format block, which is the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2
    // bytes.
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(8000);  // samples per second
    u32(16000); // bytes per second
    u16(2);     // bytes per sample
    u16(16);    // bits
    wav += "data";
    u32(samples * 2);
    wav.append(samples * 2, '\0');
    return wav;
}

// The parts of a recording folder, written out by `write`.
struct Recording {
    ClipManifest manifest;
    // The depth blobs back to back; the frame records point into this by offset and length.
    // Changing one side without the other is how the depth cases below are made.
    platform::Bytes depth;
    // Must hold at least as many frames as the manifest, or the import refuses the recording.
    // Three matches what valid() builds.
    std::string video = movieBytes(3);
    // No value means no tracks.json is written, while an empty list still writes a file holding an
    // empty array.
    std::optional<std::vector<ObjectTrack>> tracks;

    // Three frames: compressed depth, raw depth and no depth; one track.
    static Recording valid() {
        Recording r;
        ClipManifest& m = r.manifest;
        m.id = platform::Uuid::random();
        m.name = "Recording · Mar 14, 09:26:53";
        m.createdAt = date("2026-03-14T09:26:53Z");
        m.device = "iPad Pro";
        m.nominalFPS = 30;
        for (std::int64_t i = 0; i < 3; ++i) {
            FrameRecord f;
            f.id = i;
            f.ticks = i * 2000;
            f.arTimestamp = 500 + static_cast<double>(i) / 30;
            f.calibration = {1920, 1440, 1500, 1500, 960, 720};
            f.cameraTracking = "normal";
            // Taken before this frame's blob is appended, so it is where the blob will start. The
            // frame without depth gets the end of the data and keeps its default length.
            f.depthOffset = r.depth.size();
            if (i < 2) {
                DepthPlane p;
                p.width = 16;
                p.height = 12;
                // The distance tells the frames apart: 1.25 m in frame 0 and 2.25 m in frame 1.
                // The import test reads the second value back from the copy.
                p.metres.assign(16 * 12, 1.25f + static_cast<float>(i));
                p.confidence.assign(16 * 12, 2);
                DepthCodec::Encoded blob = DepthCodec::encode(p);
                // Frame 1 is packed raw whatever the encoder would have chosen, so the fixture is
                // sure to contain a raw blob.
                if (i == 1)
                    blob = {DepthCodec::pack(p), "raw"};
                f.depthWidth = 16;
                f.depthHeight = 12;
                f.depthLength = static_cast<std::int64_t>(blob.bytes.size());
                f.depthCodec = blob.codec;
                // Appending in frame order is what makes the next frame's offset, read from the
                // size of `depth`, correct.
                r.depth.insert(r.depth.end(), blob.bytes.begin(), blob.bytes.end());
            } else {
                f.depthCodec = "missing";
            }
            m.frames.push_back(f);
        }
        ObjectTrack t;
        t.id = platform::Uuid::random();
        t.name = "Ball";
        t.seedFrame = 1;
        // One point on each of the three frames is the fullest track the import accepts; a fourth
        // point is over the limit, and moving one point onto another's frame is a repeat.
        for (std::int64_t i = 0; i < 3; ++i)
            t.points.push_back({i, NormalizedBox{0.1, 0.2, 0.1, 0.1}, std::nullopt,
                                TrackPointSource::seed, std::nullopt, 1});
        r.tracks = std::vector<ObjectTrack>{t};
        return r;
    }

    void write(const fs::path& folder) const {
        fs::create_directories(folder);
        put(folder / "manifest.json", RecordingJson::encodeManifest(manifest));
        put(folder / "video.mov", video);
        put(folder / "depth.bin", depth);
        // Without tracks an existing tracks.json is left where it is, so a folder that is used
        // again has to be emptied first.
        if (tracks)
            put(folder / "tracks.json", RecordingJson::encodeTracks(*tracks));
    }
};

// Every entry below a folder with its content (or link target), to show that
// an import leaves its source as it was.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        // Asked first because is_regular_file follows links: a link to a file would otherwise be
        // recorded by its content, and swapping a link for a real file would go unnoticed.
        if (e.is_symlink())
            out[name] = "link:" + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file() && e.file_size() > 1'000'000) // the sparse oversized files
            out[name] = "size:" + std::to_string(e.file_size());
        else if (e.is_regular_file())
            out[name] = std::string(platform::asText(files::readAll(e.path())));
        else
            out[name] = "folder";
    }
    return out;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so names are sorted before being compared with a
    // fixed list. Callers whose list contains random ids sort theirs as well.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a new base folder with the store in "docs" below it. Sources and destinations
// are placed beside "docs", so what the store creates can be told from what the test wrote.
class ClipStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "clip-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // Only names the documents folder; "docs" does not exist yet and constructing the store
        // does not create it. The test that reading creates no folders depends on this.
        storage_ = ClipStorage(base_ / "docs");
    }
    void TearDown() override { fs::remove_all(base_); }

    // Returns the text of the SorvaneError an import ends with. Other exception types are not
    // caught and fail the test, so a matching text also proves the kind of error. An accepted
    // import yields a text that no case expects.
    std::string importFailure(const fs::path& source, const std::optional<fs::path>& dest) {
        try {
            storage_.importRecording(source, dest);
        } catch (const SorvaneError& e) {
            return e.message();
        }
        return "(no error)";
    }

    fs::path base_;
    fs::path documents() const { return base_ / "docs"; }
    // ClipStorage's default constructor would work in, and sweep, the program's real documents
    // folder. An explicit path avoids that until SetUp assigns the store under test.
    ClipStorage storage_{fs::path()};
};

TEST_F(ClipStorageTest, PrepareCreatesFoldersAndTagsRecordingsAgainstBackup) {
    EXPECT_EQ(storage_.root(), documents() / "Recordings");
    EXPECT_EQ(storage_.exports(), documents() / "Exports");
    storage_.prepare();
    // The second call finds a tag that already starts with the signature and returns without
    // writing it again.
    storage_.prepare(); // existing folders are fine
    EXPECT_TRUE(fs::is_directory(storage_.root()));
    EXPECT_TRUE(fs::is_directory(storage_.exports()));
    const std::string tag(platform::asText(files::readAll(storage_.root() / "CACHEDIR.TAG")));
    // rfind with position 0 can match only at the start, so this asks whether the tag begins with
    // the signature, as backup tools require.
    EXPECT_EQ(tag.rfind("Signature: 8a477f597d28d172789f06886806bc55", 0), 0u);
    EXPECT_FALSE(fs::exists(storage_.exports() / "CACHEDIR.TAG"));
    EXPECT_TRUE(storage_.clips().empty()); // the tag is not a recording
}

TEST_F(ClipStorageTest, ClipsListsUsableRecordingsNewestFirst) {
    storage_.prepare();
    const fs::path root = storage_.root();
    // Uses the folder name as the recording's name too, so the listing can be checked by name.
    // These folders are not named by id, which clips() accepts and clip(id) would not.
    auto add = [&](const std::string& folder, const char* created, std::int64_t version = 1,
                   bool frames = true) {
        Recording r = Recording::valid();
        r.manifest.createdAt = date(created);
        r.manifest.formatVersion = version;
        r.manifest.name = folder;
        if (!frames)
            r.manifest.frames.clear();
        r.write(root / folder);
    };
    add("older", "2025-01-01T00:00:00Z");
    add("newest", "2026-06-01T12:00:00Z");
    add("middle", "2025-06-01T00:00:00Z");
    add("ABC.partial", "2027-01-01T00:00:00Z");
    add("version2", "2027-01-01T00:00:00Z", 2);
    add("noFrames", "2027-01-01T00:00:00Z", 1, false);
    fs::create_directory(root / "empty");
    fs::create_directory(root / "garbage");
    // JSON cut off in the middle. Decoding throws, and the listing has to skip this folder without
    // losing the others. The unusable recordings above are dated 2027, later than the good ones,
    // so one listed by mistake would come first.
    put(root / "garbage" / "manifest.json", "{\"id\":");
    put(root / "stray.txt", "x");

    std::vector<std::string> names;
    for (const Clip& clip : storage_.clips()) {
        names.push_back(clip.manifest.name);
        EXPECT_EQ(clip.folder, root / clip.manifest.name);
        EXPECT_EQ(clip.movieURL(), clip.folder / "video.mov");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"newest", "middle", "older"}));

    // Equal creation times keep the order of the listing.
    add("same1", "2028-01-01T00:00:00Z");
    add("same2", "2028-01-01T00:00:00Z");
    std::vector<std::string> listed;
    // The file system decides whether "same1" or "same2" is met first, so the expected order is
    // read from the folder instead of assumed. The store's sort is stable and keeps that order for
    // equal times.
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename().string().starts_with("same"))
            listed.push_back(e.path().filename().string());
    const std::vector<Clip> clips = storage_.clips();
    ASSERT_GE(clips.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{clips[0].manifest.name, clips[1].manifest.name}), listed);
}

TEST_F(ClipStorageTest, SaveAndTracksReplaceFilesAtomically) {
    const fs::path folder = base_ / "clip";
    fs::create_directory(folder);
    Recording r = Recording::valid();
    storage_.save(r.manifest, folder);
    const Clip clip{r.manifest, folder};
    EXPECT_EQ(RecordingJson::decodeManifest(files::readAll(folder / "manifest.json")), r.manifest);

    // A missing tracks.json means no tracks and is not an error, unlike a file that cannot be
    // decoded, which throws at the end of this test.
    EXPECT_TRUE(storage_.tracks(clip).empty());
    storage_.saveTracks(*r.tracks, clip);
    EXPECT_EQ(storage_.tracks(clip), *r.tracks);
    // Saving an empty list replaces the file with an empty array; it does not delete the file.
    storage_.saveTracks({}, clip);
    EXPECT_EQ(platform::asText(files::readAll(folder / "tracks.json")), "[]");
    EXPECT_TRUE(storage_.tracks(clip).empty());
    // Exactly these two names also shows that the atomic writes left no temporary file behind.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"manifest.json", "tracks.json"}));

    put(folder / "tracks.json", "[{}]");
    EXPECT_THROW(storage_.tracks(clip), platform::json::DecodeError);
}

TEST_F(ClipStorageTest, ImportCopiesUnderAFreshIdAndLeavesTheSourceAlone) {
    const fs::path source = base_ / "old app" / "Recordings" / "X";
    const Recording r = Recording::valid();
    r.write(source);
    // The import copies files by their fixed names, so neither this note nor the extra folder may
    // turn up in the copies checked below.
    put(source / "notes.txt", "not copied");
    fs::create_directory(source / "extra");
    const auto before = snapshot(source);

    const Clip first = storage_.importRecording(source);
    // Importing the same source again is no conflict: each import draws a random id and so gets
    // its own folder.
    const Clip second = storage_.importRecording(source);
    EXPECT_EQ(snapshot(source), before);

    EXPECT_NE(first.id(), r.manifest.id);
    EXPECT_NE(first.id(), second.id());
    for (const Clip* clip : {&first, &second}) {
        EXPECT_EQ(clip->folder, storage_.root() / clip->id().text());
        // The id is the one field an import replaces; name, creation time and frames must come
        // through unchanged, both in the returned clip and in the saved manifest.
        ClipManifest expected = r.manifest;
        expected.id = clip->id();
        EXPECT_EQ(clip->manifest, expected);
        EXPECT_EQ(RecordingJson::decodeManifest(files::readAll(clip->folder / "manifest.json")),
                  expected);
        EXPECT_EQ(entries(clip->folder), (std::vector<std::string>{"depth.bin", "manifest.json",
                                                                   "tracks.json", "video.mov"}));
        for (const char* name : {"video.mov", "depth.bin", "tracks.json"})
            EXPECT_EQ(files::readAll(clip->folder / name), files::readAll(source / name)) << name;
        DepthReader reader(clip->folder);
        // Reads frame 1 through its offset in the copied depth file. Its value is 1.25 + 1, so a
        // wrong offset or the wrong frame would show.
        EXPECT_EQ(reader.plane(clip->manifest.frames[1]).metres[0], 2.25f);
    }
    // The tag is there because an import without a destination calls prepare(). A working folder
    // left by either import would make this comparison fail.
    std::vector<std::string> expected{"CACHEDIR.TAG", first.id().text(), second.id().text()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(storage_.root()), expected);
    EXPECT_EQ(storage_.clips().size(), 2u);

    // Into a given destination, created with its parents; without tracks.
    fs::remove(source / "tracks.json");
    const fs::path destination = base_ / "elsewhere" / "deeper";
    const Clip third = storage_.importRecording(source, destination);
    // No CACHEDIR.TAG here: a given destination is just created with its parents, and prepare() is
    // not called for it.
    EXPECT_EQ(entries(destination), (std::vector<std::string>{third.id().text()}));
    EXPECT_EQ(entries(third.folder),
              (std::vector<std::string>{"depth.bin", "manifest.json", "video.mov"}));
}

// Each case damages a fresh valid recording and expects the first failing check to decide the
// message. The order is files, then recording-wide metadata, then frame by frame, then the movie,
// then the tracks. Cases with two faults pin that order, because each fault alone would give a
// different message.
TEST_F(ClipStorageTest, ImportChecksInOrder) {
    using Edit = std::function<void(Recording&)>;
    using After = std::function<void(const fs::path&)>;
    const Edit none = [](Recording&) {
    };
    const After asIs = [](const fs::path&) {
    };
    auto remove = [](const char* name) {
        return [=](const fs::path& s) {
            fs::remove(s / name);
        };
    };
    // The link target is a bare file name, resolved from the link's own folder, so the link leads
    // to the intact original. The import has to refuse it for being a link, not for its content.
    auto linkTo = [](const char* name) {
        return [=](const fs::path& s) {
            fs::rename(s / name, s / (std::string(name) + ".real"));
            fs::create_symlink(std::string(name) + ".real", s / name);
        };
    };
    // Extending a file with resize_file fills it with zeros without the test writing them, so a
    // case past the 128,000,000 byte limit stays cheap.
    auto grow = [](const char* name, std::uintmax_t size) {
        return [=](const fs::path& s) {
            fs::resize_file(s / name, size);
        };
    };
    // Makes an edit that changes one frame of the manifest. The depth bytes stay as they were, so
    // lengthening a blob by one byte makes it end beyond the file.
    auto frame = [](std::size_t i, std::function<void(FrameRecord&)> f) {
        return [=](Recording& r) {
            f(r.manifest.frames[i]);
        };
    };
    // Dereferences the optional list, so it works on recordings that have tracks, as valid()
    // provides.
    auto track = [](std::function<void(std::vector<ObjectTrack>&)> f) {
        return [=](Recording& r) {
            f(*r.tracks);
        };
    };

    const struct {
        const char* what;
        Edit edit;
        After after;
        std::string message;
    } cases[] = {
        // M1: a required file is absent (a wrong folder); tracks are optional
        {"no manifest", none, remove("manifest.json"), M1},
        {"no video", none, remove("video.mov"), M1},
        {"no depth", none, remove("depth.bin"), M1},
        {"folder missing", none, [](const fs::path& s) { fs::remove_all(s); }, M1},
        // M2: links, other kinds of file, oversized JSON; checked file by file
        {"manifest oversized", none, grow("manifest.json", ClipStorage::maximumManifestSize + 1),
         M2("manifest.json")},
        {"manifest link", none, linkTo("manifest.json"), M2("manifest.json")},
        {"video link", none, linkTo("video.mov"), M2("video.mov")},
        {"dangling video link", none,
         [](const fs::path& s) {
             // entryExists looks at the link itself, so a link to nowhere counts as present. The
             // message is therefore the one for an unsupported file, not the one for a missing
             // file.
             fs::remove(s / "video.mov");
             fs::create_symlink("nowhere.mov", s / "video.mov");
         },
         M2("video.mov")},
        {"depth folder", none,
         [](const fs::path& s) {
             fs::remove(s / "depth.bin");
             fs::create_directory(s / "depth.bin");
         },
         M2("depth.bin")},
        {"tracks link", none, linkTo("tracks.json"), M2("tracks.json")},
        {"tracks oversized", none, grow("tracks.json", ClipStorage::maximumTracksSize + 1),
         M2("tracks.json")},
        {"video link before missing depth", none,
         [&](const fs::path& s) {
             // The video is checked before the depth file. Were existence tested for all files
             // first, the missing depth file would give M1 instead.
             linkTo("video.mov")(s);
             fs::remove(s / "depth.bin");
         },
         M2("video.mov")},
        {"oversized manifest before missing video", none,
         [&](const fs::path& s) {
             grow("manifest.json", ClipStorage::maximumManifestSize + 1)(s);
             fs::remove(s / "video.mov");
         },
         M2("manifest.json")},
        // M3: recording-wide metadata
        {"version 2", [](Recording& r) { r.manifest.formatVersion = 2; }, asIs, M3},
        {"empty name", [](Recording& r) { r.manifest.name.clear(); }, asIs, M3},
        {"1001 characters", [](Recording& r) { r.manifest.name = std::string(1000, 'a') + "é"; },
         asIs, M3},
        {"no frames", [](Recording& r) { r.manifest.frames.clear(); }, asIs, M3},
        {"empty video", [](Recording& r) { r.video.clear(); }, asIs, M3},
        {"version before frames",
         [](Recording& r) {
             // Both the version and the second frame's id are wrong. The recording-wide rules run
             // before the frame loop, so the version decides.
             r.manifest.formatVersion = 0;
             r.manifest.frames[1].id = 0;
         },
         asIs, M3},
        // M4: frame rules
        {"second id 0", frame(1, [](FrameRecord& f) { f.id = 0; }), asIs, M4},
        {"first ticks negative", frame(0, [](FrameRecord& f) { f.ticks = -1; }), asIs, M4},
        {"ticks repeat", frame(1, [](FrameRecord& f) { f.ticks = 0; }), asIs, M4},
        {"fx zero", frame(2, [](FrameRecord& f) { f.calibration.fx = 0; }), asIs, M4},
        {"fy negative", frame(2, [](FrameRecord& f) { f.calibration.fy = -1; }), asIs, M4},
        {"width 8193", frame(0, [](FrameRecord& f) { f.calibration.width = 8193; }), asIs, M4},
        {"height 0", frame(0, [](FrameRecord& f) { f.calibration.height = 0; }), asIs, M4},
        // M5: depth rules, skipped for "missing"
        {"last blob one byte past the end", frame(1, [](FrameRecord& f) { f.depthLength += 1; }),
         asIs, M5},
        {"offset past the end", frame(1, [](FrameRecord& f) { f.depthOffset += 10'000; }), asIs,
         M5},
        {"unknown codec", frame(0, [](FrameRecord& f) { f.depthCodec = "zip"; }), asIs, M5},
        {"depth width 4097", frame(0, [](FrameRecord& f) { f.depthWidth = 4097; }), asIs, M5},
        {"depth height 0", frame(0, [](FrameRecord& f) { f.depthHeight = 0; }), asIs, M5},
        {"empty blob", frame(0, [](FrameRecord& f) { f.depthLength = 0; }), asIs, M5},
        {"first bad frame decides (depth)",
         [](Recording& r) {
             // Frame and depth rules run together, one frame at a time: frame 0's codec is
             // rejected before frame 1's id is looked at. Two separate passes would report M4
             // here.
             r.manifest.frames[0].depthCodec = "zip";
             r.manifest.frames[1].id = 7;
         },
         asIs, M5},
        {"frame rules before depth rules",
         frame(0,
               [](FrameRecord& f) {
                   // Within a single frame the calibration is checked before the depth, the other
                   // half of the order shown by the case above.
                   f.calibration.fx = 0;
                   f.depthCodec = "zip";
               }),
         asIs, M4},
        // the movie: it opens, has a picture track, and a frame for every frame
        {"video of random bytes",
         [](Recording& r) {
             // The fixed seed gives the same bytes on every run, so the outcome cannot vary
             // between runs.
             std::mt19937 random(7);
             r.video.assign(4096, '\0');
             for (char& c : r.video)
                 c = static_cast<char>(random());
         },
         asIs, videoUnreadable},
        {"video cut in half", [](Recording& r) { r.video.resize(r.video.size() / 2); }, asIs,
         videoUnreadable},
        {"sound only", [](Recording& r) { r.video = soundOnly(); }, asIs, videoUnreadable},
        {"two frames for three", [](Recording& r) { r.video = movieBytes(2); }, asIs, videoShort},
        {"depth rules before the movie",
         [](Recording& r) {
             // The movie is one frame short as well, but it is not opened until the whole frame
             // loop has passed.
             r.video = movieBytes(2);
             r.manifest.frames[0].depthCodec = "zip";
         },
         asIs, M5},
        {"the movie before tracks",
         [](Recording& r) {
             r.video = movieBytes(2);
             // A second track with the same id would give M6, but the tracks are not decoded until
             // the movie has been accepted.
             r.tracks->push_back(r.tracks->front());
         },
         asIs, videoShort},
        // M6: tracks
        {"same track id twice", track([](auto& t) { t.push_back(t[0]); }), asIs, M6},
        {"point at frame count", track([](auto& t) { t[0].points[2].frame = 3; }), asIs, M6},
        {"negative point frame", track([](auto& t) { t[0].points[2].frame = -1; }), asIs, M6},
        {"repeated point frame", track([](auto& t) { t[0].points[2].frame = 0; }), asIs, M6},
        {"seed frame at count", track([](auto& t) { t[0].seedFrame = 3; }), asIs, M6},
        {"more points than frames", track([](auto& t) {
             t[0].points.push_back(t[0].points[0]);
             t[0].points.back().frame = 1; // also a repeat, but the count is off first
         }),
         asIs, M6},
        {"1001 tracks", track([](auto& t) {
             while (t.size() < 1001) {
                 t.push_back(t[0]);
                 // A new id for each copy keeps the number of tracks as the single fault; 1000
                 // tracks are still allowed.
                 t.back().id = platform::Uuid::random();
             }
         }),
         asIs, M6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = base_ / "source";
        const fs::path destination = base_ / "destination";
        // The previous case may have left links, a folder in place of a file, or an extra tracks
        // file, so the source is built again from nothing.
        fs::remove_all(source);
        Recording r = Recording::valid();
        c.edit(r);
        r.write(source);
        c.after(source);
        // One case deletes the source altogether, and iterating over a missing folder would throw,
        // so there is nothing to compare then.
        const bool hadSource = fs::exists(source);
        const auto before = hadSource ? snapshot(source) : decltype(snapshot(source)){};
        EXPECT_EQ(importFailure(source, destination), c.message);
        EXPECT_FALSE(fs::exists(destination)); // checks come before anything is created
        if (hadSource) {
            EXPECT_EQ(snapshot(source), before);
        }
    }
    EXPECT_FALSE(fs::exists(storage_.root()));
}

TEST_F(ClipStorageTest, ImportAcceptsTheLimitsAndPassesReaderErrorsThrough) {
    const fs::path source = base_ / "source";
    // Frames without depth need no depth bytes; tracks may be empty; the
    // largest name and manifest are accepted.
    Recording r = Recording::valid();
    r.depth.clear();
    for (FrameRecord& f : r.manifest.frames) {
        f.depthCodec = "missing";
        // A size or length of 0 would break the depth rules, but those are skipped for frames
        // whose codec is "missing".
        f.depthWidth = f.depthHeight = f.depthLength = 0;
        f.depthOffset = 0;
    }
    // The limit counts characters, not bytes, so this name just fits although "é" takes two bytes.
    // The 1001-character name above is one over.
    r.manifest.name = std::string(999, 'a') + "é"; // 1000 characters, 1001 bytes
    r.tracks = std::vector<ObjectTrack>{};
    r.video = movieBytes(5); // frames beyond the manifest's are not used
    r.write(source);
    std::string manifest(platform::asText(files::readAll(source / "manifest.json")));
    // Pads with spaces after the closing brace, which JSON allows, to exactly the largest accepted
    // size. One byte more is a case in the order test.
    manifest.resize(ClipStorage::maximumManifestSize, ' ');
    put(source / "manifest.json", manifest);
    const Clip clip = storage_.importRecording(source);
    EXPECT_EQ(clip.manifest.name, r.manifest.name);
    EXPECT_EQ(files::fileSize(clip.folder / "depth.bin"), 0u);
    EXPECT_TRUE(storage_.tracks(clip).empty());

    // Unreadable JSON ends the import with the reader's error.
    put(source / "manifest.json", RecordingJson::encodeManifest(r.manifest));
    put(source / "tracks.json", "[{\"id\":1}]");
    // The manifest and movie are valid again, so the import gets as far as the tracks. There a
    // number where an id belongs makes the decoder throw, and that error is passed on without
    // being turned into the store's own message.
    EXPECT_THROW(storage_.importRecording(source), platform::json::DecodeError);
    put(source / "manifest.json", "{\"formatVersion\":1}");
    // The manifest is decoded before any of its rules are applied, so missing fields end in a
    // DecodeError and the faulty tracks file is not reached.
    EXPECT_THROW(storage_.importRecording(source), platform::json::DecodeError);
    std::vector<std::string> expected{"CACHEDIR.TAG", clip.id().text()};
    std::sort(expected.begin(), expected.end());
    // The two failed imports have left nothing, because ids and working folders are made after the
    // checks have passed.
    EXPECT_EQ(entries(storage_.root()), expected);
}

TEST_F(ClipStorageTest, TheManifestOfTheLongestRecordingPassesTheImport) {
    // The most frames a recording may have, each with every number as wide
    // as a recording gives it: times and calibration with 17 significant
    // digits, the largest depth maps far into a depth file of terabytes, the
    // longest tracking text. Frames without depth keep depth.bin empty;
    // their numbers still take their room.
    ClipManifest m;
    m.id = platform::Uuid::random();
    m.name = "Recording · Sep 28, 23:59:59";
    m.createdAt = platform::dates::wholeSeconds(platform::dates::now());
    m.device = "Simulated depth camera";
    m.nominalFPS = 30;
    m.droppedVideoFrames = 1'000'000;
    m.frames.resize(ClipStorage::maximumFrames);
    for (std::size_t i = 0; i < m.frames.size(); ++i) {
        FrameRecord& f = m.frames[i];
        const auto n = static_cast<std::int64_t>(i);
        f.id = n;
        // Consecutive values, since the import demands strictly increasing ticks; the large base
        // gives each of them 13 digits.
        f.ticks = 4'000'000'000'000 + n;
        f.arTimestamp = 123456.78901234567 + static_cast<double>(i) / 29.97;
        // Varies the calibration from frame to frame by at most 0.013 * 88, about 1.14, so the
        // focal lengths stay far above zero and valid.
        const float jitter = 0.013f * static_cast<float>(i % 89);
        f.calibration = {8192,
                         8192,
                         1361.0234f + jitter,
                         1361.0234f - jitter,
                         959.51f + jitter,
                         719.37f - jitter};
        f.depthWidth = 4096;
        f.depthHeight = 4096;
        // Each offset is one blob length after the previous one, as in a real depth file. They run
        // from about 16.8 to 33.6 trillion, so each has 14 digits.
        f.depthOffset = 16'777'216'000'000 + static_cast<std::uint64_t>(i) * 83'886'080;
        f.depthLength = 83'886'080;
        // With this codec the depth rules are skipped, so offsets far beyond the empty depth file
        // are accepted.
        f.depthCodec = "missing";
        f.cameraTracking = "limited_insufficientFeatures";
    }
    const fs::path source = base_ / "long";
    fs::create_directories(source);
    // Written by the store's own save(), so the size measured next is what the encoder really
    // produces.
    storage_.save(m, source);
    EXPECT_LE(files::fileSize(source / "manifest.json"), ClipStorage::maximumManifestSize);
    put(source / "depth.bin", "");
    // Must not be empty: a video of zero bytes fails with the metadata message before the frames
    // are checked, and this test would then show nothing about the manifest.
    put(source / "video.mov", "not a movie");
    // Every check before the movie's has passed.
    try {
        storage_.checkRecording(source);
        ADD_FAILURE() << "accepted a recording without a movie";
    } catch (const SorvaneError& e) {
        // The movie is opened after the size, metadata and frame checks, so this message proves
        // the manifest passed them.
        EXPECT_EQ(e.message(), videoUnreadable);
    }
}

TEST_F(ClipStorageTest, ReadingCreatesNoFolders) {
    // As with a documents folder that cannot be written: listing, looking a
    // recording up and checking one must work without creating anything.
    const fs::path source = base_ / "source";
    Recording::valid().write(source);
    EXPECT_TRUE(storage_.clips().empty());
    EXPECT_FALSE(storage_.clip(platform::Uuid::random()));
    EXPECT_NO_THROW(storage_.checkRecording(source));
    // Covers the constructor as well: it sweeps two folders that do not exist and must not create
    // them or "docs".
    EXPECT_FALSE(fs::exists(documents()));
}

// Tells whether `action` reads the manifest of `folder`, which is made a
// pipe: a reader that opens it gets `manifest` and the writer notes it.
// Nothing blocks whichever way it goes.
bool readsManifest(const fs::path& folder, const ClipManifest& manifest,
                   const std::function<void()>& action) {
    fs::create_directories(folder);
    const fs::path pipe = folder / "manifest.json";
    // mkfifo fails if the name is taken, so the folder must not hold a manifest.json yet.
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Tells the writer who opened the pipe: true while `action` runs, false once this function
    // opens it itself to let the writer go.
    std::atomic<bool> probing{true};
    std::atomic<bool> read{false};
    std::thread writer([&] {
        // Opening for writing blocks until some reader opens the pipe, so getting past this line
        // means that a reader has come.
        const int fd = ::open(pipe.c_str(), O_WRONLY); // waits for a reader
        // A reader waits for this write, so the note is made before the
        // action can return.
        if (probing)
            read = true;
        const std::string text = RecordingJson::encodeManifest(manifest);
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    });
    action();
    // Has to be cleared before the pipe is opened below, or our own opening would be noted as a
    // read by the action.
    probing = false;
    // Non-blocking, so this returns at once even when the writer has already finished with the
    // action's read and no one is at the other end.
    const int ours = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); // releases a waiting writer
    // Joined before `ours` is closed: a writer released just now still has to write, and writing
    // to a pipe without a reader would raise SIGPIPE.
    writer.join();
    ::close(ours);
    // Frees the name, so the same folder can be probed again or be given a real manifest.
    fs::remove(pipe);
    return read;
}

TEST_F(ClipStorageTest, OneRecordingIsReadWithoutReadingTheOthers) {
    const fs::path source = base_ / "source";
    Recording::valid().write(source);
    const Clip a = storage_.importRecording(source);
    Recording b = Recording::valid();
    const fs::path folderB = storage_.root() / b.manifest.id.text();

    std::optional<Clip> found;
    // Looking up `a` must leave the manifest of `b` alone, so the cost of opening one recording
    // does not grow with the size of the library.
    EXPECT_FALSE(readsManifest(folderB, b.manifest, [&] { found = storage_.clip(a.id()); }));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, a);
    // The probe does see a reader: the listing reads every manifest.
    std::vector<Clip> listed;
    EXPECT_TRUE(readsManifest(folderB, b.manifest, [&] { listed = storage_.clips(); }));
    // The second entry comes from the pipe: the listing decoded the manifest the writer supplied,
    // though the folder held no other file.
    EXPECT_EQ(listed.size(), 2u);

    // Unknown ids, folders without a usable manifest and folders whose
    // manifest names another recording are not recordings to open.
    b.write(folderB);
    const fs::path misnamed = storage_.root() / platform::Uuid::random().text();
    fs::copy(folderB, misnamed);
    // The copied manifest is usable but carries the id of `b`, not the id in its folder's name.
    // clip() compares the two and returns nothing.
    EXPECT_FALSE(storage_.clip(platform::Uuid::parse(misnamed.filename().string()).value()));
    put(folderB / "manifest.json", "{\"id\":");
    EXPECT_FALSE(storage_.clip(b.manifest.id));
    EXPECT_FALSE(storage_.clip(platform::Uuid::random()));
}

TEST_F(ClipStorageTest, RemoveTakesTheRecordingOutInOneStep) {
    const fs::path source = base_ / "source";
    Recording::valid().write(source);
    const Clip kept = storage_.importRecording(source);
    const Clip doomed = storage_.importRecording(source);

    storage_.remove(doomed.id());
    EXPECT_EQ(storage_.clips(), std::vector<Clip>{kept});
    std::vector<std::string> expected{"CACHEDIR.TAG", kept.id().text()};
    std::sort(expected.begin(), expected.end());
    // Neither the deleted folder nor anything it was renamed to may remain beside the kept
    // recording.
    EXPECT_EQ(entries(storage_.root()), expected);
    try {
        // The folder is gone, so a second removal reports the unknown id instead of succeeding
        // silently.
        storage_.remove(doomed.id());
        ADD_FAILURE() << "removed twice";
    } catch (const SorvaneError& e) {
        EXPECT_EQ(e.message(), "No recording with the id " + doomed.id().text() + ".");
    }
    EXPECT_EQ(storage_.clips(), std::vector<Clip>{kept});
}

TEST_F(ClipStorageTest, WhatKilledProcessesLeftGoesAtTheNextStart) {
    const fs::path source = base_ / "source";
    Recording::valid().write(source);
    const Clip saved = storage_.importRecording(source);
    // Joins both folders into one map of names and contents. The prefix keeps entries of "Exports"
    // apart from those of "Recordings", and one comparison covers them both.
    const auto library = [&] {
        std::map<std::string, std::string> all = snapshot(storage_.root());
        for (const auto& [name, content] : snapshot(storage_.exports()))
            all["Exports/" + name] = content;
        return all;
    };
    const auto finished = library();

    // A demo being built, an export and a tracks file half-written, and a
    // deletion half-done, by a process that is then killed.
    const auto halfDone = [&] {
        // Static, so these objects outlive the lambda. A local WorkingFolder would remove its
        // folder on return, and there would be no leftovers to look at.
        static files::WorkingFolder demo(storage_.root(), platform::Uuid::random().text());
        put(demo.path() / "video.mov", "half a movie");
        static files::AtomicOutputFile table(storage_.exports() / "Sorvane-1.csv");
        table.write(std::string_view("Frame,"));
        static files::AtomicOutputFile tracks(saved.folder / "tracks.json");
        tracks.write(std::string_view("[{"));
        static files::WorkingFolder removal(storage_.root(), "X.removing-Y");
    };
    platform::files::testing::OwnerProcess owner(halfDone);
    // Nothing may be compared before the other process has created its files, or the count below
    // would depend on timing.
    ASSERT_TRUE(owner.ready());
    const auto working = library();
    // The five additions are the demo folder, the movie inside it, the unfinished table, the
    // unfinished tracks file and the removal folder. The finished tracks.json is still in place
    // and is not counted again.
    ASSERT_EQ(working.size(), finished.size() + 5);

    // Constructing a ClipStorage is what triggers the sweep, so this line both sweeps and lists.
    // The next line shows that the sweep spared the work of a living process.
    EXPECT_EQ(ClipStorage(documents()).clips(), std::vector<Clip>{saved}); // never listed
    EXPECT_EQ(library(), working); // the owner lives: nothing goes

    owner.kill();
    EXPECT_EQ(library(), working); // a listing removes nothing
    // A new store after the kill sweeps again, and this time the owner is gone. The saved
    // recording must come through with its original tracks.
    EXPECT_EQ(ClipStorage(documents()).clips(), std::vector<Clip>{saved});
    // Compares contents as well as names, so the sweep has to remove exactly the five leftovers
    // and change nothing else.
    EXPECT_EQ(library(), finished);
}

} // namespace
} // namespace sorvane
