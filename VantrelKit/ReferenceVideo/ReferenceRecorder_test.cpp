#include "platform/video_file/FrameReader.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ReferenceVideo/ReferenceRecorder.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace platform::depth;

// A camera whose current frame is whatever the test last showed it.
class TestCamera final : public DepthSession {
public:
    void show(double timestamp, TrackingState tracking = TrackingState::normal()) {
        auto f = std::make_shared<DepthFrame>();
        f->timestamp = timestamp;
        auto image = std::make_shared<platform::Image>(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* px = image->pixel(x, y);
                px[0] = static_cast<std::uint8_t>(4 * x);
                px[1] = static_cast<std::uint8_t>(5 * y);
                px[2] = static_cast<std::uint8_t>(timestamp * 10);
            }
        f->capturedImage = image;
        f->imageWidth = 64;
        f->imageHeight = 48;
        f->intrinsics = {60.5f, 61.25f, 31.5f, 23.75f};
        f->tracking = tracking;
        // Camera at (1, 2, 3), turned a quarter turn about y.
        f->cameraTransform = Mat4{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1}};
        f->viewMatrix = rigidInverse(f->cameraTransform);
        const std::lock_guard lock(mutex_);
        current_ = f;
    }

    DeviceSupport support() const override { return {true, true, true}; }
    CameraAuthorization authorization() const override { return CameraAuthorization::authorized; }
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    std::vector<VideoFormat> supportedVideoFormats() const override { return {{64, 48, 30}}; }
    VideoFormat highResolutionFormat() const override { return {64, 48, 30}; }
    void setCallbacks(DepthSessionCallbacks, Executor) override {}
    void run(const DepthConfiguration&) override {}
    void pause() override {}
    void removeAnchor(const platform::Uuid&) override {}
    FramePointer currentFrame() const override {
        const std::lock_guard lock(mutex_);
        return current_;
    }
    void captureHighResolutionFrame(std::function<void(FramePointer, std::string)>) override {}
    void
    getPositioningMap(std::function<void(std::optional<platform::Bytes>, std::string)>) override {}
    MappingStatus mappingStatus() const override { return MappingStatus::mapped; }

private:
    mutable std::mutex mutex_;
    FramePointer current_;
};

class ReferenceRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "reference-recorder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        movie = folder / "reference.mov";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::int64_t> movieTimes() const {
        platform::video::FrameReader reader(movie, 64);
        return reader.frameTimes();
    }
    std::int64_t movieEnd() const {
        return platform::video::FrameReader(movie, 64).durationTicks();
    }

    TestCamera camera;
    fs::path folder;
    fs::path movie;
    std::uint64_t free = 10'000'000'000;
    ReferenceRecorder::FreeSpace freeSpace = [this](const fs::path&) {
        return free;
    };
};

// A frame seen twice is written once; a frame whose rounded time equals the
// last record's is skipped; the movie's frames sit exactly at the records'
// ticks and it ends one sampling period after the last.
TEST_F(ReferenceRecorderTest, WritesEachNewFrameOnceAtItsExactTime) {
    ReferenceRecorder recorder(camera, movie, freeSpace);
    recorder.step(); // no frame yet
    camera.show(10.0);
    recorder.step();
    recorder.step(); // the same frame again
    camera.show(10.05, TrackingState::limited("excessiveMotion"));
    recorder.step();
    camera.show(10.1);
    recorder.step();
    camera.show(10.100001); // 6000.06 ticks: rounds onto the previous record
    recorder.step();
    camera.show(10.1250083); // 7500.498 ticks
    recorder.step();
    const ReferenceRecorder::Result result = recorder.finish();

    EXPECT_FALSE(result.notice);
    ASSERT_EQ(result.frames.size(), 4u);
    std::vector<std::int64_t> ticks;
    for (const VideoFrame& f : result.frames)
        ticks.push_back(f.ticks);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{0, 3000, 6000, 7500}));
    EXPECT_EQ(movieTimes(), ticks);
    EXPECT_EQ(movieEnd(), 7500 + 4000);

    const VideoFrame& second = result.frames[1];
    EXPECT_EQ(second.tracking, "limited");
    EXPECT_EQ(result.frames[0].tracking, "normal");
    EXPECT_EQ(second.width, 64);
    EXPECT_EQ(second.height, 48);
    EXPECT_FLOAT_EQ(second.fx, 60.5f);
    EXPECT_FLOAT_EQ(second.fy, 61.25f);
    EXPECT_FLOAT_EQ(second.cx, 31.5f);
    EXPECT_FLOAT_EQ(second.cy, 23.75f);
    // The record's pose is the camera-to-world transform (the view matrix's
    // inverse): its translation is where the camera stood.
    ASSERT_EQ(second.camera.values.size(), 16u);
    EXPECT_NEAR(second.camera.values[12], 1.0f, 1e-6f);
    EXPECT_NEAR(second.camera.values[13], 2.0f, 1e-6f);
    EXPECT_NEAR(second.camera.values[14], 3.0f, 1e-6f);
    EXPECT_NEAR(second.camera.values[2], -1.0f, 1e-6f);
}

// Recordings stopped early keep what was written before and say why; a
// recording that never wrote a frame has nothing to give.
TEST_F(ReferenceRecorderTest, EarlyStopsKeepTheFramesBefore) {
    {
        // 30 minutes: the frame just before the limit stays, the one at it
        // stops the recording.
        ReferenceRecorder recorder(camera, movie, freeSpace);
        for (const double t : {0.5, 0.5 + 1799.9, 0.5 + 1800.0, 0.5 + 1800.1}) {
            camera.show(t);
            recorder.step();
        }
        const ReferenceRecorder::Result result = recorder.finish();
        ASSERT_EQ(result.frames.size(), 2u);
        EXPECT_EQ(result.frames.back().ticks, 107'994'000);
        EXPECT_EQ(result.notice, "Reference video reached its 30-minute limit. The house scan "
                                 "can still be saved.");
        EXPECT_EQ(movieEnd(), 107'998'000);
    }
    {
        // The disk fills up at frame time 101: sampling stops at the next
        // space check, at most 2 s of frame time later.
        ReferenceRecorder recorder(camera, movie, freeSpace);
        double last = 0;
        for (int n = 0; n < 15 * 6; ++n) {
            const double t = 100.0 + n / 15.0;
            if (t >= 101.0)
                free = 150'000'000;
            camera.show(t);
            recorder.step();
        }
        const ReferenceRecorder::Result result = recorder.finish();
        last = 100.0 + static_cast<double>(result.frames.back().ticks) / 60000.0;
        EXPECT_GE(last, 101.0);
        EXPECT_LE(last, 103.0);
        EXPECT_EQ(result.notice, "Reference video stopped because storage was nearly full. The "
                                 "house scan can still be saved.");
        EXPECT_EQ(movieTimes().size(), result.frames.size());
    }
    {
        // Finishing before any frame: an error, and no movie.
        fs::remove(movie);
        ReferenceRecorder recorder(camera, movie, [](const fs::path&) -> std::uint64_t {
            throw std::runtime_error("The volume cannot be read.");
        });
        recorder.start();
        try {
            (void)recorder.finish();
            ADD_FAILURE() << "finish without frames succeeded";
        } catch (const HouseError& error) {
            // Either no tick saw a frame, or the space check failed first.
            const std::string message = error.what();
            EXPECT_TRUE(message == "No reference video frames were captured." ||
                        message == "The volume cannot be read.")
                << message;
        }
        EXPECT_FALSE(fs::exists(movie));
    }
    {
        // A free-space reading that fails stops the recording with its reason.
        ReferenceRecorder recorder(camera, movie, [](const fs::path&) -> std::uint64_t {
            throw std::runtime_error("The volume cannot be read.");
        });
        camera.show(5.0);
        recorder.step();
        EXPECT_THROW(
            {
                try {
                    (void)recorder.finish();
                } catch (const HouseError& error) {
                    EXPECT_STREQ(error.what(), "The volume cannot be read.");
                    throw;
                }
            },
            HouseError);
    }
}

// Started, the recorder samples the camera by itself on its 15 Hz timer;
// discarding leaves no movie.
TEST_F(ReferenceRecorderTest, TimerSamplesUntilFinishedAndDiscardLeavesNothing) {
    std::atomic<bool> running = true;
    std::thread camera30([&] {
        for (int n = 0; running.load(); ++n) {
            camera.show(1.0 + n / 30.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });
    {
        ReferenceRecorder recorder(camera, movie, freeSpace);
        recorder.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const ReferenceRecorder::Result result = recorder.finish();
        EXPECT_GE(result.frames.size(), 3u);
        EXPECT_EQ(movieTimes().size(), result.frames.size());
    }
    fs::remove(movie);
    {
        ReferenceRecorder recorder(camera, movie, freeSpace);
        recorder.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        recorder.discard();
        EXPECT_THROW((void)recorder.finish(), HouseError);
    }
    running = false;
    camera30.join();
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
} // namespace vantrel
