/*
 * Turns the rooms of a scan into one HouseDocument. Each captured room becomes a record and a set
 * of items tagged through a shared map from element to room, and several rooms are then merged
 * into one structure. The result is returned as a new house, handed to replacingRoom, or appended
 * to a saved house by withAddedRooms. A mismatch of names and rooms, or a room that cannot be
 * encoded, throws HouseError, while merge failures and reached limits become capture notes on a
 * house that is still returned.
 */
#include "VantrelKit/Capture/HouseAssembly.h"

#include "platform/room_capture/RoomCaptureCoding.h"
#include "platform/room_capture/StructureBuilder.h"
#include "platform/text/Text.h"
#include "VantrelKit/Capture/RoomConversion.h"
#include "VantrelKit/HouseEditing/RoomEditing.h"
#include "VantrelKit/Models/HouseError.h"

#include <cmath>
#include <exception>
#include <set>

namespace vantrel {

namespace {

namespace rc = platform::roomcapture;

// Ends with a space because the exception's text is appended directly to it.
const std::string mergeFailed =
    "RoomPlan could not merge these rooms. Individual scans were retained in their shared "
    "capture coordinates; check alignment and duplicates. ";
const std::string mergeEmpty =
    "RoomPlan returned an empty merged model. Individual rooms were retained in their original "
    "positions.";
// This note and replacementInterrupted are for re-recording one room; meshLimit and
// captureInterrupted report the same two conditions for new houses and added rooms.
const std::string replacementMeshLimit =
    "The new surface mesh reached its size limit; some surfaces may be absent.";
const std::string replacementInterrupted =
    "Re-recording was interrupted. Check coverage and doorway alignment.";
const std::string roomsAdded =
    "Added rooms after restoring the saved positioning map. Check doorway alignment. The "
    "existing reference video is retained; this addition has no new video.";
const std::string meshLimit = "The surface mesh reached the memory limit. Later mesh surfaces "
                              "may be missing; RoomPlan room capture continued.";
const std::string captureInterrupted =
    "Capture was interrupted. Check room alignment and coverage.";

// Takes the element lists rather than a room, so a single room and a merged structure go through
// the same conversion.
std::vector<HouseItem> itemsOf(const rc::CapturedElements& elements, const RoomOwnership& owners) {
    return RoomConversion::items(elements.objects, elements.walls, elements.doors, elements.windows,
                                 elements.openings, elements.floors, owners);
}

// Must have run for a room before that room's elements go through itemsOf, which gets the room of
// an item from this map.
void addOwners(const rc::CapturedRoom& room, RoomOwnership& owners) {
    for (const rc::CapturedObject& object : room.objects)
        owners[object.identifier] = room.identifier;
    for (const auto* list : {&room.walls, &room.doors, &room.windows, &room.openings, &room.floors})
        for (const rc::CapturedSurface& surface : *list)
            owners[surface.identifier] = room.identifier;
}

float distance(const HouseItem& a, const HouseItem& b) {
    const Point3 p = a.pose.position();
    const Point3 q = b.pose.position();
    return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
}

// A merged element that no room reported under its identifier (the service
// made it from pieces of several rooms) takes the room of the nearest
// captured item of the same kind and category, if one is near enough.
void assignLostRooms(std::vector<HouseItem>& merged, const std::vector<HouseItem>& captured) {
    for (HouseItem& item : merged) {
        // A room found through the element's identifier is kept; the search by distance is only
        // for items without one.
        if (item.roomID)
            continue;
        const HouseItem* nearest = nullptr;
        // Starting from the radius makes it an exclusive limit: a candidate exactly that far away
        // is not taken. At equal distances the earlier candidate stays. With candidates at half
        // and then a third of the radius, the second wins.
        float best = mergedRoomRadius;
        for (const HouseItem& candidate : captured) {
            if (candidate.kind != item.kind || candidate.category != item.category)
                continue;
            const float d = distance(item, candidate);
            if (d < best) {
                best = d;
                nearest = &candidate;
            }
        }
        // With no match inside the radius the item stays without a room.
        if (nearest)
            item.roomID = nearest->roomID;
    }
}

// Several rooms become one structure; its failures are notes, not errors.
void merge(HouseDocument& document, std::span<const rc::CapturedRoom> rooms,
           const RoomOwnership& owners, const StructureMerge& structureMerge) {
    rc::CapturedStructure structure;
    try {
        // An empty structureMerge falls back to the StructureBuilder.
        structure = structureMerge ? structureMerge(rooms) : rc::StructureBuilder().build(rooms);
    } catch (const std::exception& failure) {
        document.captureNotes.push_back(mergeFailed + failure.what());
        // Leaving here, or on an empty result below, keeps the items collected room by room in
        // document.items.
        return;
    }
    std::vector<HouseItem> merged = itemsOf(structure, owners);
    if (merged.empty()) {
        document.captureNotes.push_back(mergeEmpty);
        return;
    }
    // Must come before the next assignment, since document.items still holds the captured items
    // that the search compares against.
    assignLostRooms(merged, document.items);
    document.items = std::move(merged);
    try {
        document.nativeStructure = rc::encode(structure);
    } catch (const std::exception& failure) {
        document.captureNotes.push_back(mergeFailed + failure.what());
    }
}

// The saved house with the scan's rooms, items and mesh appended; the mesh
// stays within budget, old patches first.
HouseDocument withAddedRooms(const HouseDocument& existing, const HouseDocument& scanned,
                             bool& meshLimitReached, platform::dates::TimePoint now) {
    HouseDocument house = existing;
    std::set<platform::Uuid> roomIDs;
    for (const RoomRecord& room : house.rooms)
        roomIDs.insert(room.id);
    // On a shared id the saved room record wins, and likewise the saved item below; mesh patches
    // go the other way.
    for (const RoomRecord& room : scanned.rooms)
        if (!roomIDs.contains(room.id))
            house.rooms.push_back(room);
    std::set<platform::Uuid> itemIDs;
    for (const HouseItem& item : house.items)
        itemIDs.insert(item.id);
    for (const HouseItem& item : scanned.items)
        if (!itemIDs.contains(item.id))
            house.items.push_back(item);

    // A scanned patch replaces the saved one with the same id, so these ids are left out when the
    // saved patches are gathered.
    std::set<platform::Uuid> newPatches;
    for (const MeshPatch& patch : scanned.mesh)
        newPatches.insert(patch.id);
    // The pointers refer to existing and scanned, not to house, so clearing house.mesh below
    // leaves them valid.
    std::vector<const MeshPatch*> candidates;
    for (const MeshPatch& patch : existing.mesh)
        if (!newPatches.contains(patch.id))
            candidates.push_back(&patch);
    for (const MeshPatch& patch : scanned.mesh)
        candidates.push_back(&patch);
    house.mesh.clear();
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    for (const MeshPatch* patch : candidates) {
        const std::size_t v = vertices + patch->vertexCount();
        const std::size_t t = triangles + patch->triangleCount();
        // The totals grow only when a patch is kept, so a smaller patch can still fit after a
        // large one was skipped. If the limit were 100 vertices, patches of 60, 50 and 30 would
        // keep the first and third: 110 is refused, then 90 fits.
        if (!MeshBudget::fits(v, t)) {
            meshLimitReached = true;
            continue;
        }
        vertices = v;
        triangles = t;
        house.mesh.push_back(*patch);
    }
    house.captureNotes.insert(house.captureNotes.end(), scanned.captureNotes.begin(),
                              scanned.captureNotes.end());
    house.captureNotes.push_back(roomsAdded);
    // The saved structure does not cover the appended rooms, so it is dropped rather than kept out
    // of step with them.
    house.nativeStructure.reset();
    house.modifiedAt = now;
    return house;
}

} // namespace

HouseDocument buildHouse(const HouseAssemblyInput& input, const StructureMerge& structureMerge,
                         platform::dates::TimePoint now) {
    // Names are matched to rooms by index below, so the two lists must have equal length.
    if (input.names.size() != input.rooms.size())
        throw HouseError("Every captured room needs a name.");
    HouseDocument document;
    document.id = platform::Uuid::random();
    RoomOwnership owners;
    for (std::size_t i = 0; i < input.rooms.size(); ++i) {
        const rc::CapturedRoom& room = input.rooms[i];
        RoomRecord record;
        record.id = room.identifier;
        record.name = input.names[i];
        try {
            record.nativeData = rc::encode(room);
        } catch (const std::exception& failure) {
            throw HouseError(failure.what());
        }
        document.rooms.push_back(std::move(record));
        addOwners(room, owners);
    }
    // Runs after the loop above has entered the elements of all rooms in owners. If an id turns up
    // twice, the first item is kept.
    std::set<platform::Uuid> seen;
    for (const rc::CapturedRoom& room : input.rooms)
        for (HouseItem& item : itemsOf(room, owners))
            if (seen.insert(item.id).second)
                document.items.push_back(std::move(item));

    // Trimming comes before cutting, so leading spaces do not use up the character limit. A name
    // of spaces alone becomes empty and falls back to the default.
    const std::string name = platform::text::prefixCharacters(
        platform::text::trimmed(input.houseName), HouseDocument::maxEditedNameCharacters);
    document.name = name.empty() ? "My house" : name;
    document.createdAt = now;
    document.modifiedAt = now;
    for (const auto& [id, patch] : input.patches)
        document.mesh.push_back(patch);
    // A single room needs no merge and keeps its own items.
    if (input.rooms.size() > 1)
        merge(document, input.rooms, owners, structureMerge);

    // Both values are needed to replace a room. A saved house without a room id gets the scan
    // appended, and a room id without a saved house has no effect.
    if (input.existing && input.replacementRoomID) {
        HouseDocument house = replacingRoom(*input.existing, *input.replacementRoomID, document);
        if (input.meshLimitReached)
            house.captureNotes.push_back(replacementMeshLimit);
        if (input.interrupted)
            house.captureNotes.push_back(replacementInterrupted);
        return house;
    }
    // A local copy, because withAddedRooms may also set it when the combined mesh exceeds the
    // budget; it never clears it.
    bool meshLimitReached = input.meshLimitReached;
    HouseDocument house = input.existing
                              ? withAddedRooms(*input.existing, document, meshLimitReached, now)
                              : std::move(document);
    if (meshLimitReached)
        house.captureNotes.push_back(meshLimit);
    if (input.interrupted)
        house.captureNotes.push_back(captureInterrupted);
    return house;
}

} // namespace vantrel
