// The demo house's reference video: seconds to film the whole walk (every
// camera frame rendered, every second one encoded) and save the house, at
// the default 640 × 480 and at 960 × 720, what `orvex house demo
// --with-video` spends beyond starting up.
//
//   build/<dir>/bench/DemoHouseVideo_bench

#include "platform/crypto/Uuid.h"
#include "VantrelKit/DemoHouse/DemoHouseVideo.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

void BM_DemoHouseWithVideo(benchmark::State& state) {
    const platform::depth::VideoFormat format{static_cast<int>(state.range(0)),
                                              static_cast<int>(state.range(1)), 30};
    const fs::path base =
        fs::temp_directory_path() / ("demo-house-video-bench-" + platform::Uuid::random().text());
    vantrel::HouseRepository houses(base / "Houses");
    std::size_t frames = 0;
    for (auto _ : state) {
        const vantrel::HouseDocument house = vantrel::DemoHouseVideo::save(houses, format);
        frames = house.videoFrames.size();
        state.PauseTiming();
        houses.remove(house.id);
        state.ResumeTiming();
    }
    fs::remove_all(base);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_DemoHouseWithVideo)
    ->Args({640, 480})
    ->Args({960, 720})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
BENCHMARK_MAIN();
