/*
 * Maps the room capture enums to their text names, picks the list a surface category belongs to,
 * and creates the capture session for a depth session. Object categories are translated in both
 * directions through one table, so the two directions cannot drift apart; the other enums are only
 * turned into text, by switches.
 */
#include "platform/room_capture/RoomCapture.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/room_capture/simulated/SimulatedRoomCapture.h"

#include <array>

namespace platform::roomcapture {

namespace {

// Indexed by the numeric value of ObjectCategory, so the names must stay in the order of its
// enumerators.
constexpr std::array<std::string_view, 17> objectNames{
    "storage", "refrigerator", "stove",      "bed",        "sink",  "washerDryer",
    "toilet",  "bathtub",      "oven",       "dishwasher", "table", "sofa",
    "chair",   "fireplace",    "television", "stairs",     "other"};

} // namespace

std::string_view rawValue(ObjectCategory category) {
    // at() throws std::out_of_range for a value beyond the table.
    return objectNames.at(static_cast<std::size_t>(category));
}

// Compares exactly, case included: "sofa" is found, "Sofa" gives nothing.
std::optional<ObjectCategory> objectCategoryFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < objectNames.size(); ++i)
        if (objectNames[i] == raw)
            return static_cast<ObjectCategory>(i);
    return std::nullopt;
}

std::string_view rawValue(SurfaceCategory category) {
    switch (category) {
    case SurfaceCategory::wall:
        return "wall";
    case SurfaceCategory::door:
        return "door";
    case SurfaceCategory::window:
        return "window";
    case SurfaceCategory::opening:
        return "opening";
    case SurfaceCategory::floor:
        return "floor";
    }
    // Reached by a value that matches no enumerator above. With no default label, compilers can
    // warn when a new enumerator lacks a case.
    return "unknown";
}

std::string_view rawValue(Confidence confidence) {
    switch (confidence) {
    case Confidence::low:
        return "low";
    case Confidence::medium:
        return "medium";
    case Confidence::high:
        return "high";
    }
    return "unknown";
}

std::string_view rawValue(Instruction instruction) {
    switch (instruction) {
    case Instruction::normal:
        return "normal";
    case Instruction::moveCloseToWall:
        return "moveCloseToWall";
    case Instruction::moveAwayFromWall:
        return "moveAwayFromWall";
    case Instruction::slowDown:
        return "slowDown";
    case Instruction::turnOnLight:
        return "turnOnLight";
    case Instruction::lowTexture:
        return "lowTexture";
    }
    return "unknown";
}

std::vector<CapturedSurface>& CapturedElements::surfaces(SurfaceCategory category) {
    switch (category) {
    case SurfaceCategory::wall:
        return walls;
    case SurfaceCategory::door:
        return doors;
    case SurfaceCategory::window:
        return windows;
    case SurfaceCategory::opening:
        return openings;
    case SurfaceCategory::floor:
        return floors;
    }
    // A reference has to be returned, so a value outside the cases falls back to the walls.
    return walls;
}

const std::vector<CapturedSurface>& CapturedElements::surfaces(SurfaceCategory category) const {
    // Shares the switch above. The cast does no harm because that overload just selects a member,
    // and the result is const again on return.
    return const_cast<CapturedElements*>(this)->surfaces(category);
}

bool isSupported(const depth::DepthSession& session) {
    // Recognition works on per-frame depth; only the simulated camera's
    // session has a service behind it on this platform.
    const depth::DeviceSupport support = session.support();
    // The flags alone do not suffice: the cast yields null for any other kind of session, even one
    // reporting both features.
    return support.roomCapture && support.sceneDepth &&
           dynamic_cast<const depth::sim::SimulatedDepthSession*>(&session) != nullptr;
}

std::unique_ptr<RoomCaptureSession> makeRoomCaptureSession(depth::DepthSession& session) {
    // Callers get null for an unsupported session. Passing this test also proves the dynamic type,
    // which the unchecked static_cast below depends on.
    if (!isSupported(session))
        return nullptr;
    return std::make_unique<sim::SimulatedRoomCapture>(
        static_cast<depth::sim::SimulatedDepthSession&>(session).scene());
}

} // namespace platform::roomcapture
