// Figures for patch tracking on the demo recording: both tiles followed from
// seeds on the first frame (forward only) and from seeds in the middle (both
// directions). Reports the share of frames tracked, the mean and worst
// distance of the sample point from the true tile centre (the demo's geometry
// is known exactly) and the frame rate of the whole pass, decoding included;
// and, apart from decoding, the cost of one tracker step on a 640 × 480 image.
#include "platform/tracker/SequenceRequestHandler.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

using namespace sorvane;
namespace fs = std::filesystem;

NormalizedPoint tileCentre(int tile, std::int64_t frame) {
    const double f = static_cast<double>(frame) / 89;
    const double turn = 2 * std::numbers::pi * f;
    if (tile == 0)
        return {0.25 + 0.5 * f, 0.5 + 0.1 * std::sin(turn)};
    return {0.75 - 0.5 * f, 0.18 + 0.03 * std::cos(turn)};
}

// The demo recording, made once in a temporary folder removed at exit.
const Clip& demo() {
    struct Demo {
        fs::path folder =
            fs::temp_directory_path() / ("tracking-bench-" + platform::Uuid::random().text());
        Clip clip;
        Demo() {
            fs::create_directories(folder);
            clip = DemoClip::create(folder, false);
        }
        ~Demo() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    };
    static const Demo d;
    return d.clip;
}

void TrackDemoTiles(benchmark::State& state) {
    const std::int64_t seedFrame = state.range(0);
    const Clip& clip = demo();
    std::vector<ObjectSeed> seeds;
    for (int tile = 0; tile < 2; ++tile) {
        const NormalizedPoint centre = tileCentre(tile, seedFrame);
        seeds.push_back({platform::Uuid::random(), tile == 0 ? "A" : "B", seedFrame,
                         NormalizedBox::around(centre, 0.12, 640.0 / 480.0), centre, tile});
    }
    std::vector<ObjectTrack> tracks;
    for (auto _ : state) {
        ReviewWorker worker(clip);
        tracks = worker.track(seeds, {});
        benchmark::DoNotOptimize(tracks);
    }

    std::size_t tracked = 0;
    std::size_t total = 0;
    double sum = 0;
    double worst = 0;
    for (int tile = 0; tile < 2; ++tile) {
        for (const TrackPoint& p : tracks[static_cast<std::size_t>(tile)].points) {
            ++total;
            if (!p.samplePoint)
                continue;
            ++tracked;
            const NormalizedPoint truth = tileCentre(tile, p.frame);
            const double error = std::hypot((p.samplePoint->x - truth.x) * DemoClip::width,
                                            (p.samplePoint->y - truth.y) * DemoClip::height);
            sum += error;
            worst = std::max(worst, error);
        }
    }
    const auto frames = static_cast<double>(DemoClip::frameCount - seedFrame + seedFrame + 1);
    state.counters["tracked_share"] = static_cast<double>(tracked) / static_cast<double>(total);
    state.counters["mean_error_px"] = tracked ? sum / static_cast<double>(tracked) : 0;
    state.counters["worst_error_px"] = worst;
    state.counters["worst_error_pct_width"] = 100 * worst / DemoClip::width;
    state.counters["frames_per_s"] = benchmark::Counter(
        frames * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TrackDemoTiles)->Arg(0)->Arg(45)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tracker step for the larger tile, between two consecutive demo frames.
void TrackerStep(benchmark::State& state) {
    using namespace platform::tracker;
    const platform::Image first = DemoClip::picture(10);
    const platform::Image second = DemoClip::picture(11);
    const NormalizedBox box = NormalizedBox::around(tileCentre(0, 10), 0.12, 640.0 / 480.0);
    SequenceRequestHandler handler;
    TrackObjectRequest request({box.visionRect(), 1});
    handler.perform({&request}, first);
    for (auto _ : state) {
        request.inputObservation = {box.visionRect(), 1};
        handler.perform({&request}, second);
        benchmark::DoNotOptimize(request.results());
    }
}
BENCHMARK(TrackerStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
