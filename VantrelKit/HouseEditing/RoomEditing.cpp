/*
 * Takes a single room out of a house as a new document, and puts a newly recorded room in the
 * place of an old one. Both functions leave their inputs unchanged and return a new document. They
 * select items by room id, derive a box from those items and crop the meshes with it, so the mesh
 * follows the items and not the room record.
 */
#include "VantrelKit/HouseEditing/RoomEditing.h"

#include "platform/text/Text.h"
#include "VantrelKit/HouseEditing/RoomBounds.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <set>

namespace vantrel {

namespace {

platform::dates::TimePoint now() {
    // Stored documents keep whole seconds; a result that is saved and loaded
    // again then compares equal.
    return platform::dates::wholeSeconds(platform::dates::now());
}

std::vector<RoomRecord>::const_iterator findRoom(const HouseDocument& house,
                                                 const platform::Uuid& roomID) {
    // Gives the end iterator when no room has the id, so callers must compare before they
    // dereference.
    return std::find_if(house.rooms.begin(), house.rooms.end(),
                        [&](const RoomRecord& room) { return room.id == roomID; });
}

} // namespace

HouseDocument exportingRoom(const HouseDocument& house, const platform::Uuid& roomID) {
    const auto room = findRoom(house, roomID);
    if (room == house.rooms.end())
        throw HouseError("Choose a room to export.");

    std::vector<HouseItem> items;
    for (const HouseItem& item : house.items)
        if (item.roomID == roomID)
            items.push_back(item);

    HouseDocument result;
    result.formatVersion = 1;
    result.id = platform::Uuid::random();
    // A house name at its 500-character limit plus the room name would make
    // a document that no export accepts; the combined name is cut to the limit.
    result.name = platform::text::prefixCharacters(house.name + " - " + room->name,
                                                   HouseDocument::maxNameCharacters);
    result.createdAt = now();
    result.modifiedAt = result.createdAt;
    // The room keeps its id, since the copied items still refer to it.
    result.rooms = {*room};
    result.isDemo = house.isDemo;
    result.notes = "Room exported from " + house.name +
                   ". Raw mesh is cropped to the room's bounds; shared boundaries may include "
                   "nearby surfaces. House-wide reference video is omitted.";
    // A room without items has no bounds and is exported without mesh.
    if (const auto bounds = RoomBounds::of(items)) {
        for (const MeshPatch& patch : house.mesh)
            if (auto part = cropped(patch, *bounds, true))
                result.mesh.push_back(std::move(*part));
    }
    // Moved only now because the bounds above are computed from this list.
    result.items = std::move(items);
    return result;
}

HouseDocument replacingRoom(const HouseDocument& house, const platform::Uuid& roomID,
                            const HouseDocument& replacement) {
    const auto oldRoom = findRoom(house, roomID);
    if (oldRoom == house.rooms.end() || replacement.rooms.size() != 1)
        throw HouseError("A replacement must contain exactly one room.");
    const std::string oldName = oldRoom->name;
    // The iterator belongs to house; the copy needs the position as an index.
    const auto roomIndex = static_cast<std::size_t>(oldRoom - house.rooms.begin());

    HouseDocument result = house;

    RoomRecord newRoom = replacement.rooms.front();
    // With the old id and name kept, the room stays the same one to the rest of the house.
    newRoom.id = roomID;
    newRoom.name = oldName;
    result.rooms[roomIndex] = std::move(newRoom);

    std::vector<HouseItem> rehomed = replacement.items;
    for (HouseItem& item : rehomed)
        item.roomID = roomID;

    std::vector<HouseItem> oldItems;
    std::vector<HouseItem> others;
    for (const HouseItem& item : house.items)
        (item.roomID == roomID ? oldItems : others).push_back(item);

    // An incoming item whose id is already used in another room is left out: with A and B
    // elsewhere and B and C coming in, the result holds A, B and C. Ids shared with the old room's
    // items do not clash, as those are removed.
    std::set<platform::Uuid> otherIDs;
    for (const HouseItem& item : others)
        otherIDs.insert(item.id);
    result.items = others;
    for (const HouseItem& item : rehomed)
        if (!otherIDs.contains(item.id))
            result.items.push_back(item);

    // The box spans the old and the new items: if one reaches from x = 0 to 4 and the other to 5,
    // it covers -0.05 to 5.05. The old surface is then cleared even where the new room is smaller.
    std::vector<HouseItem> boundsItems = oldItems;
    boundsItems.insert(boundsItems.end(), rehomed.begin(), rehomed.end());
    const auto bounds = RoomBounds::of(boundsItems);
    if (!bounds)
        throw HouseError("No geometry was found for the replacement room.");

    // The old mesh is kept outside the box and the new mesh inside it, so no triangle centroid of
    // the two falls in the same region.
    result.mesh.clear();
    for (const MeshPatch& patch : house.mesh)
        if (auto part = cropped(patch, *bounds, false))
            result.mesh.push_back(std::move(*part));
    for (const MeshPatch& patch : replacement.mesh)
        if (auto part = cropped(patch, *bounds, true))
            result.mesh.push_back(std::move(*part));

    result.nativeStructure.reset();
    result.captureNotes.insert(result.captureNotes.end(), replacement.captureNotes.begin(),
                               replacement.captureNotes.end());
    result.captureNotes.push_back(
        "Re-recorded " + oldName +
        ". Objects in that room were replaced. Raw mesh was replaced within its bounds; check "
        "shared doorway surfaces. Existing reference video shows the earlier recording.");
    result.modifiedAt = now();

    // Validation comes last, on the complete result. If it throws, the caller's house is untouched
    // because the work was done on a copy.
    result.validate();
    return result;
}

} // namespace vantrel
