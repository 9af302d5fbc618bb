// The object surface at the mesh limits (2,000,000 vertices and 4,000,000
// triangles in 100 patches, with vertex colours) and at a tenth of them:
// the USDZ and OBJ exports (time, file size, the memory each needs on top of
// the object: the OBJ text is streamed patch by patch, the USD text is built
// whole) and cropping a depth-camera patch to a region.
#include "platform/base/LittleEndian.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"

#include <benchmark/benchmark.h>
#include <bit>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace vantrel;
namespace fs = std::filesystem;

// Kibibytes of a "VmRSS:" or "VmHWM:" line of /proc/self/status.
double statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size()));
    return 0;
}

// Resets the peak resident size to the current one.
void resetPeak() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
}

MeshPatch randomPatch(std::mt19937& random, std::uint32_t vertices, const Pose& pose) {
    std::uniform_real_distribution<float> coordinate(-0.5f, 0.5f);
    std::uniform_int_distribution<std::uint32_t> vertex(0, vertices - 1);
    std::vector<std::array<float, 3>> positions(vertices);
    for (auto& v : positions)
        v = {coordinate(random), coordinate(random), coordinate(random)};
    std::vector<std::uint32_t> indices(std::size_t{vertices} * 2 * 3);
    for (auto& i : indices)
        i = vertex(random);
    return MeshPatch::pack(platform::Uuid::random(), positions, indices, pose);
}

ObjectAsset coloredObject(std::size_t patches, std::uint32_t vertices) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> channel(0, 1);
    ObjectAsset asset;
    asset.id = platform::Uuid::random();
    asset.name = "Benchmark object";
    asset.colorMode = std::string(ObjectAsset::colored);
    const Pose turned(Matrix4{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.1f, 0.2f, -0.3f, 1});
    for (std::size_t p = 0; p < patches; ++p) {
        asset.mesh.push_back(randomPatch(random, vertices, turned));
        platform::Bytes blob(std::size_t{vertices} * ObjectAsset::bytesPerColor);
        for (std::size_t at = 0; at < blob.size(); at += 4)
            platform::storeLittle32(std::bit_cast<std::uint32_t>(channel(random)),
                                    blob.data() + at);
        asset.vertexColors.push_back(std::move(blob));
    }
    return asset;
}

template <typename Export> void surfaceExport(benchmark::State& state, Export write) {
    const fs::path folder = fs::temp_directory_path() / "orvex-object-bench";
    fs::create_directories(folder);
    const fs::path file = folder / "surface";
    double beforeKiB = 0;
    double peakKiB = 0;
    std::uintmax_t fileBytes = 0;
    {
        const ObjectAsset asset = coloredObject(static_cast<std::size_t>(state.range(0)),
                                                static_cast<std::uint32_t>(state.range(1)));
        beforeKiB = statusKiB("VmRSS:");
        resetPeak();
        for (auto _ : state)
            write(file, asset);
        peakKiB = statusKiB("VmHWM:");
        fileBytes = fs::file_size(file);
    }
    fs::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
    state.counters["vertices"] = static_cast<double>(state.range(0) * state.range(1));
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["export_extra_MB"] = (peakKiB - beforeKiB) * 1024 / 1e6;
}

void UsdzExport(benchmark::State& state) {
    surfaceExport(state, [](const fs::path& file, const ObjectAsset& asset) {
        ObjectGeometry::usdz(file, asset);
    });
}
void ObjExport(benchmark::State& state) {
    surfaceExport(state, [](const fs::path& file, const ObjectAsset& asset) {
        ObjectGeometry::obj(file, asset);
    });
}
// A tenth of the limits, then the limits.
BENCHMARK(UsdzExport)
    ->Args({10, 20'000})
    ->Args({100, 20'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(ObjExport)
    ->Args({10, 20'000})
    ->Args({100, 20'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// A patch of N vertices in a 1 m cube cropped to a 0.6 m box turned about y.
void Crop(benchmark::State& state) {
    std::mt19937 random(5);
    const MeshPatch patch = randomPatch(random, static_cast<std::uint32_t>(state.range(0)), Pose());
    const Pose region(Matrix4{0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, 0.05f, 0, 0, 1});
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto cropped = ObjectGeometry::crop(patch, region, {0.6f, 0.6f, 0.6f});
        kept = cropped ? cropped->triangleCount() : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["kept_triangles"] = static_cast<double>(kept);
}
BENCHMARK(Crop)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
