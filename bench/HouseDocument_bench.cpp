// Decoding and validating a house document at the mesh limits (2,000,000
// vertices, 4,000,000 triangles in 100 patches, ~96 MB of JSON), as the
// library does for every house.json and the archive reader for every import.
// Reports MB/s of JSON and the peak resident memory while decoding
// ("peak_MB", the process's high-water mark reset before the run) next to the
// memory held before it ("base_MB").
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/Models/TestHouses.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

using vantrel::HouseDocument;

constexpr std::size_t patches = 100;
constexpr std::size_t verticesPerPatch = 2'000'000 / patches;
constexpr std::size_t trianglesPerPatch = 4'000'000 / patches;

HouseDocument largeHouse() {
    HouseDocument house = vantrel::testing::sampleHouse();
    house.mesh.clear();
    std::vector<std::array<float, 3>> positions(verticesPerPatch);
    std::vector<std::uint32_t> indices(trianglesPerPatch * 3);
    for (std::size_t p = 0; p < patches; ++p) {
        for (std::size_t v = 0; v < verticesPerPatch; ++v)
            positions[v] = {static_cast<float>(v % 317) * 0.013f, static_cast<float>(p) * 0.1f,
                            static_cast<float>(v / 317) * 0.011f};
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint32_t>((i * 7919 + p) % verticesPerPatch);
        house.mesh.push_back(vantrel::MeshPatch::pack(platform::Uuid::random(), positions, indices,
                                                      vantrel::testing::translation(0, 0, 1)));
    }
    return house;
}

const std::string& largeJson() {
    static const std::string json = vantrel::HouseArchive::encode(largeHouse());
    return json;
}

// Resident memory figures of this process in MB ("VmHWM", "VmRSS").
double statusMB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// Resets the high-water mark to the current resident size (Linux).
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void report(benchmark::State& state, std::size_t bytes) {
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void DecodeAndValidate(benchmark::State& state) {
    const std::string& json = largeJson();
    const double base = statusMB("VmRSS");
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::HouseArchive::decode(json));
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = statusMB("VmHWM");
    report(state, json.size());
}

void ValidateOnly(benchmark::State& state) {
    const HouseDocument house = HouseDocument::fromJson(largeJson());
    for (auto _ : state)
        house.validate();
    report(state, largeJson().size());
}

void ValidateAndEncode(benchmark::State& state) {
    const HouseDocument house = HouseDocument::fromJson(largeJson());
    const double base = statusMB("VmRSS");
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::HouseArchive::encode(house));
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = statusMB("VmHWM");
    report(state, largeJson().size());
}

BENCHMARK(DecodeAndValidate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ValidateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ValidateAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
