/*
 * Checks the import from end to end: captures are made from the demo clip's frames, imported into
 * a fresh library, and the result is read back through the depth and movie readers. Depth is
 * compared bit for bit, pictures within a tolerance because they are compressed with loss, and
 * times both in the manifest and in the movie. The refusal test damages one thing at a time in an
 * otherwise good capture and looks for the file and the fault in the message. The fixture gives
 * each test its own temporary folder, so the tests share no files.
 */
#include "platform/files/Files.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/CaptureImport/CaptureImport.h"
#include "SorvaneKit/CaptureImport/FolderCapture.h"
#include "SorvaneKit/CaptureImport/TestCaptures.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <unistd.h>

namespace sorvane {
namespace {

using namespace sorvane::testing;

// Bit for bit, so that NaN compares too.
void expectSameDepth(const DepthPlane& actual, const DepthPlane& expected, int frame) {
    // The sizes are asserted first because the loop below indexes both planes with one counter. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.width, expected.width) << "frame " << frame;
    ASSERT_EQ(actual.height, expected.height) << "frame " << frame;
    ASSERT_EQ(actual.metres.size(), expected.metres.size());
    for (std::size_t i = 0; i < actual.metres.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual.metres[i]),
                  std::bit_cast<std::uint32_t>(expected.metres[i]))
            << "frame " << frame << " pixel " << i;
    // The vectors are compared whole, so a confidence of another length fails too.
    EXPECT_EQ(actual.confidence, expected.confidence) << "frame " << frame;
}

// Mean difference of the colour channels, for pictures that went through
// JPEG and H.264.
double difference(const Image& a, const Image& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // The fourth byte of a pixel is left out of the sum and of the divisor: pictures that differ
    // by 2 in each colour value give exactly 2.
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]);
    return sum / (3.0 * a.width * a.height);
}

// Holds a temporary folder for the inputs and, in “documents” below it, the library under test.
// Tests put captures directly into `work`, outside the library, so `library()` does not count
// them.
class CaptureImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X's in place, so it needs a writable string,
        // and `work` can be set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "capture-import-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        storage.emplace(work / "documents");
    }
    void TearDown() override { fs::remove_all(work); }

    // Every recording in "Recordings", working folders included.
    std::vector<std::string> library() const {
        // A root that does not exist yet counts as an empty library, so the check also holds when
        // an import fails before it has created the folder.
        std::vector<std::string> names;
        if (fs::exists(storage->root()))
            for (const auto& entry : fs::directory_iterator(storage->root()))
                if (entry.is_directory())
                    names.push_back(entry.path().filename().string());
        // The order of a directory listing is unspecified; sorting makes the result comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Checks what every import of the demo's frames keeps: the depth of
    // each frame, its time and its picture at that time.
    void expectFrames(const Clip& clip, const std::vector<int>& demoFrames,
                      const std::vector<std::int64_t>& ticks) {
        // Asserted before the loop, which indexes the manifest's frames by the position in
        // `demoFrames`.
        ASSERT_EQ(clip.manifest.frames.size(), demoFrames.size());
        DepthReader depth(clip.folder);
        platform::video::FrameReader movie(clip.folder / "video.mov", width);
        // These times come from the movie file itself, so an error in writing it shows even where
        // the manifest is right.
        EXPECT_EQ(movie.frameTimes(), ticks);
        for (std::size_t i = 0; i < demoFrames.size(); ++i) {
            // Recorded frame i shows the demo frame `demoFrames[i]`; the two numbers differ when a
            // capture lists only some of its video's frames.
            const FrameRecord& frame = clip.manifest.frames[i];
            EXPECT_EQ(frame.ticks, ticks[i]);
            expectSameDepth(depth.plane(frame), expectedDepth(demoFrames[i]), demoFrames[i]);
            EXPECT_LT(
                difference(movie.copyFrame(frame.ticks).image, DemoClip::picture(demoFrames[i])),
                6.0)
                << "frame " << i;
        }
    }

    // The depth an import should give for a demo frame. It is the exact source depth unless a test
    // replaces it because its format stores depth more coarsely.
    std::function<DepthPlane(int)> expectedDepth = sourceDepth;
    fs::path work;
    // Optional because the storage needs a path that is known only once SetUp has made the folder.
    std::optional<ClipStorage> storage;
};

// EXPECT_DOUBLE_EQ allows a few units in the last place, which leaves room for the rounding of a
// principal point turned from portrait to landscape.
void expectCalibration(const CameraCalibration& actual, const CameraCalibration& expected) {
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_DOUBLE_EQ(actual.fx, expected.fx);
    EXPECT_DOUBLE_EQ(actual.fy, expected.fy);
    EXPECT_DOUBLE_EQ(actual.cx, expected.cx);
    EXPECT_DOUBLE_EQ(actual.cy, expected.cy);
}

TEST_F(CaptureImportTest, R3dKeepsDepthTimesAndIntrinsicsInEveryOrientation) {
    struct Case {
        const char* what;
        R3dOptions options;
    };
    // The options are filled by position, so a field put between the existing ones of R3dOptions
    // would silently change what these cases test.
    for (const Case& c : {Case{"portrait colour, landscape depth", {true, false, false, false}},
                          Case{"landscape colour, portrait depth", {false, true, false, false}},
                          Case{"per-frame intrinsics", {true, false, false, true}}}) {
        SCOPED_TRACE(c.what);
        // The case's text is also the file's name, and so the name the recording is expected to
        // get once “.r3d” is dropped.
        const fs::path file = work / (std::string(c.what) + ".r3d");
        writeZip(file, r3dEntries(c.options));
        const Clip clip = CaptureImport::importPath(file, *storage);
        EXPECT_EQ(clip.manifest.name, c.what);
        EXPECT_EQ(clip.manifest.nominalFPS, 30);
        // The importer counts ticks from the first frame. The times are used here without
        // subtracting the first, which fits only while r3dTime(0) is 0.
        std::vector<std::int64_t> ticks;
        for (int i = 0; i < frames; ++i)
            ticks.push_back(std::llround(r3dTime(i) * movieTimescale));
        expectFrames(clip, {0, 1, 2, 3, 4}, ticks);
        for (int i = 0; i < frames; ++i) {
            const FrameRecord& frame = clip.manifest.frames[static_cast<std::size_t>(i)];
            EXPECT_DOUBLE_EQ(frame.arTimestamp, r3dTime(i));
            // Whatever way up the capture was stored, the intrinsics must come out for the
            // landscape picture.
            expectCalibration(frame.calibration,
                              c.options.perFrameIntrinsics ? perFrame(i) : landscape);
        }
        // What was written is a valid recording by the import's own rules.
        EXPECT_NO_THROW(storage->checkRecording(clip.folder));
    }
}

TEST_F(CaptureImportTest, OldR3dWithoutSizesOrTimesUsesTheFrameRate) {
    const fs::path file = work / "old.r3d";
    writeZip(file, r3dEntries({.old = true}));
    // With no times in the file, a frame's time has to come from its index and the rate alone.
    const Clip clip = CaptureImport::importPath(file, *storage);
    // i / 30 s, in ticks of 1/60000 s.
    expectFrames(clip, {0, 1, 2, 3, 4}, {0, 2000, 4000, 6000, 8000});
    expectCalibration(clip.manifest.frames[0].calibration, landscape);
    EXPECT_EQ(clip.manifest.frames[0].depthWidth, DemoClip::depthWidth);
}

TEST_F(CaptureImportTest, CaptureFolderKeepsMillimetresTimesAndIntrinsics) {
    // Depth to the millimetre; what had no depth (NaN) comes back as 0.
    expectedDepth = [](int index) {
        DepthPlane plane = sourceDepth(index);
        // Follows the way through whole millimetres: 1.2346 m becomes 1235 and then 1.235 m. The
        // division is done in float because the result is compared bit for bit.
        for (float& m : plane.metres)
            m = std::isnan(m) ? 0.0f : static_cast<float>(std::lround(m * 1000)) / 1000.0f;
        return plane;
    };
    // Each form of intrinsics gets a folder of its own, and both recordings go into the same
    // library.
    for (const bool perFrameIntrinsics : {false, true}) {
        SCOPED_TRACE(perFrameIntrinsics ? "per-frame intrinsics" : "camera matrix");
        const fs::path folder = work / (perFrameIntrinsics ? "newer" : "older");
        FolderOptions options;
        options.perFrameIntrinsics = perFrameIntrinsics;
        writeCaptureFolder(folder, options);
        const Clip clip = CaptureImport::importPath(folder, *storage);
        std::vector<std::int64_t> ticks;
        // Unlike the .r3d case, the first row's time is subtracted, as the importer does.
        for (int row = 0; row < 5; ++row)
            ticks.push_back(std::llround((folderTime(row) - folderTime(0)) * movieTimescale));
        expectFrames(clip, options.listed, ticks);
        // Times and intrinsics go by the row of the odometry, not by the number of the video frame
        // that the row names.
        for (int row = 0; row < 5; ++row) {
            const FrameRecord& frame = clip.manifest.frames[static_cast<std::size_t>(row)];
            EXPECT_DOUBLE_EQ(frame.arTimestamp, folderTime(row));
            expectCalibration(frame.calibration, perFrameIntrinsics ? perFrame(row) : landscape);
        }
        EXPECT_NO_THROW(storage->checkRecording(clip.folder));
    }
}

TEST_F(CaptureImportTest, CaptureFolderWithoutConfidenceAndItsPosesInOurAxes) {
    FolderOptions options;
    options.confidence = false;
    writeCaptureFolder(work / "capture", options);
    const Clip clip = CaptureImport::importPath(work / "capture", *storage);
    DepthReader depth(clip.folder);
    const DepthPlane& plane = depth.plane(clip.manifest.frames[0]);
    // 255 stands for a capture without confidence; it lies outside the levels 0 to 2, so it cannot
    // be mistaken for a measured one.
    EXPECT_EQ(plane.confidence, std::vector<std::uint8_t>(plane.metres.size(), 255));

    // The capture's identity rotation looks along +z with y down: ours is
    // that turned half around x.
    FolderCapture capture(work / "capture");
    const CapturePose pose = FolderCapture::ourAxes(capture.rows()[1]);
    // In the order x, y, z, w this is the half turn around x. The comparison is exact, so the
    // negated quaternion would fail although it means the same rotation.
    EXPECT_EQ(pose.rotation, (std::array<double, 4>{1, 0, 0, 0}));
    // Turning the camera's own axes leaves its position in the world unchanged.
    EXPECT_EQ(pose.translation, (std::array<double, 3>{0.5, 0.25, 0.1}));
}

TEST_F(CaptureImportTest, TellsTheThreeKindsApartByContent) {
    // Without an extension, only the first bytes can tell that this is a capture.
    writeZip(work / "no-extension", r3dEntries({}));
    writeCaptureFolder(work / "folder", {});
    DemoClip::create(work / "recording", false, *storage);
    put(work / "notes.txt", "not a capture");
    EXPECT_EQ(CaptureImport::kindOf(work / "no-extension"), CaptureImport::Kind::r3dFile);
    EXPECT_EQ(CaptureImport::kindOf(work / "folder"), CaptureImport::Kind::captureFolder);
    EXPECT_EQ(CaptureImport::kindOf(work / "recording"), CaptureImport::Kind::recordingFolder);
    const Clip recording = CaptureImport::importPath(work / "recording", *storage);
    // A converted capture is written with `isDemo` false, so the flag shows that this folder took
    // the path of the recording import and kept its own manifest.
    EXPECT_TRUE(recording.manifest.isDemo);
    EXPECT_EQ(recording.manifest.frames.size(), static_cast<std::size_t>(DemoClip::frameCount));
    EXPECT_THROW(CaptureImport::kindOf(work / "notes.txt"), SorvaneError);
}

// Each fault is reported with the file it is in, and the library keeps what
// it had: no recording, no working folder. Several faults lie half-way
// through the frames, after frames have already been written.
TEST_F(CaptureImportTest, BadCapturesAreRefusedByFileAndFaultLeavingTheLibraryAsItWas) {
    using Entries = std::map<std::string, Bytes>;
    // `damage` changes the entries in memory before they are zipped; `fault` and `file` are pieces
    // of text that the message must contain.
    struct R3dCase {
        const char* fault;
        std::function<void(Entries&)> damage;
        std::string file;
    };
    const auto text = [](std::string_view s) {
        return Bytes(s.begin(), s.end());
    };
    const std::vector<R3dCase> r3dCases{
        {"entry is missing", [](Entries& e) { e.erase("metadata"); }, "entry “metadata”"},
        {"key “K” is missing",
         [&](Entries& e) { e["metadata"] = text(R"({"w":480,"h":640,"fps":30})"); },
         "entry “metadata”"},
        {"damaged LZFSE stream",
         [](Entries& e) { e["rgbd/3.depth"].resize(e["rgbd/3.depth"].size() / 2); },
         "entry “rgbd/3.depth”"},
        {"confidence level 7",
         [](Entries& e) {
             // All levels are valid except one, so the importer has to look at each pixel and not
             // just at the first.
             Bytes levels(static_cast<std::size_t>(DemoClip::depthWidth * DemoClip::depthHeight),
                          1);
             levels[100] = 7;
             e["rgbd/2.conf"] = lzfse(levels);
         },
         "entry “rgbd/2.conf”"},
        {"the picture is 640 × 480 pixels",
         [](Entries& e) {
             // The demo's picture is stored as it is, 640 wide and 480 high, which contradicts the
             // size in the metadata.
             e["rgbd/4.jpg"] = platform::ImageFile::encodeJpeg(DemoClip::picture(4), 90);
         },
         "entry “rgbd/4.jpg”"},
        {"“frameTimestamps” do not increase at frame 2",
         [](Entries& e) {
             std::string json(e["metadata"].begin(), e["metadata"].end());
             // Replaces the list up to its closing bracket. The time 0.1 stands at positions 1 and
             // 2, so the fault is reported at frame 2, the later of the pair.
             const std::size_t at = json.find("\"frameTimestamps\":[");
             json = json.substr(0, at) + "\"frameTimestamps\":[0,0.1,0.1,0.2,0.3]" +
                    json.substr(json.find(']', at) + 1);
             e["metadata"] = Bytes(json.begin(), json.end());
         },
         "entry “metadata”"},
        {"The JPEG picture", [](Entries& e) { e["rgbd/1.jpg"].resize(100); }, "entry “rgbd/1.jpg”"},
        // Refused from its header, not decoded: larger than the metadata says.
        {"at most 640 on a side",
         [](Entries& e) {
             // 641 is one more than the limit of 640, and a height of 1 keeps the picture tiny.
             e["rgbd/0.jpg"] = platform::ImageFile::encodePng(platform::Image(641, 1));
         },
         "entry “rgbd/0.jpg”"},
    };
    for (const R3dCase& c : r3dCases) {
        SCOPED_TRACE(c.fault);
        // Made anew for each case, so that one case's damage does not carry over to the next.
        Entries entries = r3dEntries({});
        c.damage(entries);
        const fs::path file = work / "bad.r3d";
        writeZip(file, entries);
        // Only SorvaneError is caught: an error of a lower layer that gets through untranslated
        // fails the test.
        try {
            CaptureImport::importPath(file, *storage);
            ADD_FAILURE() << "imported";
        } catch (const SorvaneError& e) {
            // The closing quotation mark after the path is part of the search, so the entry has to
            // follow the file's name directly.
            EXPECT_NE(std::string(e.what()).find(file.string() + "” " + c.file), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
        // Working folders are listed as well, so this also proves that the unfinished import was
        // removed.
        EXPECT_EQ(library(), std::vector<std::string>{});
    }

    // Like R3dCase, but the damage is done to a complete folder on disk, and `file` is a path
    // relative to that folder.
    struct FolderCase {
        const char* fault;
        std::function<void(const fs::path&)> damage;
        std::string file;
    };
    const std::vector<FolderCase> folderCases{
        {"has no “odometry.csv”", [](const fs::path& f) { fs::remove(f / "odometry.csv"); },
         "odometry.csv"},
        {"does not hold 3 rows",
         [](const fs::path& f) { put(f / "camera_matrix.csv", "1,0,0\n0,1,0\n"); },
         "camera_matrix.csv"},
        {"line 4 has no number",
         [](const fs::path& f) {
             put(f / "odometry.csv", "timestamp, frame, x, y, z, qx, qy, qz, qw\n"
                                     "1.0, 000000, 0, 0, 0, 0, 0, 0, 1\n"
                                     "1.1, 000001, 0, 0, 0, 0, 0, 0, 1\n"
                                     "1.2, 000002, 0, 0, zero, 0, 0, 0, 1\n");
         },
         "odometry.csv"},
        {"line 3 has a timestamp that does not come after",
         [](const fs::path& f) {
             // The second row repeats the time 1.0: equal times are refused just as falling ones
             // are.
             put(f / "odometry.csv", "timestamp, frame, x, y, z, qx, qy, qz, qw\n"
                                     "1.0, 000000, 0, 0, 0, 0, 0, 0, 1\n"
                                     "1.0, 000001, 0, 0, 0, 0, 0, 0, 1\n");
         },
         "odometry.csv"},
        {"No such file", [](const fs::path& f) { fs::remove(f / "depth" / "000004.png"); },
         "depth/000004.png"},
        {"not a 16-bit depth picture",
         [](const fs::path& f) {
             // 80 × 60 gives the 4800 samples. The picture is valid in itself, and its 8 bits per
             // sample are the fault.
             put(f / "depth" / "000002.png", platform::ImageFile::encodeGreyPng(
                                                 {80, 60, 8, std::vector<std::uint16_t>(4800, 9)}));
         },
         "depth/000002.png"},
        {"at most 4096 on a side",
         [](const fs::path& f) {
             // One pixel over the limit of 4096, again with a single row to keep the file small.
             put(f / "depth" / "000001.png", platform::ImageFile::encodeGreyPng(
                                                 {4097, 1, 16, std::vector<std::uint16_t>(4097)}));
         },
         "depth/000001.png"},
        {"confidence level 5",
         [](const fs::path& f) {
             // A well-formed 8-bit picture whose samples are all 5, above the highest level 2.
             put(f / "confidence" / "000004.png",
                 platform::ImageFile::encodeGreyPng(
                     {80, 60, 8, std::vector<std::uint16_t>(4800, 5)}));
         },
         "confidence/000004.png"},
        {"the video ends after 7 frames",
         [](const fs::path& f) {
             // Appends a row for video frame 9, past the 7 frames numbered 0 to 6. Its very late
             // time passes the check for increasing times, so the end of the video is what gets
             // reported.
             std::ofstream(f / "odometry.csv", std::ios::app)
                 << "99999.0, 000009, 0, 0, 0, 0, 0, 0, 1\n";
         },
         "rgb.mp4"},
    };
    const fs::path folder = work / "bad-folder";
    for (const FolderCase& c : folderCases) {
        SCOPED_TRACE(c.fault);
        // The folder is reused under the same name; without this, files added or changed by the
        // case before could remain.
        fs::remove_all(folder);
        writeCaptureFolder(folder, {});
        c.damage(folder);
        try {
            CaptureImport::importPath(folder, *storage);
            ADD_FAILURE() << "imported";
        } catch (const SorvaneError& e) {
            EXPECT_NE(std::string(e.what()).find((folder / c.file).string()), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
        EXPECT_EQ(library(), std::vector<std::string>{});
    }

    // Neither a folder nor a ZIP, and a ZIP cut short.
    put(work / "notes.r3d", "just text");
    // The first half keeps the opening bytes by which a ZIP is recognised, but loses the
    // directory, which a ZIP has at its end. The file therefore counts as an .r3d capture and
    // fails only when it is opened.
    Bytes cut = [&] {
        writeZip(work / "whole.r3d", r3dEntries({}));
        Bytes bytes = platform::files::readAll(work / "whole.r3d");
        bytes.resize(bytes.size() / 2);
        return bytes;
    }();
    put(work / "cut.r3d", cut);
    // The text file is refused while its kind is told, the cut one by the ZIP reader; both
    // messages must still name the file.
    for (const auto& [name, fault] : {std::pair{"notes.r3d", "neither a recording folder"},
                                      std::pair{"cut.r3d", "has no directory"}}) {
        try {
            CaptureImport::importPath(work / name, *storage);
            ADD_FAILURE() << name << " imported";
        } catch (const SorvaneError& e) {
            EXPECT_NE(std::string(e.what()).find((work / name).string()), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(library(), std::vector<std::string>{});
}

} // namespace
} // namespace sorvane
