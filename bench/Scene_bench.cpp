// The simulated camera's per-frame scene work: a snapshot of each built-in
// scene (every frame needs one), reading a scene file, and the exact ray
// cast that checks and tracking use a few times a frame.
#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SceneRaycast.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using namespace platform::depth;
using namespace platform::depth::sim;

void SceneSnapshot(benchmark::State& state, const char* name) {
    const Scene scene = Scene::builtIn(name);
    std::size_t triangles = 0;
    double time = 0;
    for (auto _ : state) {
        const auto s = snapshot(scene, time);
        time += 1.0 / 30;
        triangles = 0;
        for (const auto& mesh : s.meshes)
            triangles += mesh.faces.size();
        benchmark::DoNotOptimize(s.meshes.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK_CAPTURE(SceneSnapshot, motion, "motion")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SceneSnapshot, house, "house")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SceneSnapshot, object, "object")->Unit(benchmark::kMicrosecond);

void SceneParseHouse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Scene::builtIn("house").shapes.size());
}
BENCHMARK(SceneParseHouse)->Unit(benchmark::kMicrosecond);

// One ray through the house's ~2,300 triangles, in ever new directions.
void SceneRaycastHouse(benchmark::State& state) {
    const Scene scene = Scene::builtIn("house");
    const auto s = snapshot(scene, 0);
    const Vec3 eye = scene.camera.poseAt(0).position();
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        benchmark::DoNotOptimize(raycast(s, eye, {std::cos(angle), -0.2f, std::sin(angle)}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SceneRaycastHouse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
