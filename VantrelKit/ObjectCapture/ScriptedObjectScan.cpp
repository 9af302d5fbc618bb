// Scripted object scans on the simulated camera: the path files and the
// stepped walk through ObjectCaptureModel.
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"

#include "platform/base/PlatformError.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/json/JsonReader.h"
#include "VantrelKit/Capture/ScanModel.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCapture/ObjectCaptureModel.h"

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numbers>

namespace vantrel {

namespace {

namespace sim = platform::depth::sim;
using platform::json::Object;
using platform::json::Value;

// The vase of the built-in "object" scene: its axis and the height of its
// middle (it stands 0.34 m tall on the 0.74 m table).
constexpr float vaseX = 1.4f, vaseZ = 1.4f, vaseMiddle = 0.91f;

} // namespace

// Hands over just the keyframes. How long positioning lasts is not part of the path; the runner
// applies it.
sim::Path ObjectScanPath::path() const {
    sim::Path path;
    path.keys = keys;
    return path;
}

// Reads the walk from JSON. Just "keys" is required: absent entries keep the defaults, and unknown
// names are refused so that a misspelt one is not silently ignored.
ObjectScanPath ObjectScanPath::parse(std::string_view text) {
    const auto document = platform::json::Document::parse(text);
    const Object root = document.root().object();
    root.requireKnownKeys({"positioning", "distance", "size", "keys"});
    ObjectScanPath path;
    if (auto positioning = root.optional("positioning")) {
        path.positioning = positioning->number();
        // A NaN compares false with everything, so `<= 0` alone would let it through; isfinite
        // catches it, and infinity too.
        if (!std::isfinite(path.positioning) || path.positioning <= 0)
            positioning->fail("must be a positive number of seconds");
    }
    if (auto distance = root.optional("distance")) {
        const double metres = distance->number();
        if (!std::isfinite(metres) || metres <= 0)
            distance->fail("must be a positive number of metres");
        path.distance = metres;
    }
    if (auto size = root.optional("size")) {
        const platform::json::Array values = size->array();
        if (values.size() != 3)
            size->fail("must hold three lengths");
        Point3 box{values[0].float32(), values[1].float32(), values[2].float32()};
        // Written as a negated "greater than" so that a NaN length is refused along with zero and
        // negative ones.
        if (!(box.x > 0 && box.y > 0 && box.z > 0))
            size->fail("must hold three positive lengths");
        path.size = box;
    }
    const Value keys = root["keys"];
    sim::appendKeyframes(keys, path.keys);
    if (path.keys.empty())
        keys.fail("must not be empty");
    // Emptiness is checked first because front() and back() need a key. With keys from 0 to 10 s
    // and 2 s of positioning, 8 s remain for capturing; if the last key were at 2 s, nothing would
    // remain and the path is refused.
    if (path.keys.front().time + path.positioning >= path.keys.back().time)
        keys.fail("must go on after the positioning");
    return path;
}

// The check follows symbolic links, so a link to a regular file is accepted. A missing file is not
// refused here; it goes on to readAll.
ObjectScanPath ObjectScanPath::read(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // A FIFO or a device would block or never end.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw platform::PlatformError("Could not read \u201C" + file.string() +
                                      "\u201D: not a regular file");
    return parse(platform::asText(platform::files::readAll(file)));
}

// Builds two rounds at different heights, each lasting `circle` seconds, which must be positive
// because it is a divisor. The whole walk takes 2 + 2 * circle + 1.5 seconds.
ObjectScanPath ObjectScanPath::aroundVase(double circle) {
    constexpr float upperHeight = 0.24f, upperRadius = 0.75f;
    constexpr float lowerHeight = 0.04f, lowerRadius = 0.7f;
    constexpr double descent = 1.5;
    constexpr int steps = 12;
    // What the camera turns from one tick to the next. Both circles start a
    // quarter of it past due +z, so that the ticks' directions stay clear
    // of the bins' edges (every 15°) at frame rates with a whole number of
    // frames a tick.
    const auto tickTurn =
        static_cast<float>(2 * std::numbers::pi * ObjectCaptureModel::tickInterval / circle);
    const platform::depth::Vec3 target{vaseX, vaseMiddle, vaseZ};
    ObjectScanPath path;
    path.positioning = 2;
    // The straight distance from the upper circle to the vase's middle, about 0.787 m, so that the
    // box following the view ray is centred on the vase.
    path.distance = std::hypot(upperHeight, upperRadius);
    // Tight around the vase (0.23 m wide), clear of the table top's corners.
    path.size = Point3{0.32f, 0.42f, 0.32f};
    // Angle 0 is due +z and growing angles go towards +x. Each key looks at the vase's middle,
    // whatever its height and radius.
    const auto at = [&](double time, float angle, float height, float radius) {
        sim::Keyframe key;
        key.time = time;
        key.position = {vaseX + radius * std::sin(angle), vaseMiddle + height,
                        vaseZ + radius * std::cos(angle)};
        key.lookAt = target;
        path.keys.push_back(key);
    };
    const auto turn = [](int step) {
        return static_cast<float>(2 * std::numbers::pi * step / steps);
    };
    // The same place as the first key of the upper round, which comes 2 s later: the camera stands
    // still while the box is placed.
    at(0, tickTurn / 4, upperHeight, upperRadius);
    double time = path.positioning;
    // Thirteen keys, 30° apart. Step 12 repeats the place of step 0 and so closes the circle.
    for (int step = 0; step <= steps; ++step)
        at(time + circle * step / steps, turn(step) + tickTurn / 4, upperHeight, upperRadius);
    time += circle + descent;
    // Three quarters of a tick's turn instead of one puts the lower round's directions between
    // those of the upper: for a 24 s circle it starts at 5.625°, between 1.875° and 9.375°.
    for (int step = 0; step <= steps; ++step)
        at(time + circle * step / steps, turn(step) + tickTurn * 3 / 4, lowerHeight, lowerRadius);
    return path;
}

// Plays a path through a real model in stepped time and returns the saved object. The caller's
// thread steps the camera and waits, while the model lives on its own interface queue. Failures
// come out as exceptions, and an error text from the model takes precedence.
ScriptedObjectScanResult runScriptedObjectScan(ScriptedObjectScanOptions options) {
    if (options.videoFormat)
        options.scene.videoFormats = {*options.videoFormat};
    sim::SimulationOptions simulation;
    simulation.steppedTime = true;
    simulation.seed = options.scene.seed;
    auto session = std::make_unique<sim::SimulatedDepthSession>(options.scene, simulation);
    // Taken before the session moves into the environment; it stays valid as long as the model
    // lives.
    sim::SimulatedDepthSession& camera = *session;
    // At least 1, because the frame period below divides by it.
    const int framesPerSecond = std::max(1, camera.highResolutionFormat().framesPerSecond);

    platform::SerialQueue interface("interface");
    SteppedScanClock clock;
    // Guards `published`, which the interface thread writes and the calling thread copies through
    // current().
    std::mutex mutex;
    ObjectCaptureState published;

    ObjectCaptureModel::Environment environment;
    environment.camera = std::move(session);
    environment.interfaceThread = interface.executor();
    environment.clock = clock.clock();
    environment.saveObject = options.saveObject;
    environment.temporaryFolder = options.temporaryFolder;
    environment.keepAwake = [](bool) {
    };

    std::unique_ptr<ObjectCaptureModel> model;
    interface.sync([&] {
        model = std::make_unique<ObjectCaptureModel>(std::move(environment),
                                                     [&](const ObjectCaptureState& state) {
                                                         std::lock_guard lock(mutex);
                                                         published = state;
                                                     });
        // The settings come before start() and in the same interface task, so no tick can see them
        // half applied.
        if (options.name)
            model->setName(*options.name);
        model->setColored(options.colored);
        if (options.path.distance)
            model->setDistance(*options.path.distance);
        if (const auto& size = options.path.size)
            model->setSize(size->x, size->y, size->z);
        model->start();
    });
    // The model goes on the interface thread, whatever happens here.
    struct Ending {
        platform::SerialQueue& interface;
        std::unique_ptr<ObjectCaptureModel>& model;
        // Runs on a return and on an exception alike. As the last declared of these objects it is
        // destroyed first, while the queue, clock and mutex the model uses still exist.
        ~Ending() {
            interface.sync([&] { model.reset(); });
        }
    } ending{interface, model};

    // The drain may run tasks that start new work, so the wait is repeated after it. It has to be
    // called from outside the interface thread.
    const auto settle = [&] {
        model->waitUntilIdle();
        interface.drain();
        model->waitUntilIdle();
    };
    const auto current = [&] {
        std::lock_guard lock(mutex);
        return published;
    };
    const auto fail = [&](const std::string& otherwise) {
        const ObjectCaptureState state = current();
        throw HouseError(state.error ? *state.error : otherwise);
    };

    settle();
    if (current().phase != ObjectCapturePhase::positioning)
        fail("The depth camera did not start.");

    const sim::Path walk = options.path.path();
    const double period = 1.0 / framesPerSecond;
    double walkTime = options.path.keys.front().time;
    ScriptedObjectScanResult result;
    // Steps through the frames up to and including `end`. The time carries over between calls: at
    // 2 frames a second, positioning from 0 to 2 s takes five frames and capturing goes on at 2.5
    // s. The 1e-9 absorbs rounding from the repeated addition, which could otherwise drop the last
    // frame.
    const auto stepUntil = [&](double end) {
        while (walkTime <= end + 1e-9) {
            camera.setManualPose(walk.poseAt(walkTime));
            if (!camera.step())
                throw HouseError("The camera stopped during the walk.");
            // Advanced after the camera's step, so that a tick falling due finds the new frame.
            interface.sync([&] { clock.advance(period); });
            settle();
            walkTime += period;
            ++result.frames;
        }
    };

    stepUntil(options.path.keys.front().time + options.path.positioning);
    interface.sync([&] { model->beginCapture(); });
    settle();
    // beginCapture() changes nothing while no box is placed, so the phase tells whether it worked.
    if (current().phase != ObjectCapturePhase::capturing)
        fail("The box was never placed: keep the object in view, not straight below or above.");
    stepUntil(options.path.end());

    interface.sync([&] {
        // Read in the same task just before finishing, so the result holds the locked box the mesh
        // is cropped to.
        result.region = model->region();
        model->finish();
    });
    settle();
    const ObjectCaptureState state = current();
    if (state.phase != ObjectCapturePhase::saved || !state.saved)
        fail("The object was not saved.");
    result.saved = *state.saved;
    return result;
}

} // namespace vantrel
