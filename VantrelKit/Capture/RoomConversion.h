#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "platform/room_capture/RoomCapture.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/MeshPatch.h"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// Element identifier → room id: which room of the house owns an element.
using RoomOwnership = std::map<platform::Uuid, platform::Uuid>;

// "Storage", "Washer / dryer", …; "Object" for `other`.
std::string categoryName(platform::roomcapture::ObjectCategory category);
// "High", "Medium", "Low"; "Unknown" for any other value.
std::string confidenceText(platform::roomcapture::Confidence confidence);

// Turns what the room-capture service and the depth camera report into the
// house's own records.
struct RoomConversion {
    // Objects first, then walls, doors, windows, openings and floors, each in
    // the given order; names count per category within this call ("Chair 1",
    // "Chair 2", "Wall 1"); an identifier seen before in the call is skipped.
    static std::vector<HouseItem>
    items(std::span<const platform::roomcapture::CapturedObject> objects,
          std::span<const platform::roomcapture::CapturedSurface> walls,
          std::span<const platform::roomcapture::CapturedSurface> doors,
          std::span<const platform::roomcapture::CapturedSurface> windows,
          std::span<const platform::roomcapture::CapturedSurface> openings,
          std::span<const platform::roomcapture::CapturedSurface> floors,
          const RoomOwnership& roomIDs);

    // One mesh anchor as a patch: 12-byte vertices whatever the source's
    // stride, 4-byte indices whatever the source's width. Throws HouseError
    // "A surface mesh piece from the camera is damaged." when the anchor's
    // buffers are shorter than its counts say or its layout is not one the
    // camera uses.
    static MeshPatch mesh(const platform::depth::MeshAnchor& anchor);
};

} // namespace vantrel
