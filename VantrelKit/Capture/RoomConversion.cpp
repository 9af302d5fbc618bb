/*
 * Converts captured data into the house's own model: objects and surfaces become HouseItems with a
 * readable name, category and confidence, and a mesh anchor becomes a MeshPatch with packed
 * vertices and 4-byte indices. The two conversions are independent and keep no state between
 * calls. Items are built in a fixed order, numbered by category or kind, and then reduced to one
 * per id. Mesh buffers are checked against their stated counts before anything is copied, and a
 * mismatch throws HouseError.
 */
#include "VantrelKit/Capture/RoomConversion.h"

#include "platform/base/LittleEndian.h"
#include "VantrelKit/Models/HouseError.h"

#include <cstring>
#include <set>

namespace vantrel {

namespace {

using platform::roomcapture::CapturedObject;
using platform::roomcapture::CapturedSurface;
using platform::roomcapture::Confidence;
using platform::roomcapture::ObjectCategory;

constexpr const char* itemSource = "roomplan";

HouseItem itemOf(const platform::Uuid& id, const RoomOwnership& roomIDs, std::string name,
                 std::string category, ItemKind kind, const platform::depth::Vec3& dimensions,
                 const platform::depth::Mat4& transform, Confidence confidence) {
    HouseItem item;
    item.id = id;
    // An element missing from the ownership map is still converted; its roomID just keeps its
    // default, and the caller can assign a room later.
    if (const auto owner = roomIDs.find(id); owner != roomIDs.end())
        item.roomID = owner->second;
    item.name = std::move(name);
    item.category = std::move(category);
    item.kind = kind;
    item.dimensions = {dimensions.x, dimensions.y, dimensions.z};
    item.pose = Pose(transform.m);
    item.confidence = confidenceText(confidence);
    item.source = itemSource;
    return item;
}

} // namespace

std::string categoryName(ObjectCategory category) {
    switch (category) {
    case ObjectCategory::storage:
        return "Storage";
    case ObjectCategory::refrigerator:
        return "Refrigerator";
    case ObjectCategory::stove:
        return "Stove";
    case ObjectCategory::bed:
        return "Bed";
    case ObjectCategory::sink:
        return "Sink";
    case ObjectCategory::washerDryer:
        return "Washer / dryer";
    case ObjectCategory::toilet:
        return "Toilet";
    case ObjectCategory::bathtub:
        return "Bathtub";
    case ObjectCategory::oven:
        return "Oven";
    case ObjectCategory::dishwasher:
        return "Dishwasher";
    case ObjectCategory::table:
        return "Table";
    case ObjectCategory::sofa:
        return "Sofa";
    case ObjectCategory::chair:
        return "Chair";
    case ObjectCategory::fireplace:
        return "Fireplace";
    case ObjectCategory::television:
        return "Television";
    case ObjectCategory::stairs:
        return "Stairs";
    case ObjectCategory::other:
        break;
    }
    // Reached for `other` and for a value outside the listed ones, so each object gets a category
    // that can be displayed and counted.
    return "Object";
}

std::string confidenceText(Confidence confidence) {
    switch (confidence) {
    case Confidence::high:
        return "High";
    case Confidence::medium:
        return "Medium";
    case Confidence::low:
        return "Low";
    }
    // Covers a value outside the three listed levels, since an enum variable can hold one.
    return "Unknown";
}

std::vector<HouseItem> RoomConversion::items(std::span<const CapturedObject> objects,
                                             std::span<const CapturedSurface> walls,
                                             std::span<const CapturedSurface> doors,
                                             std::span<const CapturedSurface> windows,
                                             std::span<const CapturedSurface> openings,
                                             std::span<const CapturedSurface> floors,
                                             const RoomOwnership& roomIDs) {
    std::vector<HouseItem> built;
    // Objects are numbered per category across the whole call: chair, table, chair become "Chair
    // 1", "Table 1", "Chair 2".
    std::map<std::string, int> counts;
    for (const CapturedObject& o : objects) {
        const std::string category = categoryName(o.category);
        const int n = ++counts[category];
        built.push_back(itemOf(o.identifier, roomIDs, category + " " + std::to_string(n), category,
                               ItemKind::object, o.dimensions, o.transform, o.confidence));
    }
    const std::pair<ItemKind, std::span<const CapturedSurface>> groups[] = {
        {ItemKind::wall, walls},
        {ItemKind::door, doors},
        {ItemKind::window, windows},
        {ItemKind::opening, openings},
        {ItemKind::floor, floors}};
    // The kind's title serves as both category and name stem, and numbering restarts for each
    // kind. The order of the groups decides the order of the result and which item survives a
    // shared id.
    for (const auto& [kind, surfaces] : groups) {
        const std::string kindTitle = title(kind);
        int n = 0;
        for (const CapturedSurface& s : surfaces)
            built.push_back(itemOf(s.identifier, roomIDs, kindTitle + " " + std::to_string(++n),
                                   kindTitle, kind, s.dimensions, s.transform, s.confidence));
    }

    // The first item with an id wins, so an object takes precedence over a surface and a wall over
    // a door. Numbers were given out before this step and are not closed up: if the second of
    // three chairs repeats the first one's id, "Chair 1" and "Chair 3" remain.
    std::vector<HouseItem> result;
    std::set<platform::Uuid> ids;
    for (HouseItem& item : built)
        if (ids.insert(item.id).second)
            result.push_back(std::move(item));
    return result;
}

MeshPatch RoomConversion::mesh(const platform::depth::MeshAnchor& anchor) {
    const auto damaged = [] {
        return HouseError("A surface mesh piece from the camera is damaged.");
    };
    constexpr std::size_t indicesPerFace = 3;
    const std::size_t width = static_cast<std::size_t>(anchor.bytesPerIndex);
    // This check must come before the divisions below: it rules out a stride of zero and lets only
    // index widths of 2 and 4 through.
    if (anchor.vertexStride < MeshPatch::bytesPerVertex || (width != 2 && width != 4))
        throw damaged();
    // Counts come from the device; guard the products against wrapping.
    if (anchor.vertexCount > anchor.vertices.size() / anchor.vertexStride ||
        anchor.faceCount > anchor.faces.size() / (indicesPerFace * width))
        throw damaged();

    MeshPatch patch;
    patch.id = anchor.id;
    patch.pose = Pose(anchor.transform.m);

    patch.vertices.resize(anchor.vertexCount * MeshPatch::bytesPerVertex);
    // Tightly packed vertices are copied in one block. The emptiness test matters because an empty
    // vector may return a null pointer, which memcpy must not be given even for zero bytes.
    if (anchor.vertexStride == MeshPatch::bytesPerVertex) {
        if (!patch.vertices.empty())
            std::memcpy(patch.vertices.data(), anchor.vertices.data(), patch.vertices.size());
    } else {
        // A wider stride carries extra bytes after each position. With 12 bytes per vertex and a
        // stride of 16, vertex 2 is read from offset 32 and written to offset 24.
        for (std::size_t v = 0; v < anchor.vertexCount; ++v)
            std::memcpy(patch.vertices.data() + v * MeshPatch::bytesPerVertex,
                        anchor.vertices.data() + v * anchor.vertexStride,
                        MeshPatch::bytesPerVertex);
    }

    const std::size_t indexCount = anchor.faceCount * indicesPerFace;
    // Patches hold 4-byte indices whatever width the anchor used, so readers of a patch need to
    // handle one layout only.
    patch.triangles.resize(indexCount * 4);
    if (width == 4) {
        if (!patch.triangles.empty())
            std::memcpy(patch.triangles.data(), anchor.faces.data(), patch.triangles.size());
    } else {
        // Each 2-byte index is widened with zero upper bytes: the bytes 05 01, which is 261,
        // become 05 01 00 00.
        for (std::size_t i = 0; i < indexCount; ++i)
            platform::storeLittle32(platform::loadLittle16(anchor.faces.data() + 2 * i),
                                    patch.triangles.data() + 4 * i);
    }
    return patch;
}

} // namespace vantrel
