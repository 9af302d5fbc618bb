// Recording the built-in "motion" scene with the simulated depth camera, as
// the capture screen does: the camera renders in real time at the scene's
// recording format (1280 × 960 at 30 fps) and CaptureSession records every
// frame it can through ClipRecorder into a scratch documents folder.
//
// Reports:
// - RealTimeRecording/0: 30 s of real time at the format the capture
//   session chooses; /640 the same at the scene's 640 × 480 format, for
//   comparison. rendered_fps: frames the camera
//   delivered per second (30 when rendering keeps up); recorded and
//   dropped: frames the recorder kept and skipped because the video
//   encoder was busy (dropped_pct, goal ≤ 1 %); busy_pct: process CPU time
//   over wall time of one core (200 % is both cores full).
// - StageShares: the pipeline's stages timed one after another on the same
//   60 frames: colour rendering (two bands, as the session draws),
//   depth rendering (256 × 192), H.264 encoding (through MovieWriter, per
//   frame of throughput) and depth compression (copy + LZFSE); *_ms wall
//   and *_cpu_ms process CPU time per frame, share_* of the CPU time of the
//   four.
// - DepthFrame256x192: one depth image as the sensor model renders it.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF
//   cmake --build build/bench --target MotionRecording_bench
//   build/bench/bench/MotionRecording_bench
#include "platform/depth_session/simulated/SceneRenderer.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/depth_session/VideoFormat.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/video_file/MovieWriter.h"
#include "SorvaneKit/Capture/CaptureSession.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::depth;
using Clock = std::chrono::steady_clock;

constexpr double recordSeconds = 30;
constexpr int stageFrames = 60;

fs::path scratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "motion-recording-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return t.tv_sec + t.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The camera as CaptureSession sees it, counting the frames it delivers.
class CountingCamera final : public DepthSession {
public:
    explicit CountingCamera(std::unique_ptr<DepthSession> inner) : inner_(std::move(inner)) {}
    std::atomic<long> delivered{0};

    DeviceSupport support() const override { return inner_->support(); }
    CameraAuthorization authorization() const override { return inner_->authorization(); }
    void requestAccess(std::function<void(bool)> answer) override {
        inner_->requestAccess(std::move(answer));
    }
    std::vector<VideoFormat> supportedVideoFormats() const override {
        return inner_->supportedVideoFormats();
    }
    VideoFormat highResolutionFormat() const override { return inner_->highResolutionFormat(); }
    void setCallbacks(DepthSessionCallbacks callbacks, Executor executor) override {
        auto frameUpdated = std::move(callbacks.frameUpdated);
        callbacks.frameUpdated = [this, frameUpdated](const FramePointer& frame) {
            ++delivered;
            frameUpdated(frame);
        };
        inner_->setCallbacks(std::move(callbacks), std::move(executor));
    }
    void run(const DepthConfiguration& configuration) override { inner_->run(configuration); }
    void pause() override { inner_->pause(); }
    void removeAnchor(const platform::Uuid& id) override { inner_->removeAnchor(id); }
    FramePointer currentFrame() const override { return inner_->currentFrame(); }
    void
    captureHighResolutionFrame(std::function<void(FramePointer, std::string)> answer) override {
        inner_->captureHighResolutionFrame(std::move(answer));
    }
    void getPositioningMap(
        std::function<void(std::optional<platform::Bytes>, std::string)> answer) override {
        inner_->getPositioningMap(std::move(answer));
    }
    MappingStatus mappingStatus() const override { return inner_->mappingStatus(); }

private:
    std::unique_ptr<DepthSession> inner_;
};

// Argument: the width of the format to record at; 0 keeps the scene's
// formats, so that the capture session chooses as on a device.
void RealTimeRecording(benchmark::State& state) {
    const fs::path documents = scratchFolder();
    sim::Scene scene = sim::Scene::builtIn("motion");
    if (state.range(0) > 0)
        std::erase_if(scene.videoFormats,
                      [&](const VideoFormat& f) { return f.width != state.range(0); });
    for (auto _ : state) {
        auto counting = std::make_unique<CountingCamera>(
            std::make_unique<sim::SimulatedDepthSession>(scene, sim::SimulationOptions{}));
        CountingCamera* camera = counting.get();
        platform::SerialQueue interface("interface");
        std::mutex mutex;
        std::condition_variable changed;
        sorvane::CaptureState published;
        sorvane::CaptureSession::Environment environment{
            std::move(counting),
            interface.executor(),
            sorvane::ClipStorage(documents),
            sorvane::RecorderSettings{"Simulated depth camera", {}},
            {},
            {}};
        std::unique_ptr<sorvane::CaptureSession> session;
        interface.sync([&] {
            session = std::make_unique<sorvane::CaptureSession>(
                std::move(environment), [&](const sorvane::CaptureState& s) {
                    std::lock_guard lock(mutex);
                    published = s;
                    changed.notify_all();
                });
            session->startSession();
        });
        const auto waitFor = [&](auto done) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done(published); });
        };
        waitFor([](const sorvane::CaptureState& s) { return s.depthReady; });

        const long deliveredBefore = camera->delivered;
        const double cpuBefore = cpuSeconds();
        const Clock::time_point start = Clock::now();
        interface.sync([&] { session->beginRecording(); });
        std::this_thread::sleep_for(std::chrono::duration<double>(recordSeconds));
        interface.sync([&] { session->stopRecording(); });
        const double elapsed = since(start);
        const double cpu = cpuSeconds() - cpuBefore;
        const long delivered = camera->delivered - deliveredBefore;
        waitFor([](const sorvane::CaptureState& s) { return !s.recording && !s.saving; });
        sorvane::CaptureState done;
        interface.sync([&] {
            done = session->state();
            session.reset();
        });
        if (!done.savedClip) {
            state.SkipWithError(done.error.value_or("not saved").c_str());
            break;
        }
        const auto& manifest = done.savedClip->manifest;
        const double recorded = static_cast<double>(manifest.frames.size());
        const double dropped = static_cast<double>(manifest.droppedVideoFrames);
        state.counters["rendered_fps"] = static_cast<double>(delivered) / elapsed;
        state.counters["recorded"] = recorded;
        state.counters["dropped"] = dropped;
        state.counters["dropped_pct"] = 100 * dropped / std::max(1.0, recorded + dropped);
        state.counters["busy_pct"] = 100 * cpu / elapsed;
        state.counters["width"] = static_cast<double>(manifest.frames.front().calibration.width);
    }
    fs::remove_all(documents);
}
BENCHMARK(RealTimeRecording)
    ->Arg(0)
    ->Arg(640)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The poses, snapshots and camera of the recording's first `stageFrames`
// frames, as the session renders them.
struct StageInput {
    sim::Scene scene = sim::Scene::builtIn("motion");
    VideoFormat format;
    std::vector<FramePointer> frames; // pose and intrinsics only are used
};

StageInput stageInput() {
    StageInput input;
    sim::SimulationOptions options;
    options.steppedTime = true;
    sim::SimulatedDepthSession session(input.scene, options);
    input.format = recordingFormat(session.supportedVideoFormats()).value();
    DepthConfiguration configuration;
    configuration.sceneDepth = true;
    configuration.videoFormat = input.format;
    session.run(configuration);
    for (int i = 0; i < stageFrames; ++i) {
        FramePointer frame = session.step();
        // Only the pose and the camera are kept; the pictures are drawn again.
        auto light = std::make_shared<DepthFrame>();
        light->timestamp = frame->timestamp;
        light->cameraTransform = frame->cameraTransform;
        light->intrinsics = frame->intrinsics;
        input.frames.push_back(std::move(light));
    }
    return input;
}

// Wall and process CPU seconds of a stretch of work. On a machine shared
// with other jobs the wall time stretches; the CPU time is what the work
// costs, so the shares come from it.
struct Cost {
    double wall = 0, cpu = 0;
    template <typename F> void add(F work) {
        const Clock::time_point t = Clock::now();
        const double c = cpuSeconds();
        work();
        cpu += cpuSeconds() - c;
        wall += since(t);
    }
};

void StageShares(benchmark::State& state) {
    const StageInput input = stageInput();
    const sim::SceneRenderer renderer(2);
    const fs::path folder = scratchFolder();
    for (auto _ : state) {
        Cost colour, depth, compression, encoding;
        std::vector<platform::Image> images;
        const double start = input.frames.front()->timestamp;
        for (const FramePointer& f : input.frames) {
            const sim::SceneSnapshot snap = sim::snapshot(input.scene, f->timestamp - start);
            platform::Image image =
                platform::Image::forOverwrite(input.format.width, input.format.height);
            colour.add([&] {
                renderer.renderColor(input.scene, snap, f->cameraTransform, f->intrinsics, image);
            });
            const Intrinsics depthIntrinsics = f->intrinsics.scaled(
                input.format.width, input.format.height, sim::SimulatedDepthSession::depthWidth,
                sim::SimulatedDepthSession::depthHeight);
            sim::DepthImage d;
            depth.add([&] {
                d = renderer.renderDepth(input.scene, snap, f->cameraTransform, depthIntrinsics,
                                         sim::SimulatedDepthSession::depthWidth,
                                         sim::SimulatedDepthSession::depthHeight, 7);
            });
            compression.add([&] {
                const sorvane::CameraMapView metres{
                    d.width, d.height, static_cast<std::size_t>(d.width) * 4,
                    reinterpret_cast<const std::uint8_t*>(d.metres.data())};
                const sorvane::CameraMapView confidence{
                    d.width, d.height, static_cast<std::size_t>(d.width), d.confidence.data()};
                const auto plane = sorvane::DepthCodec::copy(metres, confidence);
                benchmark::DoNotOptimize(sorvane::DepthCodec::encode(*plane));
            });
            images.push_back(std::move(image));
        }

        platform::video::MovieSettings settings;
        settings.width = input.format.width;
        settings.height = input.format.height;
        settings.averageBitRate = 8'000'000;
        settings.maximumKeyFrameInterval = input.format.framesPerSecond;
        settings.expectedFrameRate = input.format.framesPerSecond;
        settings.liveSource = true; // as the recorder encodes
        encoding.add([&] {
            platform::video::MovieWriter writer(folder / "video.mov", settings);
            for (std::size_t i = 0; i < images.size(); ++i)
                writer.append(std::move(images[i]), static_cast<std::int64_t>(i) * 2000);
            writer.finish(static_cast<std::int64_t>(images.size()) * 2000);
        });

        const double n = static_cast<double>(input.frames.size());
        const double total = colour.cpu + depth.cpu + encoding.cpu + compression.cpu;
        const std::pair<const char*, const Cost*> stages[] = {{"colour", &colour},
                                                              {"depth", &depth},
                                                              {"h264", &encoding},
                                                              {"compress", &compression}};
        for (const auto& [name, cost] : stages) {
            state.counters[std::string(name) + "_ms"] = 1000 * cost->wall / n;
            state.counters[std::string(name) + "_cpu_ms"] = 1000 * cost->cpu / n;
            state.counters["share_" + std::string(name)] = cost->cpu / total;
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(StageShares)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void DepthFrame256x192(benchmark::State& state) {
    const StageInput input = stageInput();
    const sim::SceneRenderer renderer(1);
    const FramePointer& f = input.frames[input.frames.size() / 2];
    const sim::SceneSnapshot snap = sim::snapshot(input.scene, 1.0);
    const Intrinsics depthIntrinsics =
        f->intrinsics.scaled(input.format.width, input.format.height, 256, 192);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.renderDepth(input.scene, snap, f->cameraTransform,
                                                      depthIntrinsics, 256, 192, 7));
}
BENCHMARK(DepthFrame256x192)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
