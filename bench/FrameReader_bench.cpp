// Frame-exact reading of a camera-sized movie: 1920 × 1440, 30 frames per
// second (ticks i × 2000), a key frame every 30 frames, 150 frames, 8 Mbit/s.
// The movie is generated once per run in the temporary folder from a panned,
// textured picture so that the decoder has real work to do.
//
// Reports:
// - SequentialReads/<side>: frames per second reading every frame in order,
//   scaled to the longer side given (1920: no scaling, colour conversion
//   only). Compare with the decoder alone: run with ORVEX_KEEP_BENCH_MOVIE=1
//   to keep the movie, then `time ffmpeg -i <movie> -f null -` on the file
//   named in the output. The process CPU time column makes the comparison
//   fair on a busy machine.
// - RandomAccess/<side>: latency of one request at a pseudo-random frame,
//   and the frames decoded for it (at most one key-frame interval).
// - WorstCaseAccess: requests for the frame just before a key frame after a
//   jump, the longest decode a request can need.
#include "platform/video_file/FrameReader.h"
#include "platform/video_file/MovieWriter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Image;
using platform::video::FrameReader;
using platform::video::MovieSettings;
using platform::video::MovieWriter;

constexpr int frameCount = 150;
constexpr int keyInterval = 30;
constexpr int width = 1920;
constexpr int height = 1440;

std::int64_t ticksOf(int index) {
    return static_cast<std::int64_t>(index) * 2000;
}

// A wide texture of smooth noise, edges and fine detail; each frame is a
// window that moves across it, as if the camera panned.
Image makeScenery(int w, int h) {
    Image scenery(w, h);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = scenery.row(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const double u = x * 0.013;
            const double v = y * 0.017;
            const double smooth =
                0.5 + 0.25 * std::sin(u + 2 * std::sin(v)) + 0.25 * std::sin(1.7 * v - 0.6 * u);
            const bool stripe = ((x / 40) + (y / 56)) % 5 == 0;
            const int base = static_cast<int>(smooth * 200) + (stripe ? 40 : 0);
            const auto clamp = [](int c) {
                return static_cast<std::uint8_t>(std::clamp(c, 0, 255));
            };
            p[0] = clamp(base + noise(random));
            p[1] = clamp(static_cast<int>(base * 0.8) + 30 + noise(random));
            p[2] = clamp(255 - base + noise(random));
            p[3] = 255;
        }
    }
    return scenery;
}

const fs::path& movie() {
    static const fs::path file = [] {
        const fs::path path = fs::temp_directory_path() /
                              ("orvex-frame-reader-bench-" + std::to_string(::getpid()) + ".mov");
        const Image scenery = makeScenery(width + 2 * frameCount, height + frameCount);
        MovieWriter writer(path, MovieSettings{width, height, 8'000'000, keyInterval, 30.0});
        for (int i = 0; i < frameCount; ++i) {
            Image frame(width, height);
            for (int y = 0; y < height; ++y) {
                std::copy_n(scenery.pixel(2 * i, y + i), static_cast<std::size_t>(width) * 4,
                            frame.row(y));
            }
            writer.append(std::move(frame), ticksOf(i));
        }
        writer.finish(ticksOf(frameCount));
        std::printf("movie: %s\n", path.c_str());
        return path;
    }();
    return file;
}

void report(benchmark::State& state, const FrameReader& reader, std::uint64_t decodedBefore,
            std::int64_t requests) {
    state.counters["decodes/request"] =
        static_cast<double>(reader.decodedFrameCount() - decodedBefore) /
        static_cast<double>(std::max<std::int64_t>(requests, 1));
}

void SequentialReads(benchmark::State& state) {
    FrameReader reader(movie(), static_cast<int>(state.range(0)));
    const std::uint64_t decodedBefore = reader.decodedFrameCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < frameCount; ++i) {
            auto frame = reader.copyFrame(ticksOf(i));
            benchmark::DoNotOptimize(frame.image.pixels.data());
        }
        frames += frameCount;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    report(state, reader, decodedBefore, frames);
}
BENCHMARK(SequentialReads)
    ->Arg(1920)
    ->Arg(1600)
    ->Arg(1280)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void RandomAccess(benchmark::State& state) {
    FrameReader reader(movie(), static_cast<int>(state.range(0)));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, frameCount - 1);
    const std::uint64_t decodedBefore = reader.decodedFrameCount();
    std::int64_t requests = 0;
    for (auto _ : state) {
        auto frame = reader.copyFrame(ticksOf(pick(random)));
        benchmark::DoNotOptimize(frame.image.pixels.data());
        ++requests;
    }
    report(state, reader, decodedBefore, requests);
}
BENCHMARK(RandomAccess)
    ->Arg(1600)
    ->Arg(1280)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void WorstCaseAccess(benchmark::State& state) {
    FrameReader reader(movie(), 1600);
    const std::uint64_t decodedBefore = reader.decodedFrameCount();
    std::int64_t requests = 0;
    for (auto _ : state) {
        // Groups 0, 2, 4, 1, 3, ...: every request jumps past a key frame or
        // backwards, and asks for the last frame of its group.
        const int group = static_cast<int>((requests * 2) % (frameCount / keyInterval));
        auto frame = reader.copyFrame(ticksOf(group * keyInterval + keyInterval - 1));
        benchmark::DoNotOptimize(frame.image.pixels.data());
        ++requests;
    }
    report(state, reader, decodedBefore, requests);
}
BENCHMARK(WorstCaseAccess)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    movie();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Keep the movie when asked, for comparing with the ffmpeg command line.
    if (!std::getenv("ORVEX_KEEP_BENCH_MOVIE")) {
        fs::remove(movie());
    }
    return 0;
}
