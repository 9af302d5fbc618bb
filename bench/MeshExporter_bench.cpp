// OBJ export of the house mesh at the document limits (2,000,000 vertices and
// 4,000,000 triangles in 100 patches) and of a tenth of it: throughput of the
// written file, and the memory the export itself needs on top of the mesh
// (peak resident size during the export minus the size before it). The
// export streams its text, so that extra stays flat however large the mesh.
#include "VantrelKit/ModelExport/MeshExporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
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

std::vector<MeshPatch> makeMesh(std::size_t patches, std::uint32_t verticesPerPatch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.5f, 2.5f);
    std::vector<MeshPatch> mesh;
    for (std::size_t p = 0; p < patches; ++p) {
        std::uniform_int_distribution<std::uint32_t> vertex(0, verticesPerPatch - 1);
        std::vector<std::array<float, 3>> positions(verticesPerPatch);
        for (auto& v : positions)
            v = {coordinate(random), coordinate(random), coordinate(random)};
        std::vector<std::uint32_t> indices(std::size_t{verticesPerPatch} * 2 * 3);
        for (auto& i : indices)
            i = vertex(random);
        // A quarter turn about y and a translation, as anchors come.
        const Matrix4 pose{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1.5f + 0.1f * p, 0.2f, -3, 1};
        mesh.push_back(MeshPatch::pack(platform::Uuid::random(), positions, indices, Pose(pose)));
    }
    return mesh;
}

void ObjExport(benchmark::State& state) {
    const auto patches = static_cast<std::size_t>(state.range(0));
    const auto vertices = static_cast<std::uint32_t>(state.range(1));
    const fs::path folder = fs::temp_directory_path() / "orvex-mesh-bench";
    fs::create_directories(folder);
    const fs::path file = folder / "mesh.obj";

    double meshBytes = 0;
    double beforeKiB = 0;
    double peakKiB = 0;
    std::uintmax_t fileBytes = 0;
    {
        const std::vector<MeshPatch> mesh = makeMesh(patches, vertices);
        for (const auto& patch : mesh)
            meshBytes += static_cast<double>(patch.vertices.size() + patch.triangles.size());
        beforeKiB = statusKiB("VmRSS:");
        resetPeak();
        for (auto _ : state)
            MeshExporter::obj(mesh, file);
        peakKiB = statusKiB("VmHWM:");
        fileBytes = fs::file_size(file);
    }
    fs::remove_all(folder);

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
    state.counters["vertices"] = static_cast<double>(patches * vertices);
    state.counters["triangles"] = static_cast<double>(patches * vertices * 2);
    state.counters["mesh_MB"] = meshBytes / 1e6;
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["peak_rss_MB"] = peakKiB * 1024 / 1e6;
    state.counters["export_extra_MB"] = (peakKiB - beforeKiB) * 1024 / 1e6;
}
// A tenth of the limits, then the limits.
BENCHMARK(ObjExport)
    ->Args({10, 20'000})
    ->Args({100, 20'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
