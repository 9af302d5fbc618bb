// The review's geometry on a large house: 500 items (floor, walls of a 4 × 4
// grid of rooms, furniture) and 5,000 video frames of a walk through it.
// Reports the time per call of a tap (`itemAt`: one ray against every item)
// and of the best-view search (`bestVideoFrame`: sampled frames scored, up
// to 200 views checked by casting), for items in turn and for an item hidden
// in every view, which tests the full 200 candidates.
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/Models/TestHouses.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace vantrel;

constexpr std::size_t itemCount = 500;
constexpr std::size_t frameCount = 5000;
constexpr float halfSide = 10; // the house spans −10…10 m in x and z

Pose yawed(float x, float y, float z, float yaw) {
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return Pose(Matrix4{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1});
}

HouseItem item(ItemKind kind, const Point3& size, float x, float y, float z, float yaw) {
    HouseItem i;
    i.id = platform::Uuid::random();
    i.name = std::string(rawValue(kind));
    i.kind = kind;
    i.dimensions = size;
    i.pose = yawed(x, y, z, yaw);
    return i;
}

struct House {
    std::vector<HouseItem> items;
    std::vector<VideoFrame> frames;
    HouseItem hidden; // inside a cupboard: never in sight
};

const House& house() {
    static const House h = [] {
        House h;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0, 1);
        const float quarter = std::numbers::pi_v<float> / 2;
        h.items.push_back(item(ItemKind::floor, {20, 0.05f, 20}, 0, -0.025f, 0, 0));
        // Outer and inner walls every 5 m, with door-sized gaps left by
        // splitting each inner wall into two pieces.
        for (int line = 0; line <= 4; ++line) {
            const float at = -halfSide + 5.0f * static_cast<float>(line);
            if (line == 0 || line == 4) {
                h.items.push_back(item(ItemKind::wall, {20, 2.6f, 0.12f}, 0, 1.3f, at, 0));
                h.items.push_back(item(ItemKind::wall, {20, 2.6f, 0.12f}, at, 1.3f, 0, quarter));
                continue;
            }
            for (int room = 0; room < 4; ++room) {
                const float middle = -halfSide + 2.5f + 5.0f * static_cast<float>(room);
                for (float side : {-1.0f, 1.0f}) {
                    const float centre = middle + side * 1.45f;
                    h.items.push_back(
                        item(ItemKind::wall, {2.1f, 2.6f, 0.12f}, centre, 1.3f, at, 0));
                    h.items.push_back(
                        item(ItemKind::wall, {2.1f, 2.6f, 0.12f}, at, 1.3f, centre, quarter));
                }
            }
        }
        while (h.items.size() < itemCount - 2) { // two more below
            const Point3 size{0.3f + 1.7f * unit(random), 0.3f + 1.1f * unit(random),
                              0.3f + 1.0f * unit(random)};
            h.items.push_back(item(ItemKind::object, size, (unit(random) * 2 - 1) * 9.5f,
                                   size.y / 2, (unit(random) * 2 - 1) * 9.5f,
                                   unit(random) * 2 * std::numbers::pi_v<float>));
        }
        h.hidden = item(ItemKind::object, {0.2f, 0.2f, 0.2f}, 0, 0.5f, 0, 0);
        HouseItem cupboard = item(ItemKind::object, {0.8f, 1.2f, 0.8f}, 0, 0.6f, 0, 0);
        h.items.push_back(cupboard);
        h.items.push_back(h.hidden);
        // The camera walks a loop around the rooms at 1.5 m, turning slowly;
        // one frame in ten is not tracked.
        for (std::size_t n = 0; n < frameCount; ++n) {
            const float t = static_cast<float>(n) / frameCount * 2 * std::numbers::pi_v<float>;
            VideoFrame frame = testing::sampleFrame(static_cast<std::int64_t>(n) * 1000);
            frame.camera = yawed(7 * std::cos(3 * t), 1.5f, 7 * std::sin(2 * t), 9 * t);
            frame.width = 1920;
            frame.height = 1440;
            frame.fx = frame.fy = 0.74f * 1920;
            frame.cx = 960;
            frame.cy = 720;
            frame.tracking = n % 10 == 9 ? "limited" : "normal";
            h.frames.push_back(frame);
        }
        return h;
    }();
    return h;
}

void ItemAtPoint(benchmark::State& state) {
    const House& h = house();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    std::uniform_int_distribution<std::size_t> frame(0, h.frames.size() - 1);
    struct Tap {
        ImagePoint point;
        std::size_t frame;
    };
    std::vector<Tap> taps(1024);
    for (Tap& tap : taps)
        tap = {{unit(random), unit(random)}, frame(random)};
    std::size_t hits = 0;
    std::size_t n = 0;
    for (auto _ : state) {
        const Tap& tap = taps[n++ % taps.size()];
        const auto id = GeometryMath::itemAt(tap.point, h.frames[tap.frame], h.items);
        hits += id.has_value();
        benchmark::DoNotOptimize(id);
    }
    state.counters["items"] = static_cast<double>(h.items.size());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(n);
}
BENCHMARK(ItemAtPoint)->Unit(benchmark::kMicrosecond);

// Every item of the house once.
void BestView(benchmark::State& state) {
    const House& h = house();
    std::size_t found = 0;
    std::size_t n = 0;
    for (auto _ : state) {
        const HouseItem& sought = h.items[n++ % h.items.size()];
        const auto frame = GeometryMath::bestVideoFrame(sought, h.frames, h.items);
        found += frame.has_value();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["frames"] = static_cast<double>(h.frames.size());
    state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(n);
}
BENCHMARK(BestView)->Unit(benchmark::kMillisecond)->Iterations(itemCount);

// An item inside a cupboard: every candidate view is cast and rejected.
void BestViewHidden(benchmark::State& state) {
    const House& h = house();
    for (auto _ : state) {
        const auto frame = GeometryMath::bestVideoFrame(h.hidden, h.frames, h.items);
        if (frame)
            state.SkipWithError("the hidden item was found");
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BestViewHidden)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
