// The house map's scene description: building it for the demo house and for
// a house at the limits (50,000 items, 2,000,000 mesh vertices, 4,000,000
// triangles), and resolving one tap against it. Reports milliseconds and the
// heap the built scene holds (glibc's count of allocated bytes).
#include "bench/LimitHouse.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/Scene/HouseSceneBuilder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

using vantrel::scene::HouseSceneBuilder;
using vantrel::scene::MapMode;

double heapMegabytes() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks are mapped, not taken from the arena: count both.
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024 * 1024);
}

const vantrel::HouseDocument& house(bool limit) {
    static const vantrel::HouseDocument demo = vantrel::DemoHouse::make();
    static const vantrel::HouseDocument big = bench::limitHouse();
    return limit ? big : demo;
}

// Arguments: limit house (0/1), map mode.
void Build(benchmark::State& state) {
    const vantrel::HouseDocument& h = house(state.range(0) != 0);
    const auto mode = static_cast<MapMode>(state.range(1));
    const double before = heapMegabytes();
    const vantrel::scene::Scene kept = HouseSceneBuilder::build(h, mode, std::nullopt, false);
    state.counters["scene_MB"] = heapMegabytes() - before;
    state.counters["nodes"] = static_cast<double>(kept.nodes.size());
    for (auto _ : state) {
        vantrel::scene::Scene scene = HouseSceneBuilder::build(h, mode, std::nullopt, false);
        benchmark::DoNotOptimize(scene.nodes.data());
    }
}
BENCHMARK(Build)
    ->ArgNames({"limit", "mode"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// A tap down the middle of the view: every box and, when measuring, every
// mesh triangle is tested.
void Tap(benchmark::State& state) {
    const vantrel::HouseDocument& h = house(state.range(0) != 0);
    const bool measuring = state.range(1) != 0;
    const vantrel::scene::Scene scene = HouseSceneBuilder::build(
        h, measuring ? MapMode::mesh : MapMode::model, std::nullopt, false);
    const vantrel::scene::Ray ray{{0.1f, 30, 0.1f}, {0, -1, 0}};
    for (auto _ : state) {
        const vantrel::scene::TapResult result = HouseSceneBuilder::tap(scene, h, ray, measuring);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(Tap)
    ->ArgNames({"limit", "measuring"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
