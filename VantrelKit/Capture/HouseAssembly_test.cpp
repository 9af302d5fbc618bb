#include "platform/room_capture/RoomCaptureCoding.h"
#include "VantrelKit/Capture/HouseAssembly.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/Models/HouseError.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vantrel {
namespace {

namespace rc = platform::roomcapture;
using platform::depth::Mat4;
using C = rc::ObjectCategory;

platform::Uuid id(std::uint8_t n) {
    std::array<std::uint8_t, 16> b{};
    b[0] = n;
    b[15] = 0x44;
    return platform::Uuid(b);
}

rc::CapturedObject chair(std::uint8_t n, float x) {
    return {id(n),
            C::chair,
            {0.5f, 0.9f, 0.5f},
            Mat4::translation({x, 0.45f, 0}),
            rc::Confidence::high};
}

rc::CapturedSurface wall(std::uint8_t n, float z) {
    return {id(n),
            rc::SurfaceCategory::wall,
            {4, 2.5f, 0.1f},
            Mat4::translation({0, 1.25f, z}),
            rc::Confidence::medium};
}

// Room 1 (id 100): a chair at x = 0 and a wall; room 2 (id 101): a chair at
// x = 3 and a wall.
std::vector<rc::CapturedRoom> twoRooms() {
    rc::CapturedRoom first;
    first.identifier = id(100);
    first.objects = {chair(1, 0)};
    first.walls = {wall(2, -2)};
    rc::CapturedRoom second;
    second.identifier = id(101);
    second.objects = {chair(3, 3)};
    second.walls = {wall(4, 2)};
    return {first, second};
}

MeshPatch patch(std::uint8_t n, std::size_t vertices, std::size_t triangles = 0) {
    MeshPatch p;
    p.id = id(n);
    p.vertices.assign(vertices * MeshPatch::bytesPerVertex, 0);
    p.triangles.assign(triangles * MeshPatch::bytesPerTriangle, 0);
    return p;
}

const HouseItem* find(const HouseDocument& house, const platform::Uuid& itemID) {
    for (const HouseItem& item : house.items)
        if (item.id == itemID)
            return &item;
    return nullptr;
}

// One room: no merging, no structure; rooms keep their own encoding, items
// their room, the mesh comes along, and a blank name becomes "My house".
TEST(HouseAssembly, OneRoomIsNotMerged) {
    HouseAssemblyInput input;
    input.rooms = {twoRooms()[0]};
    input.names = {"Study"};
    input.houseName = "  \n ";
    input.patches = {{id(50), patch(50, 3, 1)}};
    int merges = 0;
    const HouseDocument house =
        buildHouse(input, [&merges](std::span<const rc::CapturedRoom>) -> rc::CapturedStructure {
            ++merges;
            return {};
        });
    EXPECT_EQ(merges, 0);
    EXPECT_FALSE(house.nativeStructure);
    EXPECT_EQ(house.name, "My house");
    ASSERT_EQ(house.rooms.size(), 1u);
    EXPECT_EQ(house.rooms[0].id, id(100));
    EXPECT_EQ(house.rooms[0].name, "Study");
    ASSERT_TRUE(house.rooms[0].nativeData);
    EXPECT_EQ(rc::decodeRoom(*house.rooms[0].nativeData), input.rooms[0]);
    ASSERT_EQ(house.items.size(), 2u);
    for (const HouseItem& item : house.items)
        EXPECT_EQ(item.roomID, id(100));
    EXPECT_EQ(house.mesh.size(), 1u);
    EXPECT_TRUE(house.captureNotes.empty());
    EXPECT_FALSE(house.isDemo);
    EXPECT_TRUE(house.videoFrames.empty());
}

// Two rooms are merged: a merged element that no room reported takes the
// room of the nearest item of its kind and category within 0.75 m; a failed
// or empty merge keeps every room's own items with a note saying so.
TEST(HouseAssembly, SeveralRoomsAreMergedOrKeptWithANote) {
    HouseAssemblyInput input;
    input.rooms = twoRooms();
    input.names = {"Hall", "Kitchen"};
    input.houseName = "Flat";
    const struct {
        float x;                                // of the merged chair without a room
        std::optional<platform::Uuid> expected; // its room
    } placements[] = {{3.5f, id(101)}, {3.8f, std::nullopt}, {-0.7f, id(100)}};
    for (const auto& placement : placements) {
        const auto merge = [&](std::span<const rc::CapturedRoom> rooms) {
            EXPECT_EQ(rooms.size(), 2u);
            rc::CapturedStructure structure;
            structure.rooms = {id(100), id(101)};
            structure.objects = {chair(1, 0), chair(9, placement.x)};
            structure.walls = {wall(2, -2), wall(4, 2)};
            return structure;
        };
        const HouseDocument house = buildHouse(input, merge);
        ASSERT_EQ(house.items.size(), 4u);
        EXPECT_EQ(find(house, id(1))->roomID, id(100));
        ASSERT_NE(find(house, id(9)), nullptr);
        EXPECT_EQ(find(house, id(9))->roomID, placement.expected) << placement.x;
        EXPECT_EQ(find(house, id(3)), nullptr); // the merge's items replace the rooms'
        ASSERT_TRUE(house.nativeStructure);
        EXPECT_EQ(rc::decodeStructure(*house.nativeStructure).objects.size(), 2u);
        EXPECT_TRUE(house.captureNotes.empty());
    }

    const HouseDocument failed =
        buildHouse(input, [](std::span<const rc::CapturedRoom>) -> rc::CapturedStructure {
            throw std::runtime_error("no overlap");
        });
    EXPECT_EQ(failed.items.size(), 4u);
    EXPECT_FALSE(failed.nativeStructure);
    EXPECT_EQ(failed.captureNotes,
              std::vector<std::string>{
                  "RoomPlan could not merge these rooms. Individual scans were retained in their "
                  "shared capture coordinates; check alignment and duplicates. no overlap"});

    const HouseDocument empty = buildHouse(
        input, [](std::span<const rc::CapturedRoom>) { return rc::CapturedStructure{}; });
    EXPECT_EQ(empty.items.size(), 4u);
    EXPECT_EQ(empty.captureNotes,
              std::vector<std::string>{"RoomPlan returned an empty merged model. Individual "
                                       "rooms were retained in their original positions."});

    // The service's own builder: the rooms' walls are apart, so all stay.
    const HouseDocument built = buildHouse(input);
    EXPECT_EQ(built.items.size(), 4u);
    EXPECT_TRUE(built.nativeStructure);
}

// Rooms added to a saved house: its rooms, items, video and id stay; the
// old mesh is admitted first and the new patches that no longer fit are left
// out, with the notes in the order they arise.
TEST(HouseAssembly, AddedRoomsKeepTheHouseAndItsMeshFirst) {
    HouseDocument existing = DemoHouse::make();
    existing.isDemo = false;
    existing.mesh = {patch(60, MeshBudget::maximumVertices)};
    existing.captureNotes = {"Earlier note."};
    VideoFrame frame;
    frame.ticks = 0;
    existing.videoFrames = {frame};

    HouseAssemblyInput input;
    input.rooms = {twoRooms()[1]};
    input.names = {"Attic"};
    input.patches = {{id(61), patch(61, 10, 5)}};
    input.interrupted = true;
    input.existing = existing;
    const platform::dates::TimePoint now = *platform::dates::parseIso8601("2026-12-15T10:00:00Z");
    const HouseDocument house = buildHouse(input, {}, now);

    EXPECT_EQ(house.id, existing.id);
    EXPECT_EQ(house.name, existing.name);
    EXPECT_EQ(house.videoFrames.size(), 1u);
    EXPECT_EQ(house.rooms.size(), existing.rooms.size() + 1);
    EXPECT_EQ(house.rooms.back().name, "Attic");
    EXPECT_EQ(house.items.size(), existing.items.size() + 2);
    ASSERT_EQ(house.mesh.size(), 1u);
    EXPECT_EQ(house.mesh[0].id, id(60));
    EXPECT_EQ(house.modifiedAt, now);
    EXPECT_FALSE(house.nativeStructure);
    EXPECT_EQ(house.captureNotes,
              (std::vector<std::string>{
                  "Earlier note.",
                  "Added rooms after restoring the saved positioning map. Check doorway "
                  "alignment. The existing reference video is retained; this addition has no "
                  "new video.",
                  "The surface mesh reached the memory limit. Later mesh surfaces may be "
                  "missing; RoomPlan room capture continued.",
                  "Capture was interrupted. Check room alignment and coverage."}));
}

// Re-recording replaces the room in the saved house; a replacement of a
// room the house does not have is refused with its reason.
TEST(HouseAssembly, ReRecordingReplacesOneRoom) {
    const HouseDocument existing = DemoHouse::make();
    const platform::Uuid living = existing.rooms[0].id;
    HouseAssemblyInput input;
    rc::CapturedRoom room;
    room.identifier = id(120);
    room.objects = {chair(7, -3.0f)};
    input.rooms = {room};
    input.names = {"Living room"};
    input.existing = existing;
    input.replacementRoomID = living;
    input.interrupted = true;
    const HouseDocument house = buildHouse(input);
    EXPECT_EQ(house.id, existing.id);
    EXPECT_EQ(house.rooms.size(), existing.rooms.size());
    ASSERT_NE(find(house, id(7)), nullptr);
    EXPECT_EQ(find(house, id(7))->roomID, living);
    EXPECT_EQ(house.captureNotes.back(),
              "Re-recording was interrupted. Check coverage and doorway alignment.");

    input.replacementRoomID = id(121);
    EXPECT_THROW(
        {
            try {
                (void)buildHouse(input);
            } catch (const HouseError& error) {
                EXPECT_STREQ(error.what(), "A replacement must contain exactly one room.");
                throw;
            }
        },
        HouseError);
}

} // namespace
} // namespace vantrel
