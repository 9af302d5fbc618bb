#include "VantrelKit/DemoHouse/DemoHouseVideo.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/files/WorkingFolder.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ReferenceVideo/ReferenceRecorder.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

namespace {

using platform::depth::Mat4;
using platform::depth::Vec3;
using platform::depth::VideoFormat;
using platform::depth::sim::Keyframe;
using platform::depth::sim::Scene;
using platform::depth::sim::Shape;
using platform::depth::sim::Texture;
using Pattern = Texture::Pattern;

constexpr float radiansToDegrees = 180.0f / 3.14159265358979323846f;

constexpr float eyeHeight = 1.4f;
constexpr float walkingSpeed = 0.5f; // metres per second

// Structure in quiet, unsaturated colours so that every piece of furniture
// stands out by its own hue.
Texture structureTexture(const HouseItem& item, std::size_t index) {
    switch (item.kind) {
    case ItemKind::floor:
        // The two floors differ, so the room boundary shows.
        return index % 2 == 0
                   ? Texture{Pattern::grid, {0.76f, 0.70f, 0.60f}, {0.46f, 0.40f, 0.33f}, 0.5f}
                   : Texture{Pattern::grid, {0.74f, 0.75f, 0.77f}, {0.45f, 0.46f, 0.50f}, 0.3f};
    case ItemKind::wall:
        return index % 2 == 0
                   ? Texture{Pattern::bricks, {0.86f, 0.83f, 0.77f}, {0.62f, 0.60f, 0.57f}, 0.5f}
                   : Texture{Pattern::noise, {0.88f, 0.86f, 0.80f}, {0.70f, 0.68f, 0.63f}, 0.4f};
    case ItemKind::window:
        // Light blue panes with pale bars.
        return {Pattern::grid, {0.62f, 0.80f, 0.95f}, {0.92f, 0.95f, 0.97f}, 0.6f};
    case ItemKind::door:
        return {Pattern::stripes, {0.55f, 0.45f, 0.35f}, {0.45f, 0.36f, 0.28f}, 0.3f};
    case ItemKind::opening:
    case ItemKind::object:
        break;
    }
    return {Pattern::noise, {0.6f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.5f}, 0.3f};
}

// One saturated hue per piece of furniture, each with a pattern of its own
// (the second colour a darker shade of the first, so the hue holds at any
// distance).
const std::array<Texture, 6> objectTextures{{
    {Pattern::checker, {0.82f, 0.16f, 0.14f}, {0.56f, 0.08f, 0.07f}, 0.3f},  // red
    {Pattern::stripes, {0.93f, 0.80f, 0.12f}, {0.72f, 0.58f, 0.05f}, 0.2f},  // yellow
    {Pattern::checker, {0.18f, 0.72f, 0.22f}, {0.08f, 0.46f, 0.12f}, 0.2f},  // green
    {Pattern::grid, {0.10f, 0.72f, 0.74f}, {0.03f, 0.42f, 0.44f}, 0.3f},     // teal
    {Pattern::stripes, {0.22f, 0.36f, 0.92f}, {0.11f, 0.19f, 0.62f}, 0.25f}, // blue
    {Pattern::noise, {0.82f, 0.22f, 0.76f}, {0.52f, 0.08f, 0.48f}, 0.2f},    // magenta
}};

std::string lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

Shape shapeOf(const HouseItem& item, const Texture& texture) {
    const Matrix4 m = item.pose.matrix();
    Shape shape;
    shape.kind = Shape::Kind::box;
    shape.name = item.name;
    shape.category = lowercase(item.isObject() ? item.category : std::string(rawValue(item.kind)));
    shape.size = {item.dimensions.x, item.dimensions.y, item.dimensions.z};
    shape.texture = texture;
    // Items turn about the vertical only: the angle is that of the box's
    // own x axis (first column) seen from above.
    const float yaw = std::atan2(-m[2], m[0]) * radiansToDegrees;
    shape.path.keys = {Keyframe{0, {m[12], m[13], m[14]}, {yaw, 0, 0}, std::nullopt}};
    return shape;
}

// A stop of the walk: where the camera stands (on the floor plan, x and z)
// and the piece of furniture (index among the object items) it looks at.
struct Stop {
    float x, z;
    std::size_t object;
    float pause; // seconds spent standing at the stop
};

// Along the open front of the living room into the kitchen, up to the
// refrigerator and back to the middle of the kitchen, pausing at some stops
// for a steady view.
const std::array<Stop, 7> walk{{
    {-4.4f, 2.1f, 0, 1.0f}, // sofa (and window) from the corner
    {-3.0f, 1.8f, 1, 0.5f}, // coffee table
    {-2.2f, 2.5f, 2, 0.5f}, // armchair
    {0.0f, 2.3f, 3, 0.5f},  // dining table
    {2.9f, 1.9f, 5, 0.5f},  // counter
    {3.0f, 0.0f, 4, 1.0f},  // refrigerator
    {0.6f, -0.4f, 5, 0.0f}, // counter from the middle of the kitchen
}};

Vec3 centre(const HouseItem& item) {
    const Point3 p = item.pose.position();
    return {p.x, p.y, p.z};
}

platform::depth::sim::Path walkThrough(const HouseDocument& house) {
    const std::vector<HouseItem> objects = house.objects();
    auto target = [&](std::size_t object) {
        return objects.empty() ? Vec3{0, 0.5f, 0} : centre(objects[object % objects.size()]);
    };
    platform::depth::sim::Path path;
    double time = 0;
    std::optional<Vec3> previous;
    for (const Stop& stop : walk) {
        const Vec3 position{stop.x, eyeHeight, stop.z};
        if (previous)
            time += platform::depth::length(position - *previous) / walkingSpeed;
        path.keys.push_back({time, position, {}, target(stop.object)});
        if (stop.pause > 0) {
            time += stop.pause;
            path.keys.push_back({time, position, {}, target(stop.object)});
        }
        previous = position;
    }
    return path;
}

} // namespace

static_assert(DemoHouseVideo::framesPerSecond == ReferenceRecorder::framesPerSecond);

bool DemoHouseVideo::sampled(std::uint64_t n, int cameraRate) {
    const auto rate = static_cast<std::uint64_t>(cameraRate);
    const std::uint64_t from = n * DemoHouseVideo::framesPerSecond;
    const std::uint64_t to = (n + 1) * DemoHouseVideo::framesPerSecond;
    const std::uint64_t firstTick = (from + rate - 1) / rate; // tick index, rounded up
    return firstTick * rate < to;
}

Scene DemoHouseVideo::scene(const HouseDocument& house, VideoFormat format) {
    Scene scene;
    scene.name = "demo house";
    scene.description = "The demo house's items as boxes; the camera walks along the living "
                        "room, into the kitchen and back at 0.5 m/s and 1.4 m height.";
    scene.videoFormats = {format};
    scene.light = {{-0.3f, -1.0f, -0.5f}, 0.4f, 0.9f};
    std::size_t objectIndex = 0;
    for (std::size_t i = 0; i < house.items.size(); ++i) {
        const HouseItem& item = house.items[i];
        const Texture texture = item.isObject()
                                    ? objectTextures[objectIndex++ % objectTextures.size()]
                                    : structureTexture(item, i);
        scene.shapes.push_back(shapeOf(item, texture));
    }
    scene.camera = walkThrough(house);
    return scene;
}

std::vector<VideoFrame> DemoHouseVideo::film(const Scene& scene,
                                             const std::filesystem::path& movie) {
    if (scene.videoFormats.empty())
        throw HouseError("The demo scene has no video format.");
    const VideoFormat format = scene.videoFormats.front();
    platform::depth::sim::SimulationOptions options;
    options.seed = scene.seed;
    options.steppedTime = true;
    platform::depth::sim::SimulatedDepthSession camera(scene, options);
    std::string failure;
    platform::depth::DepthSessionCallbacks callbacks;
    callbacks.failed = [&failure](const std::string& message) {
        failure = message;
    };
    // Stepped time: everything happens on this thread.
    camera.setCallbacks(callbacks, [](std::function<void()> call) { call(); });
    // Pictures and poses only: the reference video keeps no depth.
    platform::depth::DepthConfiguration configuration;
    configuration.sceneDepth = false;
    configuration.videoFormat = format;
    camera.run(configuration);

    // The scan's own recorder, stepped by hand: it samples the camera's
    // current frame whenever its 15 Hz timer would have.
    ReferenceRecorder recorder(camera, movie);
    const auto lastFrame =
        static_cast<std::uint64_t>(std::floor(scene.camera.duration() * format.framesPerSecond));
    for (std::uint64_t n = 0; n <= lastFrame; ++n) {
        if (!camera.step()) {
            recorder.discard();
            throw HouseError(failure.empty() ? "The simulated camera delivered no frame."
                                             : failure);
        }
        if (sampled(n, format.framesPerSecond))
            recorder.step();
    }
    ReferenceRecorder::Result video = recorder.finish();
    // A demo cut short (the disk filled up) is no demo.
    if (video.notice) {
        std::filesystem::remove(movie);
        throw HouseError(*video.notice);
    }
    return std::move(video.frames);
}

HouseDocument DemoHouseVideo::save(HouseRepository& houses, VideoFormat format) {
    HouseDocument house = DemoHouse::make();
    const Scene demoScene = scene(house, format);
    houses.prepare();
    // In the library's own folder: a run that is killed leaves a working
    // folder that the library's next start removes.
    const platform::files::WorkingFolder work(houses.root(), "video-" + house.id.text());
    const std::filesystem::path movie = work.path() / "reference.mov";
    house.videoFrames = film(demoScene, movie);
    houses.save(house, movie);
    return house;
}

} // namespace vantrel
