// The simulated room capture beside the simulated camera: what forwarding one
// frame costs the capture on the built-in house scene, over the first 12 s of
// the scene's own walk (living room and kitchen) at 30 frames per second.
//
//   build/<dir>/bench/SimulatedRoomCapture_bench
//
// The frames are rendered once, before timing. BM_PerFrame forwards them in
// order from a fresh capture (most frames return at once; every
// SimulatedRoomCapture::updateInterval one projects the room's unseen
// sample points and checks the instruction): the average per frame is what
// a 30 fps camera thread pays. BM_PerUpdate forwards only the updating
// frames: the cost of one update, the worst single frame.

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/room_capture/simulated/SimulatedRoomCapture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace platform::depth;
using namespace platform::depth::sim;
using platform::roomcapture::sim::SimulatedRoomCapture;

struct Recorded {
    Scene scene;
    std::vector<FramePointer> frames;
};

const Recorded& recorded() {
    static const Recorded r = [] {
        Recorded out{Scene::builtIn("house"), {}};
        out.scene.videoFormats = {{640, 480, 30}};
        SimulationOptions options;
        options.steppedTime = true;
        SimulatedDepthSession session(out.scene, options);
        DepthConfiguration configuration;
        configuration.sceneDepth = true;
        session.run(configuration);
        for (int i = 0; i < 12 * 30; ++i)
            out.frames.push_back(session.step());
        return out;
    }();
    return r;
}

void forward(benchmark::State& state, std::size_t every) {
    const Recorded& r = recorded();
    SimulatedRoomCapture capture(r.scene);
    std::size_t reported = 0;
    capture.setCallbacks({[&reported](const auto& room) { reported = room.walls.size(); }, {}, {}},
                         nullptr);
    std::size_t next = r.frames.size();
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (next >= r.frames.size()) {
            state.PauseTiming();
            capture.stop();
            capture.run({});
            next = 0;
            state.ResumeTiming();
        }
        capture.frameUpdated(r.frames[next]);
        next += every;
        ++frames;
    }
    state.counters["walls"] = static_cast<double>(reported);
    state.SetItemsProcessed(frames);
}

void BM_PerFrame(benchmark::State& state) {
    forward(state, 1);
}
BENCHMARK(BM_PerFrame)->Unit(benchmark::kMicrosecond);

void BM_PerUpdate(benchmark::State& state) {
    // Frames 0.2 s apart: every one of them updates.
    forward(state, 6);
}
BENCHMARK(BM_PerUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
