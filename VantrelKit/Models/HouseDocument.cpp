/*
 * Checks, edits and converts a house document held as a plain value. Validation runs from
 * whole-document limits down to single records and stops at the first failure by throwing
 * HouseError, so the order of the checks decides which message is reported. Named meshes share the
 * same helpers and thus the same rules. The edits touch the modification time only when something
 * really changed. JSON conversion does not validate, so a caller that needs a valid document must
 * call validate as well.
 */
#include "VantrelKit/Models/HouseDocument.h"

#include "platform/text/Text.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseJson.h"

#include <cmath>
#include <unordered_set>

namespace vantrel {

namespace {

const char* const invalidRecords = "The house contains invalid or duplicate records.";

// Works for any record type with an `id`. The insert reports false for an id already in the set,
// so the scan ends at the first repeat.
template <typename Records> bool hasDuplicateIDs(const Records& records) {
    std::unordered_set<platform::Uuid, platform::UuidHash> seen;
    seen.reserve(records.size());
    for (const auto& record : records)
        if (!seen.insert(record.id).second)
            return true;
    return false;
}

// Accepts 1 to 500 characters, counted as characters and not as bytes, so accented text is not
// penalised.
bool validName(std::string_view name) {
    return !name.empty() &&
           platform::text::characterCount(name) <= HouseDocument::maxNameCharacters;
}

// Size limits first, then each patch's own structure.
void validateMesh(std::span<const MeshPatch> mesh) {
    std::size_t vertexTotal = 0;
    std::size_t triangleTotal = 0;
    for (const MeshPatch& patch : mesh) {
        vertexTotal += patch.vertexCount();
        triangleTotal += patch.triangleCount();
    }
    // The totals cover the whole mesh, so many small patches can exceed a limit together. Exactly
    // 2,000,000 vertices still pass; one more fails.
    if (mesh.size() > HouseDocument::maxMeshPatches || vertexTotal > HouseDocument::maxVertices ||
        triangleTotal > HouseDocument::maxTriangles)
        throw HouseError("The surface mesh exceeds this version's size limit.");
    for (const MeshPatch& patch : mesh)
        if (!patch.valid())
            throw HouseError("A surface mesh is damaged.");
}

// Zero is allowed because a wall may have no depth. NaN, infinity and negative sizes fail.
bool validSize(float v) {
    return std::isfinite(v) && v >= 0 && v <= HouseDocument::maxItemSize;
}

// The focal lengths must be positive, but the principal point may be any finite value, even
// outside the image.
bool validFrame(const VideoFrame& frame) {
    auto sideOK = [](std::int64_t side) {
        return side >= 1 && side <= HouseDocument::maxFrameSide;
    };
    return sideOK(frame.width) && sideOK(frame.height) && frame.camera.valid() &&
           std::isfinite(frame.fx) && std::isfinite(frame.fy) && std::isfinite(frame.cx) &&
           std::isfinite(frame.cy) && frame.fx > 0 && frame.fy > 0;
}

} // namespace

// Returns copies, so changing them leaves the document as it is.
std::vector<HouseItem> HouseDocument::objects() const {
    std::vector<HouseItem> result;
    for (const HouseItem& item : items)
        if (item.isObject())
            result.push_back(item);
    return result;
}

double HouseDocument::videoDuration() const {
    // Relies on the frames being in time order, which validate enforces; the last one is then the
    // latest.
    return videoFrames.empty() ? 0.0 : videoFrames.back().seconds();
}

void HouseDocument::validate() const {
    if (worldMap && worldMap->size() > maxWorldMapBytes)
        throw HouseError("The positioning map exceeds the supported size.");
    if (formatVersion != 1)
        throw HouseError("This house uses an unsupported file version.");
    if (!validName(name) || rooms.size() > maxRooms || items.size() > maxItems)
        throw HouseError(invalidRecords);
    // Runs after the room and item limits, which bound the work for those two. Mesh ids are
    // checked before mesh sizes, so a mesh failing both reports this message.
    if (hasDuplicateIDs(items) || hasDuplicateIDs(rooms) || hasDuplicateIDs(mesh))
        throw HouseError(invalidRecords);

    // Collected once so that each item's room is a single lookup. An item without a room passes;
    // one naming an unknown room fails.
    std::unordered_set<platform::Uuid, platform::UuidHash> roomIDs;
    for (const RoomRecord& room : rooms)
        roomIDs.insert(room.id);
    for (const HouseItem& item : items) {
        const bool ok = item.pose.valid() && validSize(item.dimensions.x) &&
                        validSize(item.dimensions.y) && validSize(item.dimensions.z) &&
                        (!item.roomID || roomIDs.contains(*item.roomID));
        if (!ok)
            throw HouseError("An object's dimensions or position are invalid.");
    }

    validateMesh(mesh);

    if (videoFrames.size() > maxVideoFrames)
        throw HouseError("Too many video frames in this house.");
    // Starting at −1 lets the first frame have tick 0. Ticks must strictly increase, so 0, 5, 5
    // fails at the third frame.
    std::int64_t previous = -1;
    for (const VideoFrame& frame : videoFrames) {
        if (frame.ticks <= previous || !validFrame(frame))
            throw HouseError("The reference video's camera records are invalid.");
        previous = frame.ticks;
    }
}

void HouseDocument::validateNamedMesh(std::string_view name, std::span<const MeshPatch> mesh) {
    if (!validName(name) || hasDuplicateIDs(mesh))
        throw HouseError(invalidRecords);
    validateMesh(mesh);
}

bool HouseDocument::removeObject(const platform::Uuid& itemID) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        // A structure item with this id is passed over and the search goes on.
        if (it->id == itemID && it->isObject()) {
            // Erasing invalidates the iterator, so the loop must not continue after this.
            items.erase(it);
            modifiedAt = platform::dates::now();
            return true;
        }
    }
    return false;
}

void HouseDocument::renameRoom(const platform::Uuid& roomID, std::string_view newName) {
    const std::string trimmed = platform::text::trimmed(newName);
    if (trimmed.empty())
        return;
    for (RoomRecord& room : rooms) {
        if (room.id != roomID)
            continue;
        // Cutting after trimming keeps leading spaces from using up the 200 characters.
        std::string name = platform::text::prefixCharacters(trimmed, maxEditedNameCharacters);
        // Entering the same name again leaves the modification time alone.
        if (name != room.name) {
            room.name = std::move(name);
            modifiedAt = platform::dates::now();
        }
        return;
    }
}

std::string HouseDocument::json() const {
    platform::json::Writer w;
    w.reserve(housejson::estimatedSize(*this));
    housejson::write(w, *this);
    return w.take();
}

HouseDocument HouseDocument::fromJson(std::string_view json) {
    try {
        const auto parsed = platform::json::Document::parse(json);
        // Reading stays inside the try because missing or malformed keys raise DecodeError here,
        // after parsing has succeeded.
        return housejson::readHouseDocument(parsed.root());
    } catch (const platform::json::DecodeError& e) {
        throw HouseError(e.what());
    }
}

} // namespace vantrel
