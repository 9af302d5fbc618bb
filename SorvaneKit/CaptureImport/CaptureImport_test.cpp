#include "platform/base/LittleEndian.h"
#include "platform/compression/Lzfse.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/json/JsonWriter.h"
#include "platform/video_file/FrameReader.h"
#include "platform/video_file/MovieWriter.h"
#include "platform/zip/ZipWriter.h"
#include "SorvaneKit/CaptureImport/CaptureImport.h"
#include "SorvaneKit/CaptureImport/FolderCapture.h"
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

namespace fs = std::filesystem;
using platform::Bytes;
using platform::Image;

constexpr int frames = 5;
constexpr int width = DemoClip::width; // the demo's landscape picture
constexpr int height = DemoClip::height;
// Different focal lengths, so that a swap of the axes shows.
constexpr CameraCalibration landscape{width, height, 520, 530, 319.5, 241.25};

void put(const fs::path& file, platform::ByteView bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}
void put(const fs::path& file, std::string_view text) {
    put(file, platform::asBytes(text));
}

// The demo frame turned upright, as a phone stores a portrait picture: the
// landscape image a quarter turn clockwise.
Image clockwise(const Image& picture) {
    Image out(picture.height, picture.width);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.pixel(x, y), picture.pixel(y, picture.height - 1 - x), 4);
    return out;
}
DepthPlane clockwise(const DepthPlane& plane) {
    DepthPlane out{plane.height, plane.width, {}, {}};
    for (std::int64_t y = 0; y < out.height; ++y)
        for (std::int64_t x = 0; x < out.width; ++x) {
            const auto from = static_cast<std::size_t>((plane.height - 1 - x) * plane.width + y);
            out.metres.push_back(plane.metres[from]);
            out.confidence.push_back(plane.confidence[from]);
        }
    return out;
}

// The demo's depth with every level of confidence and a pixel without depth.
DepthPlane sourceDepth(int index) {
    DepthPlane plane = DemoClip::depth(index);
    for (std::size_t i = 0; i < plane.confidence.size(); ++i)
        plane.confidence[i] = static_cast<std::uint8_t>((i + static_cast<std::size_t>(index)) % 3);
    plane.metres[static_cast<std::size_t>(7 + index)] = std::numeric_limits<float>::quiet_NaN();
    return plane;
}

Bytes lzfse(platform::ByteView bytes) {
    Bytes out(bytes.size() + 4096);
    out.resize(platform::lzfse::encode(bytes, out));
    EXPECT_GT(out.size(), 0u);
    return out;
}

// Bit for bit, so that NaN compares too.
void expectSameDepth(const DepthPlane& actual, const DepthPlane& expected, int frame) {
    ASSERT_EQ(actual.width, expected.width) << "frame " << frame;
    ASSERT_EQ(actual.height, expected.height) << "frame " << frame;
    ASSERT_EQ(actual.metres.size(), expected.metres.size());
    for (std::size_t i = 0; i < actual.metres.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual.metres[i]),
                  std::bit_cast<std::uint32_t>(expected.metres[i]))
            << "frame " << frame << " pixel " << i;
    EXPECT_EQ(actual.confidence, expected.confidence) << "frame " << frame;
}

// Mean difference of the colour channels, for pictures that went through
// JPEG and H.264.
double difference(const Image& a, const Image& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]);
    return sum / (3.0 * a.width * a.height);
}

struct R3dOptions {
    bool portraitColour = true;
    bool portraitDepth = false;
    bool old = false; // only w, h, fps, K, poses
    bool perFrameIntrinsics = false;
};

double r3dTime(int i) {
    return 0.0331 * i + (i % 2 == 0 ? 0.0 : 0.0017); // irregular, as real captures are
}

CameraCalibration perFrame(int i) {
    return {width, height, 520.0 + i, 530.0 - i, 319.5 + 0.25 * i, 241.25 - 0.5 * i};
}

// The entries of a ".r3d" capture of the demo's first frames.
std::map<std::string, Bytes> r3dEntries(const R3dOptions& o) {
    std::map<std::string, Bytes> entries;
    for (int i = 0; i < frames; ++i) {
        const Image picture = DemoClip::picture(i);
        entries["rgbd/" + std::to_string(i) + ".jpg"] =
            platform::ImageFile::encodeJpeg(o.portraitColour ? clockwise(picture) : picture, 95);
        DepthPlane depth = sourceDepth(i);
        if (o.portraitDepth)
            depth = clockwise(depth);
        Bytes metres(depth.metres.size() * 4);
        for (std::size_t p = 0; p < depth.metres.size(); ++p)
            platform::storeLittle32(std::bit_cast<std::uint32_t>(depth.metres[p]),
                                    metres.data() + 4 * p);
        entries["rgbd/" + std::to_string(i) + ".depth"] = lzfse(metres);
        entries["rgbd/" + std::to_string(i) + ".conf"] = lzfse(depth.confidence);
    }
    // Intrinsics in pixels of the stored colour image.
    const auto stored = [&](const CameraCalibration& c) {
        return o.portraitColour ? CameraCalibration{height, width, c.fy, c.fx, height - c.cy, c.cx}
                                : c;
    };
    const CameraCalibration k = stored(landscape);
    platform::json::Writer json;
    json.beginObject();
    json.key("w").int64(k.width).key("h").int64(k.height);
    json.key("fps").int64(30);
    json.key("K").beginArray();
    for (const double v : {k.fx, 0.0, 0.0, 0.0, k.fy, 0.0, k.cx, k.cy, 1.0})
        json.float64(v);
    json.endArray();
    json.key("poses").beginArray();
    for (int i = 0; i < frames; ++i) {
        json.beginArray();
        for (const double v : {0.0, 0.0, 0.0, 1.0, 0.1 * i, 0.0, 0.0})
            json.float64(v);
        json.endArray();
    }
    json.endArray();
    if (!o.old) {
        const DepthPlane depth = o.portraitDepth ? clockwise(sourceDepth(0)) : sourceDepth(0);
        json.key("dw").int64(depth.width).key("dh").int64(depth.height);
        json.key("cameraType").int64(1);
        json.key("initPose").beginArray();
        for (const double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0})
            json.float64(v);
        json.endArray();
        json.key("frameTimestamps").beginArray();
        for (int i = 0; i < frames; ++i)
            json.float64(r3dTime(i));
        json.endArray();
    }
    if (o.perFrameIntrinsics) {
        json.key("perFrameIntrinsicCoeffs").beginArray();
        for (int i = 0; i < frames; ++i) {
            const CameraCalibration c = stored(perFrame(i));
            json.beginArray().float64(c.fx).float64(c.fy).float64(c.cx).float64(c.cy).endArray();
        }
        json.endArray();
    }
    json.endObject();
    const std::string metadata = json.take();
    entries["metadata"] = Bytes(metadata.begin(), metadata.end());
    entries["icon"] = platform::ImageFile::encodeJpeg(DemoClip::picture(0), 50);
    return entries;
}

void writeZip(const fs::path& file, const std::map<std::string, Bytes>& entries) {
    platform::ZipWriter zip(file);
    for (const auto& [name, bytes] : entries)
        zip.add(name, bytes);
    zip.commit();
}

// A capture folder of the demo's frames 0 … videoFrames − 1, listing `listed`
// of them in "odometry.csv".
struct FolderOptions {
    int videoFrames = 7;
    std::vector<int> listed{0, 1, 2, 4, 6}; // frame 3 and 5 are not in the odometry
    bool perFrameIntrinsics = false;
    bool confidence = true;
};

double folderTime(int row) {
    return 81234.5678 + 0.0166 * row + (row == 2 ? 0.004 : 0.0);
}

void writeCaptureFolder(const fs::path& folder, const FolderOptions& o) {
    fs::create_directories(folder);
    platform::video::MovieSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = 2'000'000;
    settings.maximumKeyFrameInterval = 60;
    {
        // The app's movies count frames at 60 per second.
        platform::video::MovieWriter movie(folder / "rgb.mp4", settings);
        for (int i = 0; i < o.videoFrames; ++i)
            movie.append(DemoClip::picture(i), i * 1000);
        movie.finish(o.videoFrames * 1000);
    }
    for (const int frame : o.listed) {
        const DepthPlane depth = sourceDepth(frame);
        platform::ImageFile::GreyPicture millimetres{
            static_cast<int>(depth.width), static_cast<int>(depth.height), 16, {}};
        for (const float m : depth.metres)
            millimetres.values.push_back(
                std::isnan(m) ? 0 : static_cast<std::uint16_t>(std::lround(m * 1000)));
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", frame);
        put(folder / "depth" / name, platform::ImageFile::encodeGreyPng(millimetres));
        if (o.confidence) {
            platform::ImageFile::GreyPicture levels{
                static_cast<int>(depth.width), static_cast<int>(depth.height), 8, {}};
            levels.values.assign(depth.confidence.begin(), depth.confidence.end());
            put(folder / "confidence" / name, platform::ImageFile::encodeGreyPng(levels));
        }
    }
    put(folder / "camera_matrix.csv", "520.0,0.0,319.5\n0.0,530.0,241.25\n0.0,0.0,1.0\n");
    std::string odometry = "timestamp, frame, x, y, z, qx, qy, qz, qw";
    if (o.perFrameIntrinsics)
        odometry += ", fx, fy, cx, cy";
    odometry += "\n";
    for (std::size_t row = 0; row < o.listed.size(); ++row) {
        char line[256];
        std::snprintf(line, sizeof line, "%.4f, %06d, 0.5, 0.25, %.3f, 0.0, 0.0, 0.0, 1.0",
                      folderTime(static_cast<int>(row)), o.listed[row],
                      0.1 * static_cast<double>(row));
        odometry += line;
        if (o.perFrameIntrinsics) {
            const CameraCalibration c = perFrame(static_cast<int>(row));
            std::snprintf(line, sizeof line, ", %.17g, %.17g, %.17g, %.17g", c.fx, c.fy, c.cx,
                          c.cy);
            odometry += line;
        }
        odometry += "\n";
    }
    put(folder / "odometry.csv", odometry);
    put(folder / "imu.csv", "timestamp, a_x, a_y, a_z, alpha_x, alpha_y, alpha_z\n");
}

class CaptureImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "capture-import-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        storage.emplace(work / "documents");
    }
    void TearDown() override { fs::remove_all(work); }

    // Every recording in "Recordings", working folders included.
    std::vector<std::string> library() const {
        std::vector<std::string> names;
        if (fs::exists(storage->root()))
            for (const auto& entry : fs::directory_iterator(storage->root()))
                if (entry.is_directory())
                    names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Checks what every import of the demo's frames keeps: the depth of
    // each frame, its time and its picture at that time.
    void expectFrames(const Clip& clip, const std::vector<int>& demoFrames,
                      const std::vector<std::int64_t>& ticks) {
        ASSERT_EQ(clip.manifest.frames.size(), demoFrames.size());
        DepthReader depth(clip.folder);
        platform::video::FrameReader movie(clip.folder / "video.mov", width);
        EXPECT_EQ(movie.frameTimes(), ticks);
        for (std::size_t i = 0; i < demoFrames.size(); ++i) {
            const FrameRecord& frame = clip.manifest.frames[i];
            EXPECT_EQ(frame.ticks, ticks[i]);
            expectSameDepth(depth.plane(frame), expectedDepth(demoFrames[i]), demoFrames[i]);
            EXPECT_LT(
                difference(movie.copyFrame(frame.ticks).image, DemoClip::picture(demoFrames[i])),
                6.0)
                << "frame " << i;
        }
    }

    std::function<DepthPlane(int)> expectedDepth = sourceDepth;
    fs::path work;
    std::optional<ClipStorage> storage;
};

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
    for (const Case& c : {Case{"portrait colour, landscape depth", {true, false, false, false}},
                          Case{"landscape colour, portrait depth", {false, true, false, false}},
                          Case{"per-frame intrinsics", {true, false, false, true}}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = work / (std::string(c.what) + ".r3d");
        writeZip(file, r3dEntries(c.options));
        const Clip clip = CaptureImport::importPath(file, *storage);
        EXPECT_EQ(clip.manifest.name, c.what);
        EXPECT_EQ(clip.manifest.nominalFPS, 30);
        std::vector<std::int64_t> ticks;
        for (int i = 0; i < frames; ++i)
            ticks.push_back(std::llround(r3dTime(i) * movieTimescale));
        expectFrames(clip, {0, 1, 2, 3, 4}, ticks);
        for (int i = 0; i < frames; ++i) {
            const FrameRecord& frame = clip.manifest.frames[static_cast<std::size_t>(i)];
            EXPECT_DOUBLE_EQ(frame.arTimestamp, r3dTime(i));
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
        for (float& m : plane.metres)
            m = std::isnan(m) ? 0.0f : static_cast<float>(std::lround(m * 1000)) / 1000.0f;
        return plane;
    };
    for (const bool perFrameIntrinsics : {false, true}) {
        SCOPED_TRACE(perFrameIntrinsics ? "per-frame intrinsics" : "camera matrix");
        const fs::path folder = work / (perFrameIntrinsics ? "newer" : "older");
        FolderOptions options;
        options.perFrameIntrinsics = perFrameIntrinsics;
        writeCaptureFolder(folder, options);
        const Clip clip = CaptureImport::importPath(folder, *storage);
        std::vector<std::int64_t> ticks;
        for (int row = 0; row < 5; ++row)
            ticks.push_back(std::llround((folderTime(row) - folderTime(0)) * movieTimescale));
        expectFrames(clip, options.listed, ticks);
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
    EXPECT_EQ(plane.confidence, std::vector<std::uint8_t>(plane.metres.size(), 255));

    // The capture's identity rotation looks along +z with y down: ours is
    // that turned half around x.
    FolderCapture capture(work / "capture");
    const CapturePose pose = FolderCapture::ourAxes(capture.rows()[1]);
    EXPECT_EQ(pose.rotation, (std::array<double, 4>{1, 0, 0, 0}));
    EXPECT_EQ(pose.translation, (std::array<double, 3>{0.5, 0.25, 0.1}));
}

TEST_F(CaptureImportTest, TellsTheThreeKindsApartByContent) {
    writeZip(work / "no-extension", r3dEntries({}));
    writeCaptureFolder(work / "folder", {});
    DemoClip::create(work / "recording", false, *storage);
    put(work / "notes.txt", "not a capture");
    EXPECT_EQ(CaptureImport::kindOf(work / "no-extension"), CaptureImport::Kind::r3dFile);
    EXPECT_EQ(CaptureImport::kindOf(work / "folder"), CaptureImport::Kind::captureFolder);
    EXPECT_EQ(CaptureImport::kindOf(work / "recording"), CaptureImport::Kind::recordingFolder);
    const Clip recording = CaptureImport::importPath(work / "recording", *storage);
    EXPECT_TRUE(recording.manifest.isDemo);
    EXPECT_EQ(recording.manifest.frames.size(), static_cast<std::size_t>(DemoClip::frameCount));
    EXPECT_THROW(CaptureImport::kindOf(work / "notes.txt"), SorvaneError);
}

// Each fault is reported with the file it is in, and the library keeps what
// it had: no recording, no working folder. Several faults lie half-way
// through the frames, after frames have already been written.
TEST_F(CaptureImportTest, BadCapturesAreRefusedByFileAndFaultLeavingTheLibraryAsItWas) {
    using Entries = std::map<std::string, Bytes>;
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
             Bytes levels(static_cast<std::size_t>(DemoClip::depthWidth * DemoClip::depthHeight),
                          1);
             levels[100] = 7;
             e["rgbd/2.conf"] = lzfse(levels);
         },
         "entry “rgbd/2.conf”"},
        {"the picture is 640 × 480 pixels",
         [](Entries& e) {
             e["rgbd/4.jpg"] = platform::ImageFile::encodeJpeg(DemoClip::picture(4), 90);
         },
         "entry “rgbd/4.jpg”"},
        {"The JPEG picture", [](Entries& e) { e["rgbd/1.jpg"].resize(100); }, "entry “rgbd/1.jpg”"},
    };
    for (const R3dCase& c : r3dCases) {
        SCOPED_TRACE(c.fault);
        Entries entries = r3dEntries({});
        c.damage(entries);
        const fs::path file = work / "bad.r3d";
        writeZip(file, entries);
        try {
            CaptureImport::importPath(file, *storage);
            ADD_FAILURE() << "imported";
        } catch (const SorvaneError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string() + "” " + c.file), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
        EXPECT_EQ(library(), std::vector<std::string>{});
    }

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
        {"No such file", [](const fs::path& f) { fs::remove(f / "depth" / "000004.png"); },
         "depth/000004.png"},
        {"not a 16-bit depth picture",
         [](const fs::path& f) {
             put(f / "depth" / "000002.png", platform::ImageFile::encodeGreyPng(
                                                 {80, 60, 8, std::vector<std::uint16_t>(4800, 9)}));
         },
         "depth/000002.png"},
        {"confidence level 5",
         [](const fs::path& f) {
             put(f / "confidence" / "000004.png",
                 platform::ImageFile::encodeGreyPng(
                     {80, 60, 8, std::vector<std::uint16_t>(4800, 5)}));
         },
         "confidence/000004.png"},
        {"the video ends after 7 frames",
         [](const fs::path& f) {
             std::ofstream(f / "odometry.csv", std::ios::app)
                 << "99999.0, 000009, 0, 0, 0, 0, 0, 0, 1\n";
         },
         "rgb.mp4"},
    };
    const fs::path folder = work / "bad-folder";
    for (const FolderCase& c : folderCases) {
        SCOPED_TRACE(c.fault);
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
    Bytes cut = [&] {
        writeZip(work / "whole.r3d", r3dEntries({}));
        Bytes bytes = platform::files::readAll(work / "whole.r3d");
        bytes.resize(bytes.size() / 2);
        return bytes;
    }();
    put(work / "cut.r3d", cut);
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
