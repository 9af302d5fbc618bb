// The simulated camera's software renderer: milliseconds per colour image at
// the device's video sizes (one and two threads) and per 256 × 192 depth
// image, on a room with 60 textured boxes seen from a moving camera, and per
// captured frame (colour and depth) of the built-in scenes along their
// camera paths.
//
//   build/<dir>/bench/SceneRenderer_bench --benchmark_filter=Room
//
// Times are wall time per frame; counter "triangles" is the scene's triangle
// count. BM_WallPattern gives the cost of each pattern alone, over a whole
// 1280 × 960 image.
// A capture needs colour 1280 × 960 plus depth well under 33 ms on one core
// (BM_RoomColorAndDepth/w:1280/h:960/threads:1, BM_BuiltIn/motion/...).

#include "platform/depth_session/simulated/SceneRenderer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace platform::depth;
using namespace platform::depth::sim;

// The camera of the device at its full 1920 × 1440 format.
const Intrinsics fullIntrinsics{1450, 1450, 960, 720};

// Builds a rectangle from its full edge vectors, with the normal along right × up. For the floor
// of room, with right (8, 0, 0) and up (0, 0, −6), the first corner is (−4, 0, 3) and the normal
// points up.
SnapshotMesh quad(int shape, Vec3 centre, Vec3 right, Vec3 up) {
    SnapshotMesh m;
    m.shape = shape;
    const float w = length(right), h = length(up);
    const std::pair<float, float> corners[] = {
        {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& [a, b] : corners) {
        m.positions.push_back(centre + right * a + up * b);
        // Surface coordinates are lengths measured from the centre, not fractions from 0 to 1. A
        // pattern therefore keeps its size on quads of different sizes: the floor runs from −4 to
        // 4 and from −3 to 3.
        m.surfaceCoordinates.push_back({a * w, b * h});
    }
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

// Builds a box turned about the vertical axis from six separate quads. Corners are not shared,
// because each face needs its own surface coordinates, so a box has 24 vertices and 12 triangles.
SnapshotMesh box(int shape, Vec3 centre, Vec3 size, float yawRadians) {
    SnapshotMesh m;
    m.shape = shape;
    const Vec3 ax{std::cos(yawRadians), 0, -std::sin(yawRadians)};
    const Vec3 az{std::sin(yawRadians), 0, std::cos(yawRadians)};
    // These are half edges, used to reach the middle of each face. The calls below double them,
    // because quad expects full edges.
    const Vec3 hx = ax * (size.x / 2), hy{0, size.y / 2, 0}, hz = az * (size.z / 2);
    const auto face = [&](Vec3 middle, Vec3 right, Vec3 up) {
        const SnapshotMesh q = quad(shape, middle, right, up);
        // The offset must be read before the new vertices are added. Each quad numbers its corners
        // from 0, so for the second face the base is 4 and {0, 1, 2} becomes {4, 5, 6}.
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), q.positions.begin(), q.positions.end());
        m.surfaceCoordinates.insert(m.surfaceCoordinates.end(), q.surfaceCoordinates.begin(),
                                    q.surfaceCoordinates.end());
        for (auto f : q.faces)
            m.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    };
    // The signs are chosen so that right × up points out of the box on all six faces. Changing one
    // sign alone would turn that face inwards and mirror its pattern.
    face(centre + hz, hx * 2, hy * 2);
    face(centre - hz, hx * -2, hy * 2);
    face(centre + hx, hz * -2, hy * 2);
    face(centre - hx, hz * 2, hy * 2);
    face(centre + hy, hx * 2, hz * -2);
    face(centre - hy, hx * 2, hz * 2);
    return m;
}

// Keeps the scene's shapes and the snapshot's meshes in step: the mesh at a given index belongs to
// the shape at the same index. Adding to one list without the other would break that link.
struct BoxRoom {
    Scene scene;
    SceneSnapshot snapshot;

    void add(Texture texture, Shape::Kind kind, SnapshotMesh mesh) {
        Shape shape;
        shape.kind = kind;
        shape.texture = texture;
        // Taken before the push, the size is the index the new shape will get. It replaces
        // whatever the mesh came with, which is why room can pass 0 to quad and box.
        mesh.shape = static_cast<int>(scene.shapes.size());
        scene.shapes.push_back(shape);
        snapshot.meshes.push_back(std::move(mesh));
    }
};

// An 8 × 6 m room, 2.6 m high, with 60 boxes of every pattern on its floor.
BoxRoom room() {
    BoxRoom r;
    const auto texture = [](Texture::Pattern p, Vec3 a, Vec3 b, float scale) {
        Texture t;
        t.pattern = p;
        t.colorA = a;
        t.colorB = b;
        t.scale = scale;
        return t;
    };
    using P = Texture::Pattern;
    // The six planes are the floor, the ceiling and four walls. Their edge vectors are ordered so
    // that each normal points into the room, as on the ceiling, where (8, 0, 0) × (0, 0, 6) points
    // down.
    r.add(texture(P::checker, {0.75f, 0.7f, 0.6f}, {0.35f, 0.3f, 0.25f}, 0.6f), Shape::Kind::plane,
          quad(0, {0, 0, 0}, {8, 0, 0}, {0, 0, -6}));
    r.add(texture(P::solid, {0.9f, 0.9f, 0.9f}, {}, 1), Shape::Kind::plane,
          quad(0, {0, 2.6f, 0}, {8, 0, 0}, {0, 0, 6}));
    r.add(texture(P::bricks, {0.6f, 0.3f, 0.2f}, {0.85f, 0.85f, 0.8f}, 0.25f), Shape::Kind::plane,
          quad(0, {0, 1.3f, -3}, {8, 0, 0}, {0, 2.6f, 0}));
    r.add(texture(P::grid, {0.8f, 0.8f, 0.75f}, {0.3f, 0.3f, 0.35f}, 0.5f), Shape::Kind::plane,
          quad(0, {0, 1.3f, 3}, {-8, 0, 0}, {0, 2.6f, 0}));
    r.add(texture(P::stripes, {0.7f, 0.75f, 0.85f}, {0.5f, 0.55f, 0.7f}, 0.3f), Shape::Kind::plane,
          quad(0, {-4, 1.3f, 0}, {0, 0, -6}, {0, 2.6f, 0}));
    r.add(texture(P::noise, {0.7f, 0.8f, 0.7f}, {0.4f, 0.5f, 0.4f}, 0.4f), Shape::Kind::plane,
          quad(0, {4, 1.3f, 0}, {0, 0, 6}, {0, 2.6f, 0}));
    const P patterns[] = {P::solid, P::checker, P::stripes, P::grid, P::noise, P::bricks};
    // With two triangles for each of the 6 planes and twelve for each of the 60 boxes, the room
    // has 12 + 720 = 732 triangles.
    for (int i = 0; i < 60; ++i) {
        // Ten columns by six rows: the centres run from −3.4 to 3.35 m in x and from −2.4 to 2.35
        // m in z, which keeps them inside the walls.
        const int column = i % 10, row = i / 10;
        // The remainders vary the sizes without a random generator, so each run draws the same
        // room. Box 4 gets w = 0.2 + 0.05 × 1 = 0.25, h = 0.2 + 0.08 × 4 = 0.52 and d = 0.2 + 0.04
        // × 2 = 0.28.
        const float w = 0.2f + 0.05f * static_cast<float>((i * 7) % 9);
        const float h = 0.2f + 0.08f * static_cast<float>((i * 5) % 8);
        const float d = 0.2f + 0.04f * static_cast<float>((i * 3) % 10);
        // Half the height as the centre's y puts the bottom of the box on the floor at y = 0.
        const Vec3 centre{-3.4f + 0.75f * static_cast<float>(column), h / 2,
                          -2.4f + 0.95f * static_cast<float>(row)};
        const float hue = static_cast<float>(i) / 60;
        // The six patterns take turns, ten boxes each, and each box is turned 0.3 radians further
        // than the one before, so their sides meet the camera at different angles.
        r.add(texture(patterns[i % 6], {0.9f - 0.6f * hue, 0.3f + 0.5f * hue, 0.5f},
                      {0.2f, 0.25f + 0.3f * hue, 0.6f - 0.4f * hue}, 0.08f + 0.02f * (i % 5)),
              Shape::Kind::box, box(0, centre, {w, h, d}, 0.3f * static_cast<float>(i)));
    }
    return r;
}

// A walk around the room at eye height, looking across it.
Mat4 cameraAt(std::int64_t frame) {
    // The angle depends on the frame number alone, so runs see the same sequence of views. After
    // 300 frames it has reached 5.98 radians, a little short of a full turn, and starts again at
    // 0.
    const float a = 0.02f * static_cast<float>(frame % 300);
    const Vec3 eye{2.8f * std::cos(a), 1.5f, 2.0f * std::sin(a)};
    // The target lies on the other side of the room's centre: from (2.8, 1.5, 0) the camera looks
    // at (−0.84, 0.6, 0), so the view crosses the boxes and slopes down.
    return Mat4::lookAt(eye, {-eye.x * 0.3f, 0.6f, -eye.z * 0.3f});
}

std::int64_t triangles(const SceneSnapshot& s) {
    std::int64_t n = 0;
    for (const auto& m : s.meshes)
        n += static_cast<std::int64_t>(m.faces.size());
    return n;
}

void report(benchmark::State& state, const SceneSnapshot& snapshot) {
    state.counters["triangles"] = static_cast<double>(triangles(snapshot));
}

void BM_RoomColor(benchmark::State& state) {
    const BoxRoom r = room();
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const SceneRenderer renderer(static_cast<int>(state.range(2)));
    // The intrinsics are scaled from the full format together with the image size, so each size
    // shows the same view and the times differ by pixel count rather than by content.
    const Intrinsics k = fullIntrinsics.scaled(1920, 1440, width, height);
    // One image is allocated before the loop and overwritten by each frame, so its allocation is
    // not measured.
    platform::Image image = platform::Image::forOverwrite(width, height);
    std::int64_t frame = 0;
    for (auto _ : state) {
        // The frame number advances with each iteration, so the mean covers views along the walk
        // instead of one favourable or costly view.
        renderer.renderColor(r.scene, r.snapshot, cameraAt(frame++), k, image);
        // Handing out the pixel pointer and then clobbering memory makes the compiler treat the
        // written pixels as used, so it cannot drop the drawing.
        benchmark::DoNotOptimize(image.pixels.data());
        benchmark::ClobberMemory();
    }
    report(state, r.snapshot);
}
BENCHMARK(BM_RoomColor)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1920, 1440, 1})
    ->Args({1920, 1440, 2})
    ->Args({1280, 960, 1})
    ->Args({1280, 960, 2})
    ->Args({640, 480, 1})
    ->Args({640, 480, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RoomDepth(benchmark::State& state) {
    const BoxRoom r = room();
    const SceneRenderer renderer;
    const Intrinsics k = fullIntrinsics.scaled(1920, 1440, 256, 192);
    std::int64_t frame = 0;
    for (auto _ : state) {
        // The frame number sets the camera and is also passed to the renderer, so it is increased
        // after the call to keep both the same. The depth image is returned new each time, so
        // making it is part of the cost.
        DepthImage depth = renderer.renderDepth(r.scene, r.snapshot, cameraAt(frame), k, 256, 192,
                                                static_cast<std::uint64_t>(frame));
        ++frame;
        benchmark::DoNotOptimize(depth.metres.data());
    }
    report(state, r.snapshot);
}
BENCHMARK(BM_RoomDepth)->UseRealTime()->Unit(benchmark::kMillisecond);

// What one captured frame costs: the colour image and the depth image.
void BM_RoomColorAndDepth(benchmark::State& state) {
    const BoxRoom r = room();
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const SceneRenderer renderer(static_cast<int>(state.range(2)));
    const Intrinsics k = fullIntrinsics.scaled(1920, 1440, width, height);
    const Intrinsics kDepth = fullIntrinsics.scaled(1920, 1440, 256, 192);
    platform::Image image = platform::Image::forOverwrite(width, height);
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Both images use one pose, as they belong to the same captured frame. The number advances
        // after the depth image is done.
        const Mat4 pose = cameraAt(frame);
        renderer.renderColor(r.scene, r.snapshot, pose, k, image);
        DepthImage depth = renderer.renderDepth(r.scene, r.snapshot, pose, kDepth, 256, 192,
                                                static_cast<std::uint64_t>(frame));
        ++frame;
        benchmark::DoNotOptimize(depth.metres.data());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    report(state, r.snapshot);
}
BENCHMARK(BM_RoomColorAndDepth)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 960, 1})
    ->Args({1920, 1440, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_WallPattern(benchmark::State& state) {
    BoxRoom r;
    Texture t;
    // The argument is turned directly into a pattern, so the range registered below must match the
    // values of the enumeration. Adding a pattern there means extending the range here.
    t.pattern = static_cast<Texture::Pattern>(state.range(0));
    t.colorA = {0.8f, 0.5f, 0.3f};
    t.scale = 0.3f;
    // The wall is 2 m in front of a camera at the origin and reaches 10 m to each side. The view
    // covers about 2 × 960 / 1450 = 1.32 m to each side there, so the wall fills the image.
    r.add(t, Shape::Kind::plane, quad(0, {0, 0, -2}, {20, 0, 0}, {0, 20, 0}));
    const SceneRenderer renderer;
    const Intrinsics k = fullIntrinsics.scaled(1920, 1440, 1280, 960);
    platform::Image image = platform::Image::forOverwrite(1280, 960);
    for (auto _ : state) {
        renderer.renderColor(r.scene, r.snapshot, Mat4::identity(), k, image);
        benchmark::DoNotOptimize(image.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WallPattern)
    ->ArgName("pattern")
    ->DenseRange(0, 5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Colour and depth of one captured frame of a built-in scene, over 60
// moments spread along its camera path (snapshots made beforehand).
void BM_BuiltIn(benchmark::State& state, const char* name) {
    const Scene scene = Scene::builtIn(name);
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const SceneRenderer renderer(static_cast<int>(state.range(2)));
    const Intrinsics k = fullIntrinsics.scaled(1920, 1440, width, height);
    const Intrinsics kDepth = fullIntrinsics.scaled(1920, 1440, 256, 192);
    std::vector<std::pair<SceneSnapshot, Mat4>> frames;
    // A camera path without duration would put the 60 moments at time 0; 10 seconds instead still
    // spreads them out, so moving shapes are seen in different places.
    const double duration = scene.camera.duration() > 0 ? scene.camera.duration() : 10;
    for (int i = 0; i < 60; ++i) {
        // The moments start at 0 and stop one step before the end: for 10 seconds the last one is
        // at 9.83.
        const double time = duration * i / 60;
        frames.emplace_back(snapshot(scene, time), scene.camera.poseAt(time));
    }
    platform::Image image = platform::Image::forOverwrite(width, height);
    std::size_t frame = 0;
    for (auto _ : state) {
        // Snapshot and pose were made for the same moment and are taken as a pair. The modulo
        // starts the path again after 60 frames.
        const auto& [shot, pose] = frames[frame % frames.size()];
        renderer.renderColor(scene, shot, pose, k, image);
        DepthImage depth = renderer.renderDepth(scene, shot, pose, kDepth, 256, 192, frame);
        ++frame;
        benchmark::DoNotOptimize(depth.metres.data());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // The count comes from the first moment alone, so it does not show a change in the number of
    // triangles along the path.
    report(state, frames.front().first);
}
// The text after the variant's name is passed to BM_BuiltIn as its second parameter, so one
// function serves several scenes, each with its own list of sizes and thread counts.
BENCHMARK_CAPTURE(BM_BuiltIn, motion, "motion")
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 960, 1})
    ->Args({1280, 960, 2})
    ->Args({1920, 1440, 1})
    ->Args({1920, 1440, 2})
    ->Args({640, 480, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltIn, house, "house")
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 960, 1})
    ->Args({1920, 1440, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltIn, object, "object")
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 960, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
