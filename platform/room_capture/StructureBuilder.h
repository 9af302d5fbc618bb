#pragma once

#include "platform/room_capture/RoomCapture.h"

#include <span>

namespace platform::roomcapture {

// Merges rooms captured in one coordinate system (one depth-camera session)
// into one structure. An element reported by two rooms — the same
// identifier, or for surfaces the same piece of plane (parallel within 5°,
// planes less than 15 cm apart, overlapping by more than half of the
// smaller) — appears once: with its best-confidence estimate when the
// identifier is shared, otherwise as the first room's surface grown to
// cover both.
class StructureBuilder {
public:
    // Throws PlatformError for no rooms, a room given twice, or an
    // identifier that names different kinds of element in two rooms.
    CapturedStructure build(std::span<const CapturedRoom> rooms) const;
};

} // namespace platform::roomcapture
