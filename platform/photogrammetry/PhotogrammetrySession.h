#pragma once

#include "platform/depth_session/Math3.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The photo engine: turns the still photos of a scanned object, their exact
// camera records and the scanned surface into a textured model file
// ("textured.usdz"). It stands in for the device's photogrammetry service and
// speaks a vocabulary of the same shape: a configuration, a session on an
// input folder, process() with model-file requests, a stream of outputs and
// cancel(). The input folder's layout is described in README.md ("The photo
// engine").
namespace platform::photogrammetry {

// A triangle mesh in the object's region frame (metres), counter-clockwise
// seen from outside.
struct SurfaceMesh {
    std::vector<depth::Vec3> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

struct Configuration {
    enum class SampleOrdering { unordered, sequential };
    enum class FeatureSensitivity { normal, high };

    // Recorded for the caller's bookkeeping: the engine places photos by
    // their camera records, so neither the order nor feature matching
    // changes what it builds.
    SampleOrdering sampleOrdering = SampleOrdering::unordered;
    FeatureSensitivity featureSensitivity = FeatureSensitivity::normal;
    // The surface only covers the object, so whatever else a photo shows is
    // never projected onto the model; the flag is kept for the caller.
    bool isObjectMaskingEnabled = true;

    // The scanned surface the photos are projected onto. The object's scan
    // holds it in memory, which spares the engine a second mesh file format.
    SurfaceMesh surface;
};

// preview and reduced trade texture detail for size: preview samples the
// photos at a quarter of their resolution, reduced at half; medium, full and
// raw keep the photos' own texel density (shrunk only when the atlas would
// exceed its largest size).
enum class Detail { preview, reduced, medium, full, raw };

struct ModelFileRequest {
    std::filesystem::path destination;
    Detail detail = Detail::medium;
};

struct Output {
    enum class Kind {
        requestProgress,    // fraction
        requestComplete,    // modelFile: the written path
        requestError,       // message
        processingComplete, // the last output of a run
        processingCancelled // the last output of a cancelled run
    };
    Kind kind = Kind::processingComplete;
    double fraction = 0;
    std::filesystem::path modelFile;
    std::string message;
};

// The session could not be created or asked to process; the message is
// written for the person using the program.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One photo's camera: where it looked from and how it projects.
struct CameraRecord {
    std::string file;           // the photo's file name in the input folder
    depth::Mat4 cameraToObject; // looks along its −z, y up in the image
    int width = 0;
    int height = 0;
    float fx = 0, fy = 0, cx = 0, cy = 0;
};

// The camera file of an input folder, checked: every record names a JPEG
// photo of the folder, once. Throws SessionError.
std::vector<CameraRecord> readCameraFile(const std::filesystem::path& inputFolder);

// Writes the camera file of `inputFolder` (the object's capture does this).
void writeCameraFile(const std::filesystem::path& inputFolder,
                     const std::vector<CameraRecord>& cameras);

inline constexpr const char* cameraFileName = "cameras.json";

// Outputs are delivered through a thread-safe queue read in order by the
// caller with nextOutput(), from any one thread; work runs on a background
// thread of the session.
class PhotogrammetrySession {
public:
    // True here: the engine needs no special hardware.
    static bool isSupported();

    // Checks the input folder (JPEG photos in capture order, the camera file)
    // and the configuration's surface; throws SessionError saying what is
    // missing.
    PhotogrammetrySession(std::filesystem::path inputFolder, Configuration configuration);
    // Cancels a run still going and waits for its thread.
    ~PhotogrammetrySession();
    PhotogrammetrySession(const PhotogrammetrySession&) = delete;
    PhotogrammetrySession& operator=(const PhotogrammetrySession&) = delete;

    // Starts building the requested model files in the background; outputs
    // of an earlier run not read by then are dropped. Throws SessionError
    // when a run is still going or no request is given.
    void process(std::vector<ModelFileRequest> requests);

    // Stops the run promptly; it ends with processingCancelled and leaves no
    // model file behind. Harmless when nothing runs.
    void cancel();

    // The next output, waiting for it; nothing once the run has ended and
    // all its outputs were read (or none was started).
    std::optional<Output> nextOutput();

    bool isProcessing() const { return processing_.load(); }
    const Configuration& configuration() const { return configuration_; }
    const std::vector<CameraRecord>& cameras() const { return cameras_; }

private:
    void run(std::vector<ModelFileRequest> requests);
    void push(Output output);

    std::filesystem::path inputFolder_;
    Configuration configuration_;
    std::vector<CameraRecord> cameras_;

    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> processing_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Output> outputs_;
    bool ended_ = true; // no more outputs will be pushed
};

} // namespace platform::photogrammetry
