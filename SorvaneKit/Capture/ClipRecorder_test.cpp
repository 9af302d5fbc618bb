/*
 * Exercises the recorder with real files in a temporary folder, from the first frame to the saved
 * clip or the failure's text. The fixture owns the documents folder and the storage over it, and
 * wraps two calls: append() waits until the encoder is ready, and finish() blocks until the worker
 * has delivered the outcome. The test about dropped frames calls the recorder's own append()
 * instead, so that nothing waits. The last test records a simulated camera and measures the saved
 * depth; the others use made-up frames.
 */
#include "platform/depth_session/simulated/SceneRaycast.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/files/Files.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/Capture/ClipRecorder.h"
#include "SorvaneKit/Capture/TestFrames.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/RecordingJson.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/DepthSampling.h"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using platform::depth::TrackingState;
using testing::frame;
using testing::FrameOptions;

// Ticks must therefore be relative to the first frame. Being more than a second past the
// recorder's initial mark of 0, it also makes the first append() ask for the free space.
constexpr double start = 100.0; // the camera's clock does not start at 0

class ClipRecorderTest : public ::testing::Test {
protected:
    static fs::path makeDocuments() {
        std::string pattern = (fs::temp_directory_path() / "clip-recorder-XXXXXX").string();
        // mkdtemp replaces the X characters in the string's own buffer, so the pattern must be
        // writable and holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        return pattern;
    }
    void TearDown() override { fs::remove_all(documents_); }

    RecorderSettings settings(FreeSpaceProvider freeSpace = {}) const {
        // A fixed 1,000,000,000 bytes keeps the state of the machine's disk out of the tests that
        // do not set their own answer.
        if (!freeSpace)
            freeSpace = [](const fs::path&) {
                return std::optional<std::uint64_t>(1'000'000'000);
            };
        return {"Test camera", std::move(freeSpace)};
    }

    static ClipRecorder::Outcome finish(ClipRecorder& recorder) {
        std::promise<ClipRecorder::Outcome> done;
        auto outcome = done.get_future();
        const auto caller = std::this_thread::get_id();
        recorder.finish([&, caller](ClipRecorder::Outcome o) {
            EXPECT_NE(std::this_thread::get_id(), caller); // never on the capture queue
            done.set_value(std::move(o));
        });
        return outcome.get();
    }

    // Every frame reaches the encoder, as a driver that steps time makes sure.
    static void append(ClipRecorder& recorder, const platform::depth::FramePointer& f) {
        // Readiness is also reported once the writer has stopped, so a failed encoder ends the
        // loop and makes append() throw instead of hanging the test.
        while (!recorder.isReadyForMoreData())
            std::this_thread::yield();
        recorder.append(*f);
    }

    std::set<std::string> recordings() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(storage_.root()))
            names.insert(entry.path().filename().string());
        names.erase("CACHEDIR.TAG");
        return names;
    }

    // Declared before storage_, which is built from it; members are initialised in this order.
    fs::path documents_ = makeDocuments();
    ClipStorage storage_{documents_};
};

TEST_F(ClipRecorderTest, SavesEveryAcceptedFrameAsTheImportExpects) {
    struct Step {
        double time;
        int seed;
        FrameOptions options;
        bool recorded;
    };
    // At 2000 ticks per 1/30 s the third step lies 0.3 ticks after the second, so 2000.3 rounds
    // back to 2000. The later steps cover missing depth, limited tracking, and missing confidence
    // together with lost tracking.
    const std::vector<Step> steps{
        {start, 0, {}, true},
        {start + 1.0 / 30, 1, {}, true}, // 2000 ticks
        // Rounds to the same tick as the previous frame: skipped, not dropped.
        {start + 1.0 / 30 + 1.0 / 200'000, 9, {}, false},
        {start + 2.0 / 30, 2, {.depth = false}, true},
        {start + 3.0 / 30, 3, {.tracking = TrackingState::limited("excessiveMotion")}, true},
        {start + 4.0 / 30,
         4,
         {.confidence = false, .tracking = TrackingState::notAvailable()},
         true},
    };
    const std::vector<std::int64_t> ticks{0, 2000, 4000, 6000, 8000};
    const std::vector<std::string> tracking{"normal", "normal", "normal", "limited_excessiveMotion",
                                            "unavailable"};

    // This frame only gives the video's size. It is not recorded, so the loop sends the frame at
    // `start` itself.
    ClipRecorder recorder(*frame(start), 30, storage_, settings());
    const fs::path working = recorder.folder();
    EXPECT_EQ(working.parent_path(), storage_.root());
    EXPECT_EQ(working.filename(), recorder.manifest().id.text() + ".partial");
    for (const Step& step : steps)
        append(recorder, frame(step.time, step.seed, step.options));

    const ClipRecorder::Outcome outcome = finish(recorder);
    ASSERT_TRUE(std::holds_alternative<Clip>(outcome)) << std::get<std::string>(outcome);
    const Clip& clip = std::get<Clip>(outcome);
    const ClipManifest& m = clip.manifest;
    EXPECT_EQ(clip.folder, storage_.root() / m.id.text());
    EXPECT_FALSE(fs::exists(working));
    EXPECT_EQ(m.formatVersion, 1);
    EXPECT_TRUE(m.name.starts_with("Recording · ")) << m.name;
    EXPECT_EQ(m.device, "Test camera");
    EXPECT_EQ(m.nominalFPS, 30);
    EXPECT_EQ(m.droppedVideoFrames, 0);
    EXPECT_FALSE(m.isDemo);
    ASSERT_EQ(m.frames.size(), ticks.size());

    DepthReader depths(clip.folder);
    // Sum of the depth lengths so far. Each record has to begin there, the frame without depth
    // included, and the final sum has to equal the size of depth.bin, so neither gaps nor trailing
    // bytes go unnoticed.
    std::uint64_t end = 0;
    int recorded = 0;
    for (const Step& step : steps) {
        if (!step.recorded)
            continue;
        const FrameRecord& f = m.frames[static_cast<std::size_t>(recorded)];
        SCOPED_TRACE("frame " + std::to_string(recorded));
        EXPECT_EQ(f.id, recorded);
        EXPECT_EQ(f.ticks, ticks[static_cast<std::size_t>(recorded)]);
        EXPECT_EQ(f.arTimestamp, step.time);
        EXPECT_EQ(f.calibration, (CameraCalibration{64, 48, 60.5, 61.25, 31.5, 23.75}));
        EXPECT_EQ(f.cameraTracking, tracking[static_cast<std::size_t>(recorded)]);
        EXPECT_EQ(f.depthOffset, end);
        if (step.options.depth) {
            EXPECT_EQ(f.depthWidth, 16);
            EXPECT_EQ(f.depthHeight, 12);
            EXPECT_TRUE(f.depthCodec == "lzfse" || f.depthCodec == "raw") << f.depthCodec;
            DepthPlane expected = testing::plane(step.seed);
            // A frame saved without a confidence map is expected to read back with 255 in every
            // pixel.
            if (!step.options.confidence)
                expected.confidence.assign(expected.confidence.size(), 255);
            EXPECT_EQ(depths.plane(f), expected); // the padding never gets in
        } else {
            EXPECT_EQ(f.depthCodec, "missing");
            EXPECT_EQ(f.depthWidth, 0);
            EXPECT_EQ(f.depthHeight, 0);
            EXPECT_EQ(f.depthLength, 0);
        }
        end += static_cast<std::uint64_t>(f.depthLength);
        ++recorded;
    }
    EXPECT_EQ(platform::files::fileSize(clip.folder / "depth.bin"), end);

    // The last frame lasts one nominal frame period.
    platform::video::FrameReader movie(clip.movieURL(), 64);
    // The movie's times equal the manifest's ticks one for one, so a record's index also finds its
    // video frame.
    EXPECT_EQ(movie.frameTimes(), ticks);
    // 8000 for the start of the last frame plus its period of 2000.
    EXPECT_EQ(movie.durationTicks(), 10'000);

    // What was saved is what the library reads, passes the import's
    // checks and imports into another library.
    EXPECT_EQ(storage_.clip(m.id), clip);
    EXPECT_EQ(storage_.checkRecording(clip.folder), m);
    const ClipStorage other(documents_ / "other");
    const Clip imported = other.importRecording(clip.folder);
    EXPECT_EQ(imported.manifest.frames, m.frames);
    EXPECT_EQ(other.clips().size(), 1u);
}

TEST_F(ClipRecorderTest, StopsBelowTheFreeSpaceLimitAndKeepsWhatItHas) {
    struct Case {
        std::optional<std::uint64_t> free;
        bool stops;
    };
    // The limit itself, one byte below it, and a file system that gives no answer: only the second
    // stops the recording.
    for (const Case& c :
         {Case{150'000'000, false}, Case{149'999'999, true}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.free ? std::to_string(*c.free) : "no answer");
        std::size_t asked = 0;
        const FreeSpaceProvider freeSpace = [&](const fs::path& folder) {
            EXPECT_TRUE(fs::is_directory(folder));
            // Plenty at the first look, `free` from the second on.
            return ++asked == 1 ? std::optional<std::uint64_t>(1'000'000'000) : c.free;
        };
        ClipRecorder recorder(*frame(start), 30, storage_, settings(freeSpace));
        append(recorder, frame(start, 0));       // looks
        append(recorder, frame(start + 0.5, 1)); // within a second: does not look
        EXPECT_EQ(asked, 1u);
        if (c.stops) {
            try {
                append(recorder, frame(start + 1.5, 2));
                ADD_FAILURE() << "recording went on";
            } catch (const SorvaneError& e) {
                EXPECT_STREQ(e.what(),
                             "Storage is nearly full. Recording stopped and is being saved.");
            }
        } else {
            append(recorder, frame(start + 1.5, 2));
        }
        // Shows that the third frame did ask again, so going on in the other cases is a decision
        // and not a check that was left out.
        EXPECT_EQ(asked, 2u);
        const ClipRecorder::Outcome outcome = finish(recorder);
        ASSERT_TRUE(std::holds_alternative<Clip>(outcome));
        // The refused frame is not in the manifest, which leaves the frames at 0 and 0.5 s;
        // otherwise the one at 1.5 s is there too.
        EXPECT_EQ(std::get<Clip>(outcome).manifest.frames.size(), c.stops ? 2u : 3u);
    }
}

TEST_F(ClipRecorderTest, WithoutAFrameNothingIsLeft) {
    {
        ClipRecorder recorder(*frame(start), 30, storage_, settings());
        const ClipRecorder::Outcome outcome = finish(recorder);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome),
                  "No frames were captured. Try again once LiDAR is ready.");
        // Checked twice: here the finishing itself must have removed the folder, and after the
        // block the destructor must not have brought one back.
        EXPECT_TRUE(recordings().empty());
    }
    EXPECT_TRUE(recordings().empty());
}

TEST_F(ClipRecorderTest, AnUnusableFirstImageIsRefusedAndLeavesAnUnlistedFolder) {
    // An odd width and a height of zero fail different parts of the same size check.
    for (const FrameOptions& options : {FrameOptions{.width = 63}, FrameOptions{.height = 0}}) {
        try {
            ClipRecorder recorder(*frame(start, 0, options), 30, storage_, settings());
            ADD_FAILURE() << "created";
        } catch (const SorvaneError& e) {
            EXPECT_STREQ(e.what(), "Cannot configure the video encoder.");
        }
    }
    const std::set<std::string> left = recordings();
    EXPECT_EQ(left.size(), 2u);
    for (const std::string& name : left)
        EXPECT_TRUE(name.ends_with(".partial")) << name;
    EXPECT_TRUE(storage_.clips().empty());
    // The next library start clears them away.
    const ClipStorage restarted(documents_);
    // storage_ was built before these folders existed, so it takes a second ClipStorage over the
    // same documents to sweep them.
    EXPECT_TRUE(recordings().empty());
}

TEST_F(ClipRecorderTest, AFrameTheEncoderCannotTakeIsCountedAsDropped) {
    ClipRecorder recorder(*frame(start), 30, storage_, settings());
    // The frames lie 2000 ticks apart, so none is skipped for its time and each of the 40 must be
    // either recorded or counted as dropped. How they divide depends on the encoder's speed, so
    // only the sum is checked.
    constexpr int sent = 40;
    // Without waiting for the encoder, as the camera delivers in real time.
    for (int i = 0; i < sent; ++i)
        recorder.append(*frame(start + i / 30.0, i));
    const ClipManifest& m = recorder.manifest();
    EXPECT_EQ(static_cast<std::int64_t>(m.frames.size()) + m.droppedVideoFrames, sent);
    const ClipRecorder::Outcome outcome = finish(recorder);
    ASSERT_TRUE(std::holds_alternative<Clip>(outcome));
    const Clip& clip = std::get<Clip>(outcome);
    EXPECT_EQ(RecordingJson::decodeManifest(platform::files::readAll(clip.folder / "manifest.json"))
                  .droppedVideoFrames,
              clip.manifest.droppedVideoFrames);
    // Ids are given by position among the recorded frames, so they run on without holes even where
    // dropped frames leave gaps in the times.
    EXPECT_NO_THROW(storage_.checkRecording(clip.folder));
}

// The whole road from the simulated camera to a reading: the built-in motion
// scene recorded, its depth read back from the saved folder and measured
// where the moving objects are; the readings match the distances the scene
// implies, as a ray cast through the same scene finds them.
TEST_F(ClipRecorderTest, ATapOnAMovingObjectReadsTheDistanceTheSceneImplies) {
    namespace sim = platform::depth::sim;
    using platform::depth::Vec3;
    sim::Scene scene = sim::Scene::builtIn("motion");
    scene.videoFormats = {{320, 240, 30}};
    sim::SimulatedDepthSession camera(scene, {.steppedTime = true});
    camera.setCallbacks({}, [](std::function<void()> task) { task(); });
    platform::depth::DepthConfiguration configuration;
    configuration.sceneDepth = true;
    camera.run(configuration);

    std::vector<platform::depth::FramePointer> frames;
    // The scene moves, so each frame's own time is kept to rebuild the scene as that frame saw it.
    std::vector<double> sceneTimes;
    for (int i = 0; i < 75; ++i) {
        frames.push_back(camera.step());
        sceneTimes.push_back(camera.sceneTime());
    }
    ClipRecorder recorder(*frames.front(), 30, storage_, settings());
    for (const auto& f : frames)
        append(recorder, f);
    const ClipRecorder::Outcome outcome = finish(recorder);
    ASSERT_TRUE(std::holds_alternative<Clip>(outcome)) << std::get<std::string>(outcome);
    const Clip& clip = std::get<Clip>(outcome);
    // With no frame dropped or skipped, an index means the same frame in `frames`, `sceneTimes`
    // and the manifest.
    ASSERT_EQ(clip.manifest.frames.size(), frames.size());
    DepthReader reader(clip.folder);

    const auto shapeIndex = [&](const std::string& name) {
        for (std::size_t i = 0; i < scene.shapes.size(); ++i)
            if (scene.shapes[i].name == name)
                return static_cast<int>(i);
        throw std::runtime_error("no shape " + name);
    };
    struct Case {
        const char* shape;
        std::size_t frame;
    };
    const Case cases[] = {{"Sideways tile", 10}, {"Sideways tile", 70}, {"Approaching column", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " in frame " + std::to_string(c.frame));
        const platform::depth::DepthFrame& f = *frames[c.frame];
        const sim::SceneSnapshot snap = sim::snapshot(scene, sceneTimes[c.frame]);
        // The centre of the object's side that faces the camera.
        const sim::SnapshotMesh& mesh = snap.meshes[static_cast<std::size_t>(shapeIndex(c.shape))];
        Vec3 centre;
        for (const Vec3& p : mesh.positions)
            centre = centre + p;
        centre = centre * (1.0f / static_cast<float>(mesh.positions.size()));
        const Vec3 eye = f.cameraTransform.position();
        const auto hit = sim::raycast(snap, eye, platform::depth::normalized(centre - eye));
        ASSERT_TRUE(hit);
        // The ray must meet the object aimed at; another shape in front would make the expected
        // distance that of the wrong object.
        ASSERT_EQ(hit->shape, shapeIndex(c.shape));
        // Where that point lies in the image.
        const Vec3 local = f.viewMatrix.transformPoint(hit->point);
        // In view space the camera looks along negative z, so -z is the depth, and y points up
        // while image rows count down. With fx = fy = 200, cx = 160, cy = 120 and the point (0.5,
        // 0.25, -2), u is 200 * 0.5 / 2 + 160 = 210 and v is 120 - 200 * 0.25 / 2 = 95.
        const double u = f.intrinsics.fx * local.x / -local.z + f.intrinsics.cx;
        const double v = f.intrinsics.cy - f.intrinsics.fy * local.y / -local.z;
        const FrameRecord& record = clip.manifest.frames[c.frame];
        // Taps are fractions of the image, so pixel 210 of 320 becomes 0.65625.
        const NormalizedPoint tap{u / static_cast<double>(record.calibration.width),
                                  v / static_cast<double>(record.calibration.height)};
        const Measurement m = measure(reader.plane(record), tap, record.calibration, {});
        ASSERT_EQ(m.status, MeasurementStatus::ok);
        ASSERT_TRUE(m.range);
        // The range is compared with the length of the ray from the eye, not with the depth along
        // the camera's axis.
        EXPECT_NEAR(*m.range, hit->distance, 0.01);
        EXPECT_EQ(m.confidence, 2);
    }
}

} // namespace
} // namespace sorvane
