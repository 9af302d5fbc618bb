// Box model export of a house at the item limit (50,000 items): building the
// USD text alone, and the whole USDZ written to a file.
#include "VantrelKit/ModelExport/ModelExporter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>

namespace {

using namespace vantrel;
namespace fs = std::filesystem;

// The fixed seed gives the same sizes and poses for each call with a given standard library; only
// the identifiers differ. All the values come from one generator, so adding, removing or
// reordering a draw changes those after it.
HouseDocument manyItems(std::size_t count) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> size(0.1f, 3.0f);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    HouseDocument house;
    house.name = "Benchmark house";
    for (std::size_t i = 0; i < count; ++i) {
        HouseItem item;
        item.id = platform::Uuid::random();
        item.name = "Item " + std::to_string(i);
        item.category = "Chair";
        item.kind = allItemKinds[i % allItemKinds.size()];
        item.dimensions = {size(random), size(random), size(random)};
        const float a = angle(random);
        // A turn by a about the y axis, stored column by column, then the translation: x and z
        // within 20 m of the origin, y within 2 m.
        item.pose =
            Pose(Matrix4{std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a),
                         0, place(random), place(random) * 0.1f, place(random), 1});
        house.items.push_back(std::move(item));
    }
    return house;
}

void UsdText(benchmark::State& state) {
    // The house is built before the loop, so its cost stays out of the timing.
    const HouseDocument house = manyItems(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = ModelExporter::text(house);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The input never changes between iterations, so the size of the last text stands for each of
    // them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(UsdText)->Arg(50'000)->Unit(benchmark::kMillisecond);

void UsdzFile(benchmark::State& state) {
    const HouseDocument house = manyItems(static_cast<std::size_t>(state.range(0)));
    const fs::path folder = fs::temp_directory_path() / "orvex-model-bench";
    fs::create_directories(folder);
    // Each iteration writes to the same path, so one file is left to measure, and its size must be
    // read before the folder is removed.
    for (auto _ : state)
        ModelExporter::usdz(house, folder / "house.usdz");
    const auto bytes = fs::file_size(folder / "house.usdz");
    fs::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
// Wall time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(UsdzFile)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
