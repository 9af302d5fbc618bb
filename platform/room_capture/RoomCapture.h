#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/depth_session/DepthSession.h"
#include "platform/depth_session/Math3.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The room-capture service: while a person walks through a room with a
// running depth-camera session, it recognises the room's walls, doors,
// windows, openings, floors and furniture, and hands back the captured room.
// Lengths are metres; transforms are element-to-world, column-major like
// every pose of the depth session.
namespace platform::roomcapture {

using depth::Mat4;
using depth::Vec3;

enum class Confidence { low, medium, high };

// What a recognised object is. `other` covers furniture the service sees as
// an object without knowing what it is.
enum class ObjectCategory {
    storage,
    refrigerator,
    stove,
    bed,
    sink,
    washerDryer,
    toilet,
    bathtub,
    oven,
    dishwasher,
    table,
    sofa,
    chair,
    fireplace,
    television,
    stairs,
    other
};

// The five kinds of surface of a room.
enum class SurfaceCategory { wall, door, window, opening, floor };

// Guidance for the person holding the camera.
enum class Instruction {
    normal,
    moveCloseToWall,  // too far from everything to measure it well
    moveAwayFromWall, // so close that little of the room is in view
    slowDown,
    turnOnLight,
    lowTexture // the view shows little but plain surfaces
};

// "storage", "washerDryer", … (the enumerator's name).
std::string_view rawValue(ObjectCategory category);
std::optional<ObjectCategory> objectCategoryFromRaw(std::string_view raw);
std::string_view rawValue(SurfaceCategory category);
std::string_view rawValue(Confidence confidence);
std::string_view rawValue(Instruction instruction);

// Dimensions are along the element's own axes: a surface is `width` along
// its local x, `height` along local y and its thickness along local z (zero
// for a bare plane such as a floor); an object is its box.
struct CapturedObject {
    Uuid identifier;
    ObjectCategory category = ObjectCategory::other;
    Vec3 dimensions;
    Mat4 transform;
    Confidence confidence = Confidence::low;
    friend bool operator==(const CapturedObject&, const CapturedObject&) = default;
};

struct CapturedSurface {
    Uuid identifier;
    SurfaceCategory category = SurfaceCategory::wall;
    Vec3 dimensions;
    Mat4 transform;
    Confidence confidence = Confidence::low;
    friend bool operator==(const CapturedSurface&, const CapturedSurface&) = default;
};

// The six element lists a room and a merged structure share.
struct CapturedElements {
    std::vector<CapturedObject> objects;
    std::vector<CapturedSurface> walls;
    std::vector<CapturedSurface> doors;
    std::vector<CapturedSurface> windows;
    std::vector<CapturedSurface> openings;
    std::vector<CapturedSurface> floors;

    std::vector<CapturedSurface>& surfaces(SurfaceCategory category);
    const std::vector<CapturedSurface>& surfaces(SurfaceCategory category) const;
    friend bool operator==(const CapturedElements&, const CapturedElements&) = default;
};

struct CapturedRoom : CapturedElements {
    Uuid identifier;
    friend bool operator==(const CapturedRoom&, const CapturedRoom&) = default;
};

// Several rooms of one coordinate system as one: elements that two rooms
// share (the wall between them, seen from both sides) appear once.
struct CapturedStructure : CapturedElements {
    std::vector<Uuid> rooms; // the merged rooms' identifiers, in the order given
    friend bool operator==(const CapturedStructure&, const CapturedStructure&) = default;
};

// One element as the capture last estimated it, with how much of it the
// camera has seen (0…1 of the surface that can be seen from one side).
struct ObservedElement {
    Uuid identifier;
    std::optional<ObjectCategory> object;   // set for objects
    std::optional<SurfaceCategory> surface; // set for surfaces
    Vec3 dimensions;
    Mat4 transform;
    float seenFraction = 0;
    friend bool operator==(const ObservedElement&, const ObservedElement&) = default;
};

// What a capture ends with: the raw observations, which RoomBuilder turns
// into the final room.
struct CapturedRoomData {
    Uuid identifier;
    std::vector<ObservedElement> elements; // in the order they were first reported
    friend bool operator==(const CapturedRoomData&, const CapturedRoomData&) = default;
};

struct RoomCaptureConfiguration {
    // Off: no instructions are provided.
    bool coachingEnabled = true;
};

// The service's callbacks, run one at a time on the executor handed in with
// them, in the order the events happened.
struct RoomCaptureCallbacks {
    // The room as captured so far (after each change).
    std::function<void(const CapturedRoom&)> roomUpdated;
    // A new instruction (only when it differs from the previous one).
    std::function<void(Instruction)> instructionProvided;
    // The capture ended: with the room's data after stop(), or with an error
    // message (no data) when it failed.
    std::function<void(std::optional<CapturedRoomData> data, const std::string& error)> ended;
};

// A room capture on a depth-camera session the owner runs.
//
// The service sees the camera through the owner: the owner forwards each
// frame its DepthSession delivers to frameUpdated(). The depth session keeps
// its single set of callbacks (whose executor and frame-dropping rules its
// callers rely on) and the owner stays in charge of the session's lifetime;
// a room capture that stops leaves the depth session running, so that the
// next room continues the same coordinate system.
//
// Operations and frameUpdated() are called from the owner's thread; the
// callbacks arrive through the executor.
class RoomCaptureSession {
public:
    virtual ~RoomCaptureSession() = default;

    virtual void setCallbacks(RoomCaptureCallbacks callbacks, depth::Executor executor) = 0;
    // Starts capturing a new room (with a new identifier). Ignored while
    // running.
    virtual void run(const RoomCaptureConfiguration& configuration) = 0;
    // Ends the capture: `ended` follows with the room's data. Ignored when not
    // running.
    virtual void stop() = 0;
    virtual bool running() const = 0;

    // The next frame of the depth session the capture runs on.
    virtual void frameUpdated(const depth::FramePointer& frame) = 0;
};

// Whether the device offers room capture on this depth session.
bool isSupported(const depth::DepthSession& session);

// The service for `session`, which must outlive it; none when unsupported.
std::unique_ptr<RoomCaptureSession> makeRoomCaptureSession(depth::DepthSession& session);

} // namespace platform::roomcapture
