#pragma once

#include "platform/depth_session/DepthSession.h"
#include "VantrelKit/Capture/ScanModel.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/Pose.h"
#include "VantrelKit/ObjectColors/ObjectPhoto.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Where an object scan stands, in the order a scan walks through them.
enum class ObjectCapturePhase { ready, positioning, capturing, interrupted, saving, saved };

// What the object scan screen shows. Changed only on the interface thread.
struct ObjectCaptureState {
    ObjectCapturePhase phase = ObjectCapturePhase::ready;
    std::string name = "My object";
    bool colored = true;   // "Colored"; false: "Pure LiDAR"
    double distance = 0.8; // metres from the camera to the region centre while positioning
    double width = 0.6;    // region size along its x axis, metres
    double height = 0.6;   // along its y axis (vertical)
    double depth = 0.6;    // along its z axis
    // The live camera view exists (the model's camera() is running for it).
    bool captureView = false;
    int photoCount = 0;
    int directions = 0; // covered direction bins, 0–24
    std::string status = "Aim at the centre of the object and fit the box around it.";
    std::optional<std::string> error;
    std::optional<ObjectAsset> saved;

    // The wireframe box as the live view draws it: the region's transform
    // (region-to-world) and its full size; none until a tick placed it.
    std::optional<Pose> box;
    Point3 boxSize{0.6f, 0.6f, 0.6f};

    friend bool operator==(const ObjectCaptureState&, const ObjectCaptureState&) = default;
};

// One scan of a single object with the depth camera. Positioning: a box
// follows the camera `distance` metres along its view ray; capturing: the
// box is locked, the model counts the horizontal directions the object was
// seen from and, for a colored scan, takes still photos; finishing crops the
// camera's reconstructed mesh to the box (in the box's own frame), colours
// it from the photos and saves it with them.
//
// Plain C++, like ScanModel: every public operation is called on the
// interface thread; the session's answers, timer ticks and background work
// come back there before they change anything. Photos are encoded and
// written one at a time on their own queue ("Vantrel.photos"); the object
// is built and saved on another ("Vantrel.object").
class ObjectCaptureModel {
public:
    struct Environment {
        // The camera; none: the device has no depth camera.
        std::unique_ptr<platform::depth::DepthSession> camera;
        // Queues a task on the interface thread; called from any thread.
        platform::depth::Executor interfaceThread;
        ScanClock clock;
        // Saves the finished object with a copy of the photo folder (when
        // there are photos). Defaults to ObjectStore::shared(). Runs on the
        // object queue.
        std::function<void(const ObjectAsset&, const std::optional<std::filesystem::path>&)>
            saveObject;
        // Bytes free on the volume holding a path; none: not known.
        // Defaults to platform::freeSpace.
        std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace;
        // Where the photo folder is made ("VantrelObject-" + UUID); empty:
        // the system's temporary folder.
        std::filesystem::path temporaryFolder;
        // Interface thread: keep the screen awake (true) or let it dim.
        std::function<void(bool)> keepAwake;
    };

    // The tick's period, seconds.
    static constexpr double tickInterval = 0.5;
    static constexpr int maximumPhotos = 200;
    static constexpr int directionBins = 24;
    // A photo needs the camera this far (metres) from the last one, or
    // turned so far that the two viewing directions' cosine is at most this.
    static constexpr float photoSpacing = 0.035f;
    static constexpr float photoDirectionCosine = 0.994f;
    static constexpr std::uint64_t minimumFreeSpace = 150'000'000;
    static constexpr std::size_t maximumVertices = 2'000'000;
    static constexpr std::size_t maximumTriangles = 4'000'000;
    static constexpr int photoQuality = 95;
    static constexpr std::size_t maximumNameLength = 200;
    // The camera records of the photos, beside them in the photo folder.
    static constexpr const char* cameraRecordsFileName = "cameras.json";

    // `published` is called on the interface thread after every change of
    // state().
    ObjectCaptureModel(Environment environment,
                       std::function<void(const ObjectCaptureState&)> published);
    ~ObjectCaptureModel(); // shuts the session down; the photo folder goes unless saving holds it

    // Interface thread.
    const ObjectCaptureState& state() const;
    bool supported() const;
    // The region while positioning or once locked (region-to-world) and its
    // size; the identity and 0.6 m each before the first tick placed it.
    Pose region() const;
    Point3 regionSize() const;
    const std::vector<ObjectPhoto>& photos() const;
    // The "Images" folder of the photos; none before start().
    std::optional<std::filesystem::path> images() const;

    void setName(std::string name);
    void setColored(bool colored);
    void setDistance(double metres);
    void setSize(double width, double height, double depth);
    // The person has read the error.
    void clearError();

    void start();
    void beginCapture();
    void finish();
    void interrupt();
    void discard();

    // The camera (none without one), for the live view and for drivers that
    // move a simulated camera.
    platform::depth::DepthSession* camera() const;

    // Returns once the work begun so far (the camera permission, photos,
    // building and saving the object, removing the photo folder) has come
    // back to the interface thread. Any thread but the interface thread,
    // which must keep running.
    void waitUntilIdle();

    // --- The rules of the tick, for the model and its tests ---

    // The region that follows a camera (camera-to-world) while positioning:
    // level axes, z pointing horizontally back towards the camera, centred
    // `distance` metres along the view ray. None when the camera looks
    // (almost) straight up or down.
    static std::optional<Matrix4> followingRegion(const Matrix4& camera, double distance);
    // The direction bin 0–23 of a camera offset `d` (camera position minus
    // region centre) in region-independent world axes.
    static int directionBin(const Point3& d);
    // Whether a photo at `position` looking along `direction` (unit) is too
    // similar to the last one to be taken.
    static bool similarToLast(const Point3& position, const Point3& direction,
                              const Point3& lastPosition, const Point3& lastDirection);
    // The photos' camera records as "cameras.json", the camera file the
    // photo engine reads: {"cameras": [...]}, per photo its file name, its
    // camera-to-region "pose" (16 column-major floats), image size,
    // intrinsics and ticks.
    static std::string cameraRecords(const std::vector<ObjectPhoto>& photos, const Pose& region);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace vantrel
