#pragma once

#include "platform/base/Bytes.h"
#include "platform/depth_session/DepthFrame.h"
#include "platform/depth_session/VideoFormat.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::depth {

// Where a session's callbacks run: the caller hands in a function that
// queues a task on its own thread (the interface thread, or a serial queue).
using Executor = std::function<void(std::function<void()>)>;

// What the device can do.
struct DeviceSupport {
    bool sceneDepth = false;         // per-frame depth and confidence
    bool meshReconstruction = false; // mesh anchors
    bool roomCapture = false;        // the room-capture service
};

enum class CameraAuthorization { notDetermined, authorized, denied, restricted };

// How much of the surroundings the positioning map covers.
enum class MappingStatus { notAvailable, limited, extending, mapped };

struct DepthConfiguration {
    bool horizontalPlaneDetection = false;
    bool verticalPlaneDetection = false;
    bool meshReconstruction = false;
    bool sceneDepth = false;
    // A positioning map saved by an earlier session: tracking relocalises
    // against it and the session continues its coordinate system.
    std::optional<Bytes> initialPositioningMap;
    // Not set: the device's default format (its first).
    std::optional<VideoFormat> videoFormat;
};

// The session's four callbacks. They run on the executor given with them,
// one at a time and in the order the events happened.
struct DepthSessionCallbacks {
    std::function<void(const FramePointer&)> frameUpdated;
    std::function<void(const std::string& message)> failed;
    std::function<void()> interrupted;
    std::function<void()> interruptionEnded;
};

// A device's depth camera session: camera images with poses, per-pixel depth
// with confidence and surface mesh pieces, in one world coordinate system
// that lasts while the session runs.
//
// Operations are called from the owner's thread; callbacks arrive through
// the executor. Running again with a new configuration restarts tracking.
class DepthSession {
public:
    virtual ~DepthSession() = default;

    virtual DeviceSupport support() const = 0;

    virtual CameraAuthorization authorization() const = 0;
    // Asks the person when undecided; the answer arrives on the executor of
    // the callbacks (or at once when there is none).
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    // The formats the camera offers, the device's default first.
    virtual std::vector<VideoFormat> supportedVideoFormats() const = 0;
    // The format recommended for capturing single high-resolution frames.
    virtual VideoFormat highResolutionFormat() const = 0;

    virtual void setCallbacks(DepthSessionCallbacks callbacks, Executor executor) = 0;

    virtual void run(const DepthConfiguration& configuration) = 0;
    virtual void pause() = 0;
    virtual void removeAnchor(const Uuid& id) = 0;

    // The latest frame; none before the first frame after run().
    virtual FramePointer currentFrame() const = 0;
    // One frame at the high-resolution format. It may fail (the message
    // says why); the current frame then serves. The answer arrives on the
    // callbacks' executor.
    virtual void captureHighResolutionFrame(
        std::function<void(FramePointer frame, std::string error)> answer) = 0;

    // The positioning map of the running session as opaque bytes (under
    // 40,000,000), or an error message while mapping is insufficient. The
    // answer arrives on the callbacks' executor.
    virtual void
    getPositioningMap(std::function<void(std::optional<Bytes> map, std::string error)> answer) = 0;
    virtual MappingStatus mappingStatus() const = 0;
};

} // namespace platform::depth
