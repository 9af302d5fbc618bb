#pragma once

#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/VideoFormat.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/Pose.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// How a scripted object scan moves the camera and fits the box: a camera
// path whose first `positioning` seconds aim the box (it follows the camera
// `distance` metres along its view ray) and whose rest is the walk around
// the object with the box locked. Path files are JSON (format in README.md,
// "Object scan paths").
struct ObjectScanPath {
    double positioning = 2;         // seconds; more than the camera's start-up
    std::optional<double> distance; // none: the model's default
    std::optional<Point3> size;     // full width, height, depth; none: the default
    std::vector<platform::depth::sim::Keyframe> keys; // camera-to-world, in time order

    platform::depth::sim::Path path() const;
    double end() const { return keys.empty() ? 0 : keys.back().time; }

    // Throws platform::json::DecodeError naming the key path of the fault,
    // or platform::PlatformError when the file cannot be read.
    static ObjectScanPath read(const std::filesystem::path& file);
    static ObjectScanPath parse(std::string_view json);

    // A walk around the built-in "object" scene's vase: aimed from the
    // upper ring, one full circle 0.24 m above the vase's middle, down, and
    // one circle level with it, `circleSeconds` a circle (6 or more keeps
    // tracking normal). The lower circle is turned by half of what the
    // camera turns between two ticks, so that with 6 s circles (12 ticks
    // each) the two together still meet every one of the 24 direction bins
    // when the frame rate is even (the ticks then see frames a constant
    // time apart).
    static ObjectScanPath aroundVase(double circleSeconds = 12);
};

struct ScriptedObjectScanOptions {
    platform::depth::sim::Scene scene;
    ObjectScanPath path;
    bool colored = true;
    std::optional<std::string> name; // none: the model's default
    // The camera's only format; none: the scene's (or the device's) own.
    std::optional<platform::depth::VideoFormat> videoFormat;
    std::filesystem::path temporaryFolder; // empty: the system's
    // Saves the finished object with its photo folder (the model's
    // saveObject); none: the shared object store.
    std::function<void(const ObjectAsset&, const std::optional<std::filesystem::path>&)> saveObject;
};

struct ScriptedObjectScanResult {
    ObjectAsset saved;
    Pose region; // region-to-world, as locked for the walk
    int frames = 0;
};

// Performs a scripted object scan on the simulated camera in stepped time,
// through ObjectCaptureModel as the scan screen drives it, with a serial
// queue as the interface thread: start(), the positioning part of the path,
// beginCapture(), the walk, finish(), and the wait for the saved object.
// Each frame and every tick it fell due for (photos included) is handled
// before the next frame is rendered, so a run repeats exactly. Throws
// HouseError with the model's message when the scan fails.
ScriptedObjectScanResult runScriptedObjectScan(ScriptedObjectScanOptions options);

} // namespace vantrel
