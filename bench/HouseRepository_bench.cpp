// Listing a library of 1,000 houses: from their "summary.json" files (the
// normal case), and from "house.json" alone (every summary missing, the
// fallback that decodes and validates each document).
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/Models/TestHouses.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

using namespace vantrel;
namespace fs = std::filesystem;

// Built once per process: saving a thousand houses syncs every file.
const fs::path& library(std::size_t count) {
    static const fs::path root = [count] {
        const fs::path path = fs::temp_directory_path() / "orvex-repository-bench" / "Houses";
        fs::remove_all(path.parent_path());
        HouseRepository repository(path);
        for (std::size_t i = 0; i < count; ++i) {
            HouseDocument house = testing::sampleHouse(false);
            house.id = platform::Uuid::random();
            house.name = "House " + std::to_string(i);
            house.modifiedAt += std::chrono::seconds(static_cast<long>(i * 7919 % count));
            repository.save(house);
        }
        return path;
    }();
    return root;
}

void ListFromSummaries(benchmark::State& state) {
    HouseRepository repository(library(static_cast<std::size_t>(state.range(0))));
    std::size_t listed = 0;
    for (auto _ : state)
        listed = repository.list().size();
    state.counters["houses"] = static_cast<double>(listed);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * listed));
}
BENCHMARK(ListFromSummaries)->Arg(1000)->Unit(benchmark::kMillisecond);

void ListFromDocuments(benchmark::State& state) {
    const fs::path root = library(static_cast<std::size_t>(state.range(0)));
    // A copy without summaries, so the first benchmark keeps its library.
    const fs::path bare = root.parent_path() / "Bare";
    if (!fs::exists(bare)) {
        fs::copy(root, bare, fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(bare))
            fs::remove(entry.path() / "summary.json");
    }
    HouseRepository repository(bare);
    std::size_t listed = 0;
    for (auto _ : state)
        listed = repository.list().size();
    state.counters["houses"] = static_cast<double>(listed);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * listed));
}
BENCHMARK(ListFromDocuments)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
