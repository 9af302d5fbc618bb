#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/room_capture/RoomCapture.h"
#include "platform/time/Dates.h"
#include "VantrelKit/Capture/MeshSnapshot.h"
#include "VantrelKit/Models/HouseDocument.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// What a scan hands over when it is saved: the rooms captured in this scan
// (capture order) with their names, the stored mesh, and whether the scan
// ran short of mesh budget or was interrupted. With `existing` the rooms are
// added to that house, or replace its room `replacementRoomID`.
struct HouseAssemblyInput {
    std::vector<platform::roomcapture::CapturedRoom> rooms;
    std::vector<std::string> names; // one per room
    std::string houseName;
    StoredPatches patches;
    bool meshLimitReached = false;
    bool interrupted = false;
    std::optional<HouseDocument> existing;
    std::optional<platform::Uuid> replacementRoomID;
};

// Merges rooms of one coordinate system into one structure (the
// room-capture service's structure builder); throws with its reason.
using StructureMerge = std::function<platform::roomcapture::CapturedStructure(
    std::span<const platform::roomcapture::CapturedRoom>)>;

// Turns a scan's rooms into one house document: a new house, a saved house
// with rooms added, or a saved house with one room re-recorded. Several
// rooms are merged into one structure (shared walls once) whose items keep
// the room they were captured in; every compromise is written into the
// house's capture notes. The positioning map and the video are not this
// step's business. Throws HouseError when a room cannot be encoded or the
// replacement is refused. `merge` defaults to the service's builder.
HouseDocument buildHouse(const HouseAssemblyInput& input, const StructureMerge& merge = {},
                         platform::dates::TimePoint now = platform::dates::now());

// The radius within which a merged item that lost its room takes the room of
// the nearest captured item of its kind and category.
inline constexpr float mergedRoomRadius = 0.75f;

} // namespace vantrel
