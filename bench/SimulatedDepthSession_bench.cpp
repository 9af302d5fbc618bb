// The simulated depth camera: milliseconds per stepped frame of each
// built-in scene at a video format, everything a frame costs in the session
// (snapshot, colour, 256 × 192 depth, tracking, coverage, the map's cells and
// new anchors), with scene depth and mesh reconstruction on.
//
//   build/<dir>/bench/SimulatedDepthSession_bench
//
// In real time the session skips what it cannot render at the format's rate:
// the rate it keeps is about 1000 / (ms per frame), capped at the format's.
// BM_SessionWork is the session's own share (the same frame without colour
// at 16 × 12 pixels, so rendering the image is negligible).

#include "platform/depth_session/simulated/SimulatedDepthSession.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace platform::depth;
using namespace platform::depth::sim;

const char* const sceneNames[] = {"motion", "house", "object"};

void runFrames(benchmark::State& state, const VideoFormat& format) {
    Scene scene = Scene::builtIn(sceneNames[state.range(0)]);
    scene.videoFormats = {format};
    SimulationOptions options;
    options.steppedTime = true;
    SimulatedDepthSession session(std::move(scene), options);
    DepthConfiguration configuration;
    configuration.sceneDepth = true;
    configuration.meshReconstruction = true;
    session.run(configuration);
    // Past initialising, so that coverage, cells and anchors are counted.
    for (int i = 0; i < 31; ++i)
        session.step();
    for (auto _ : state)
        benchmark::DoNotOptimize(session.step());
    state.SetLabel(sceneNames[state.range(0)]);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SteppedFrame(benchmark::State& state) {
    runFrames(state, {static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), 30});
}
BENCHMARK(BM_SteppedFrame)
    ->ArgsProduct({{0, 1, 2}, {640}, {480}})
    ->ArgsProduct({{0, 1, 2}, {1280}, {960}})
    ->ArgsProduct({{0, 1, 2}, {1920}, {1440}})
    ->ArgNames({"scene", "w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SessionWork(benchmark::State& state) {
    runFrames(state, {16, 12, 30});
}
BENCHMARK(BM_SessionWork)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
