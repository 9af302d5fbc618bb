#pragma once

#include "platform/depth_session/simulated/Scene.h"
#include "platform/room_capture/RoomCapture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::roomcapture::sim {

// Makes a capture end with an error, for trying the callers' handling.
struct InjectedFailure {
    double afterSeconds = 0; // of frame time after the capture's first frame
    std::string message;
};

struct SimulatedRoomCaptureOptions {
    std::optional<InjectedFailure> failure;
};

// Room capture on the simulated camera's scene. The scene's shapes with a
// category are the elements to recognise; the forwarded frames decide what
// has been seen.
//
// - Room: at its first frame with normal tracking the capture settles on the
//   scene room 0.75 m ahead of the camera (the room it looks into from a
//   doorway), else the room it stands in; a scene without rooms is one
//   room. It then reports only that room's elements: shapes of the room,
//   and walls, doors, windows and openings on its boundary (a wall between
//   two rooms belongs to both).
// - Seeing: each element carries sample points on its faces, about 25 per
//   square metre. A few times a second (every `updateInterval` of frame
//   time) the points not yet seen are projected into the frame's depth map;
//   a point facing the camera whose measured depth agrees with its own
//   distance counts as seen. An element's seen share is that of its better
//   side (surfaces) or of its faces but the bottom (objects). It is reported
//   from `reportFraction` on (and 4 points), and its confidence rises with
//   the share (RoomBuilder's thresholds).
// - Error: sizes and poses are the truth with a deterministic error per
//   element (from a hash of its identifier): up to 1.8 % of each size, 1.5 cm
//   per axis of position and 0.6° of heading while little is seen, shrinking
//   to a third of that when all is seen.
// - Identifiers: name-based from the scene's seed and name and the shape's
//   index and name, the same in every run.
// - Instructions, by priority: slowDown (over 1 m/s or 90°/s between
//   updates, or tracking lost to motion), turnOnLight (the scene's light,
//   ambient plus intensity, below 0.3), lowTexture (tracking finds too few
//   features), moveAwayFromWall (median depth under 0.5 m),
//   moveCloseToWall (median depth over 4.5 m or most of the view beyond
//   the sensor's reach), else normal.
// - Moving shapes are never reported.
class SimulatedRoomCapture final : public RoomCaptureSession {
public:
    static constexpr double updateInterval = 0.15; // seconds of frame time
    static constexpr float reportFraction = 0.1f;
    static constexpr float sampleSpacing = 0.2f; // metres

    explicit SimulatedRoomCapture(depth::sim::Scene scene,
                                  SimulatedRoomCaptureOptions options = {});
    ~SimulatedRoomCapture() override;

    void setCallbacks(RoomCaptureCallbacks callbacks, depth::Executor executor) override;
    void run(const RoomCaptureConfiguration& configuration) override;
    void stop() override;
    bool running() const override;
    void frameUpdated(const depth::FramePointer& frame) override;

    // The scene room this capture settled on ("" for a scene without rooms);
    // none before it has.
    std::optional<std::string> roomName() const;
    // The scene's shapes (indices) that the room it settled on is made of:
    // what it reports once seen. Empty before it has settled. For checking
    // that a walk through a room sees all of it.
    std::vector<std::size_t> roomShapes() const;
    // The identifier the capture reports for the scene's shape `index`; nil
    // for a shape that is never reported (no category, or moving).
    Uuid elementIdentifier(std::size_t shapeIndex) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::roomcapture::sim
