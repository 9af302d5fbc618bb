// The house scan end to end, as the scan screen drives it (ScanModel through
// ScriptedScan), and the scan's saving path at the mesh budget.
//
// Reports:
// - RealTimeScan/0: the built-in house scene's three-room walk (the walks
//   "house" and "house-hall": living room, kitchen, hall; about 110 s) in
//   real time at the format the scan chooses (1920 × 1440 at 30 fps); /640
//   the same with the scene narrowed to 640 × 480 at 30 fps. The camera
//   renders on its own thread and skips what it cannot draw in time, the
//   recorder samples on its own 15 Hz timer, the walk sets the camera's
//   pose by wall-clock time. frames_per_second: camera frames that reached
//   the scan per second of walking (30 when the whole pipeline keeps up);
//   video_frames and expected_video_frames (15 × recorded seconds + 1),
//   dropped_video_pct (goal ≤ 1 %); finish_to_listed_s: from finishHouse()
//   until HouseRepository::list() shows the house; busy_pct: process CPU
//   over wall time of one core.
// - SaveAtMeshBudget: one room and 31 mesh anchors of 64,009 vertices and
//   96,000 triangles each (1,984,279 vertices, 2,976,000 triangles: just
//   under MeshBudget's 2,000,000 vertices and 60,000,000 bytes) through the
//   saving path: the mesh snapshot, assembling the house document
//   (buildHouse) and HouseRepository::save (encoding and writing
//   house.json). seconds per save, peak_rss_growth_mb (ru_maxrss after the
//   first save minus before it; the anchors are made beforehand) and
//   house_json_mb.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF
//   cmake --build build/bench --target HouseScan_bench
//   build/bench/bench/HouseScan_bench
#include "platform/depth_session/DepthFrame.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/room_capture/RoomBuilder.h"
#include "VantrelKit/Capture/HouseAssembly.h"
#include "VantrelKit/Capture/MeshSnapshot.h"
#include "VantrelKit/Capture/ScanWalk.h"
#include "VantrelKit/Capture/ScriptedScan.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace rc = platform::roomcapture;
using Clock = std::chrono::steady_clock;

fs::path scratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "house-scan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

rusage usageNow() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double cpuSeconds() {
    const rusage usage = usageNow();
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void RealTimeScan(benchmark::State& state) {
    platform::depth::sim::Scene scene = platform::depth::sim::Scene::builtIn("house");
    if (state.range(0) == 640)
        scene.videoFormats = {{640, 480, 30}};
    vantrel::ScanWalk walk = vantrel::ScanWalk::builtIn("house");
    walk.rooms.push_back(vantrel::ScanWalk::builtIn("house-hall").rooms.at(0));
    const fs::path folder = scratchFolder();
    vantrel::HouseRepository houses(folder / "Houses");

    for (auto _ : state) {
        vantrel::ScriptedScanOptions options;
        options.scene = scene;
        options.walk = walk;
        options.realTime = true;
        options.temporaryFolder = folder;
        options.saveHouse = [&houses](const vantrel::HouseDocument& document,
                                      const std::optional<fs::path>& video) {
            houses.save(document, video);
        };
        const double cpuBefore = cpuSeconds();
        const Clock::time_point begin = Clock::now();
        vantrel::ScriptedScan scan(std::move(options));
        const vantrel::HouseDocument saved = scan.run();
        const Clock::time_point listing = Clock::now();
        const auto listed = [&] {
            const auto all = houses.list();
            return std::any_of(all.begin(), all.end(),
                               [&](const vantrel::HouseSummary& h) { return h.id == saved.id; });
        };
        while (!listed()) {
        }
        const double listSeconds = since(listing);
        const double elapsed = since(begin);
        const vantrel::ScriptedScan::Figures figures = scan.figures();

        const double recordedSeconds =
            saved.videoFrames.empty() ? 0 : saved.videoFrames.back().seconds();
        const double expected =
            std::floor(recordedSeconds * vantrel::ReferenceRecorder::framesPerSecond + 1e-6) + 1;
        const auto written = static_cast<double>(saved.videoFrames.size());
        state.counters["frames_per_second"] =
            static_cast<double>(figures.frames) / std::max(1e-9, figures.walkSeconds);
        state.counters["walk_s"] = figures.walkSeconds;
        state.counters["rooms"] = static_cast<double>(saved.rooms.size());
        state.counters["items"] = static_cast<double>(saved.items.size());
        state.counters["video_frames"] = written;
        state.counters["expected_video_frames"] = expected;
        state.counters["dropped_video_pct"] = 100 * std::max(0.0, expected - written) / expected;
        state.counters["finish_to_listed_s"] = figures.savingSeconds + listSeconds;
        state.counters["busy_pct"] = 100 * (cpuSeconds() - cpuBefore) / elapsed;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A room of four walls, a floor and a table, as the room builder makes it.
rc::CapturedRoom smallRoom() {
    rc::CapturedRoomData data;
    data.identifier = platform::Uuid::random();
    const auto element = [&](std::optional<rc::SurfaceCategory> surface,
                             std::optional<rc::ObjectCategory> object, platform::depth::Vec3 size,
                             platform::depth::Vec3 at, float yaw) {
        rc::ObservedElement e;
        e.identifier = platform::Uuid::random();
        e.surface = surface;
        e.object = object;
        e.dimensions = size;
        e.transform =
            platform::depth::Mat4::translation(at) * platform::depth::Mat4::yawPitchRoll(yaw, 0, 0);
        e.seenFraction = 0.8f;
        data.elements.push_back(e);
    };
    for (int side = 0; side < 4; ++side) {
        const float angle = 90.0f * static_cast<float>(side);
        const float rad = angle * 3.14159265f / 180;
        element(rc::SurfaceCategory::wall, std::nullopt, {4, 2.5f, 0.1f},
                {-2 * std::sin(rad), 1.25f, -2 * std::cos(rad)}, angle);
    }
    element(rc::SurfaceCategory::floor, std::nullopt, {4, 4, 0}, {0, 0, 0}, 0);
    element(std::nullopt, rc::ObjectCategory::table, {1.2f, 0.75f, 0.8f}, {0, 0.375f, 0}, 0);
    return rc::RoomBuilder().build(data);
}

// Anchors of a 253 × 253 grid of vertices with 96,000 triangles (16-byte
// vertex stride and 2-byte indices, as the simulated session hands out).
std::shared_ptr<const platform::depth::MeshAnchor> gridAnchor(int index) {
    constexpr int grid = 253;
    constexpr std::size_t triangles = 96'000;
    auto anchor = std::make_shared<platform::depth::MeshAnchor>();
    anchor->id = platform::Uuid::random();
    anchor->transform = platform::depth::Mat4::translation(
        {static_cast<float>(index % 6) * 9.0f, 0, static_cast<float>(index / 6) * 9.0f});
    anchor->vertexCount = grid * grid;
    anchor->vertexStride = 16;
    anchor->vertices.resize(anchor->vertexCount * anchor->vertexStride);
    for (int z = 0; z < grid; ++z)
        for (int x = 0; x < grid; ++x) {
            const float v[4] = {static_cast<float>(x) * 0.035f,
                                0.002f * static_cast<float>((x * 7 + z * 3) % 5),
                                static_cast<float>(z) * 0.035f, 0};
            std::memcpy(anchor->vertices.data() +
                            static_cast<std::size_t>(z * grid + x) * anchor->vertexStride,
                        v, sizeof v);
        }
    anchor->bytesPerIndex = 2;
    anchor->faceCount = triangles;
    anchor->faces.resize(triangles * 3 * 2);
    constexpr int cells = (grid - 1) * (grid - 1);
    for (std::size_t t = 0; t < triangles; ++t) {
        const int cell = static_cast<int>(t / 2) % cells;
        const int a = (cell / (grid - 1)) * grid + cell % (grid - 1);
        const int corners[2][3] = {{a, a + grid, a + 1}, {a + 1, a + grid, a + grid + 1}};
        for (int k = 0; k < 3; ++k) {
            const auto i = static_cast<std::uint16_t>(corners[t % 2][k]);
            std::memcpy(anchor->faces.data() + (t * 3 + k) * 2, &i, 2);
        }
    }
    return anchor;
}

void SaveAtMeshBudget(benchmark::State& state) {
    platform::depth::DepthFrame frame;
    for (int i = 0; i < 31; ++i)
        frame.anchors.push_back(gridAnchor(i));
    const rc::CapturedRoom room = smallRoom();
    const fs::path folder = scratchFolder();
    vantrel::HouseRepository houses(folder / "Houses");
    double growth = -1;
    for (auto _ : state) {
        const long before = usageNow().ru_maxrss;
        vantrel::StoredPatches patches;
        bool limitReached = false;
        vantrel::takeMeshSnapshot(&frame, patches, limitReached);
        vantrel::HouseAssemblyInput input;
        input.rooms = {room};
        input.names = {"Hall"};
        input.houseName = "Mesh budget";
        input.patches = std::move(patches);
        input.meshLimitReached = limitReached;
        const vantrel::HouseDocument document = vantrel::buildHouse(input);
        houses.save(document);
        if (growth < 0)
            growth = static_cast<double>(usageNow().ru_maxrss - before) / 1024;
        state.PauseTiming();
        std::size_t vertices = 0, triangles = 0;
        for (const vantrel::MeshPatch& patch : document.mesh) {
            vertices += patch.vertexCount();
            triangles += patch.triangleCount();
        }
        state.counters["vertices"] = static_cast<double>(vertices);
        state.counters["triangles"] = static_cast<double>(triangles);
        state.counters["limit_reached"] = limitReached ? 1 : 0;
        state.counters["house_json_mb"] =
            static_cast<double>(fs::file_size(houses.folder(document.id) / "house.json")) / 1e6;
        houses.remove(document.id);
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_mb"] = growth;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
// First, so that its peak memory is not hidden under the scans' high-water
// mark.
BENCHMARK(SaveAtMeshBudget)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(RealTimeScan)->Arg(0)->Arg(640)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
