/*
 * Checks how a room's bounds follow from its items, how mesh triangles are sorted by those bounds,
 * and how a room is exported from or replaced in a house. The first tests call RoomBounds::of and
 * cropped on tiny inputs whose results can be worked out by hand. The fixture tests then pass a
 * two-room house through exportingRoom and replacingRoom and look for the same effects in the
 * returned document. The fixture is rebuilt for each test, so a test may edit its house freely.
 */
#include "VantrelKit/HouseEditing/RoomBounds.h"
#include "VantrelKit/HouseEditing/RoomEditing.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/TestHouses.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::fixedUuid;
using testing::translation;

// The number decides the id, so two items of one house need different numbers. The name also
// serves as the category.
HouseItem box(std::uint8_t id, std::optional<platform::Uuid> room, Point3 size, Pose pose,
              std::string name = "Box") {
    HouseItem item;
    item.id = fixedUuid(id);
    item.roomID = room;
    item.name = name;
    item.category = name;
    item.dimensions = size;
    item.pose = std::move(pose);
    item.confidence = "High";
    item.source = "test";
    return item;
}

// Two triangles: one around (0.5, 0, 0.33) and one around (10.5, 0, 0.33).
MeshPatch twoTriangles(std::uint8_t id, Pose pose = Pose()) {
    // The index list starts at vertex 1, and vertex 0 belongs to the second triangle. Keeping
    // either triangle alone therefore forces a renumbering: 1, 2, 3 becomes 0, 1, 2, and so does
    // 0, 4, 5.
    return MeshPatch::pack(
        fixedUuid(id),
        std::vector<std::array<float, 3>>{
            {10, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}, {11, 0, 0}, {10.5f, 0, 1}},
        std::vector<std::uint32_t>{1, 2, 3, 0, 4, 5}, pose);
}

// Returns a marker text when nothing is thrown, so a missing error shows up as a readable
// mismatch. Exceptions other than HouseError pass through and fail the test by themselves.
template <typename F> std::string messageOf(F&& f) {
    try {
        f();
    } catch (const HouseError& error) {
        return error.what();
    }
    return "<no error>";
}

TEST(RoomBounds, CornersWithMinimumHalfSizeAndMargin) {
    // Without items there is no box at all, rather than an empty one at the origin.
    EXPECT_FALSE(RoomBounds::of({}));

    const auto unit = RoomBounds::of(std::vector{box(1, {}, {1, 1, 1}, Pose())});
    ASSERT_TRUE(unit);
    // Half of the edge length 1 is 0.5, and the margin adds 0.05 on each side, which gives 0.55.
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(unit->low[k], -0.55f);
        EXPECT_FLOAT_EQ(unit->high[k], 0.55f);
    }

    // A flat item still spans ±0.0125 m; bounds cover every item.
    const auto two = RoomBounds::of(
        std::vector{box(1, {}, {0, 2, 0}, translation(5, 1, 0)), box(2, {}, {1, 1, 1}, Pose())});
    ASSERT_TRUE(two);
    // The unit cube sets the low corner, since the flat item starts far to its right at x =
    // 4.9375.
    EXPECT_FLOAT_EQ(two->low[0], -0.55f);
    EXPECT_FLOAT_EQ(two->high[0], 5.0125f + 0.05f);
    // The flat item reaches y = 1 + 1 = 2, plus the margin of 0.05.
    EXPECT_FLOAT_EQ(two->high[1], 2.05f);
    EXPECT_FLOAT_EQ(two->low[2], -0.55f);
}

TEST(MeshCropping, KeepsTrianglesByWorldCentroid) {
    // The upper x limit of 2 separates the two centroids at x = 0.5 and x = 10.5.
    RoomBounds bounds{{-1, -1, -1}, {2, 1, 2}};
    const MeshPatch patch = twoTriangles(1);

    const auto inside = cropped(patch, bounds, true);
    ASSERT_TRUE(inside);
    // A crop is a new patch with an id of its own. The pose is carried over and the positions stay
    // in the patch's local coordinates.
    EXPECT_NE(inside->id, patch.id);
    EXPECT_EQ(inside->pose, patch.pose);
    // Vertices in order of first use, renumbered.
    EXPECT_EQ(inside->positions(),
              (std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}}));
    EXPECT_EQ(inside->indices(), (std::vector<std::uint32_t>{0, 1, 2}));

    const auto outside = cropped(patch, bounds, false);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->positions(),
              (std::vector<std::array<float, 3>>{{10, 0, 0}, {11, 0, 0}, {10.5f, 0, 1}}));
    EXPECT_EQ(outside->indices(), (std::vector<std::uint32_t>{0, 1, 2}));

    // The pose moves both triangles out of the bounds.
    EXPECT_FALSE(cropped(twoTriangles(1, translation(0, 5, 0)), bounds, true));
    // At y = 5 both centroids lie above the upper limit of 1, so the outside crop keeps the whole
    // patch while the inside crop above has nothing to return.
    EXPECT_EQ(cropped(twoTriangles(1, translation(0, 5, 0)), bounds, false)->triangleCount(), 2u);
}

TEST(MeshCropping, CentroidOnTheBoundsCountsAsInside) {
    const MeshPatch patch = MeshPatch::pack(
        fixedUuid(1), std::vector<std::array<float, 3>>{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}},
        std::vector<std::uint32_t>{0, 1, 2});
    // Centroid (1, 1, 0).
    EXPECT_TRUE(cropped(patch, RoomBounds{{-1, -1, -1}, {1, 1, 0}}, true));
    // The two modes complement each other: a triangle on the boundary goes to the inside crop and
    // not to the outside one, so splitting a patch neither loses nor doubles it.
    EXPECT_FALSE(cropped(patch, RoomBounds{{-1, -1, -1}, {1, 1, 0}}, false));
    EXPECT_TRUE(cropped(patch, RoomBounds{{1, 1, 0}, {2, 2, 2}}, true));
    // Raising the lower x limit from 1 to 1.0001 is enough to exclude the centroid at x = 1.
    EXPECT_FALSE(cropped(patch, RoomBounds{{1.0001f, 1, 0}, {2, 2, 2}}, true));
}

// Holds a house with two rooms, the living room at index 0 and the kitchen at index 1. The items
// are, in order, wall, sofa, kitchen table and rug; several tests address them by these positions.
class RoomEditingTest : public ::testing::Test {
protected:
    RoomEditingTest() {
        house = testing::sampleHouse();
        living = house.rooms[0].id;
        RoomRecord kitchen{fixedUuid(20), "Kitchen", platform::Bytes{9}};
        house.rooms.push_back(kitchen);
        // Wall and sofa of the sample sit in the living room around z −2…−0.7;
        // the kitchen holds one table far away, and one item has no room.
        house.items.push_back(box(21, kitchen.id, {1, 1, 1}, translation(10, 0.5f, 0), "Table"));
        house.items.push_back(box(22, std::nullopt, {1, 1, 1}, translation(-10, 0.5f, 0), "Rug"));
        // The first triangle has its centroid at about (0.33, 0, -0.83), near the wall. The second
        // lies around (20.33, 0, 20.33), far from the items of both rooms.
        house.mesh.push_back(MeshPatch::pack(
            fixedUuid(23),
            std::vector<std::array<float, 3>>{
                {0, 0, -1}, {1, 0, -1}, {0, 0, -0.5f}, {20, 0, 20}, {21, 0, 20}, {20, 0, 21}},
            std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
        // Set to a non-empty value so that the tests can tell a result that drops it from one that
        // never had it.
        house.nativeStructure = platform::Bytes{7, 7};
        // A mistake in the fixture surfaces here instead of as a puzzling failure inside a test.
        house.validate();
    }
    HouseDocument house;
    platform::Uuid living;
};

TEST_F(RoomEditingTest, ExportingOneRoom) {
    const HouseDocument before = house;
    const HouseDocument room = exportingRoom(house, living);
    EXPECT_EQ(house, before);

    EXPECT_NE(room.id, house.id);
    EXPECT_EQ(room.name, "Test house - Living room");
    EXPECT_EQ(room.notes,
              "Room exported from Test house. Raw mesh is cropped to the room's bounds; shared "
              "boundaries may include nearby surfaces. House-wide reference video is omitted.");
    EXPECT_EQ(room.rooms, std::vector{house.rooms[0]});
    // Items are picked by their room id. The table belongs to the kitchen and the rug to no room,
    // so just the wall and the sofa remain.
    EXPECT_EQ(room.items, (std::vector{house.items[0], house.items[1]}));
    EXPECT_TRUE(room.videoFrames.empty());
    EXPECT_FALSE(room.worldMap);
    EXPECT_FALSE(room.nativeStructure);
    EXPECT_TRUE(room.captureNotes.empty());
    EXPECT_EQ(room.isDemo, house.isDemo);
    // The sample's floor patch lies in front of the room (z > 0); of the
    // second patch only the triangle near the wall is inside.
    ASSERT_EQ(room.mesh.size(), 1u);
    EXPECT_NE(room.mesh[0].id, house.mesh[1].id);
    EXPECT_EQ(room.mesh[0].positions(),
              (std::vector<std::array<float, 3>>{{0, 0, -1}, {1, 0, -1}, {0, 0, -0.5f}}));
    EXPECT_NO_THROW(room.validate());

    // Flipping the flag shows that it is copied from the house and not left at a default.
    house.isDemo = true;
    const HouseDocument kitchen = exportingRoom(house, fixedUuid(20));
    EXPECT_TRUE(kitchen.isDemo);
    EXPECT_EQ(kitchen.items.size(), 1u);
    // The kitchen's bounds span x from 9.45 to 10.55 around its table. A patch that has no
    // triangle in there is left out rather than kept empty.
    EXPECT_TRUE(kitchen.mesh.empty());

    EXPECT_EQ(messageOf([&] { exportingRoom(house, fixedUuid(99)); }), "Choose a room to export.");
}

TEST_F(RoomEditingTest, ExportingARoomWithoutItems) {
    // With its only item gone the kitchen has no bounds to crop by, yet the export still succeeds
    // and carries the room alone.
    house.items.erase(house.items.begin() + 2); // the kitchen table
    const HouseDocument kitchen = exportingRoom(house, fixedUuid(20));
    EXPECT_EQ(kitchen.rooms, std::vector{house.rooms[1]});
    EXPECT_TRUE(kitchen.items.empty());
    EXPECT_TRUE(kitchen.mesh.empty());
}

TEST_F(RoomEditingTest, ExportedNameStaysWithinTheNameLimit) {
    house.name = std::string(500, 'h');
    const HouseDocument room = exportingRoom(house, living);
    // The full name would be 500 + 14 characters, as " - Living room" is appended. It is cut back
    // to 500, which validation accepts.
    EXPECT_EQ(room.name, std::string(500, 'h'));
    EXPECT_NO_THROW(room.validate());
}

HouseDocument rescan() {
    HouseDocument scan;
    scan.id = fixedUuid(40);
    scan.name = "Rescan";
    scan.rooms = {RoomRecord{fixedUuid(41), "Room 1", platform::Bytes{4, 2}}};
    // The new sofa fills x from -0.5 to 1.5 and z from -1.5 to -0.5.
    scan.items = {box(42, fixedUuid(41), {2, 1, 1}, translation(0.5f, 0.5f, -1), "New sofa")};
    // Shifted by -1.5 in z, the near triangle has its centroid at about (0.5, 0, -1.17), within
    // the new sofa's bounds. The other one, at x = 10.5, lies outside them.
    scan.mesh = {twoTriangles(43, translation(0, 0, -1.5f))};
    scan.captureNotes = {"Scan note."};
    return scan;
}

TEST_F(RoomEditingTest, ReplacingARoom) {
    const HouseDocument before = house;
    const HouseDocument scan = rescan();
    const HouseDocument result = replacingRoom(house, living, scan);
    EXPECT_EQ(house, before);

    EXPECT_EQ(result.id, house.id);
    EXPECT_EQ(result.name, house.name);
    EXPECT_EQ(result.createdAt, house.createdAt);
    EXPECT_EQ(result.videoFrames, house.videoFrames);
    EXPECT_EQ(result.worldMap, house.worldMap);
    EXPECT_FALSE(result.nativeStructure);

    ASSERT_EQ(result.rooms.size(), 2u);
    EXPECT_EQ(result.rooms[0].id, living);
    EXPECT_EQ(result.rooms[0].name, "Living room");
    // The room's native data comes from the re-recording, while its id and name above stay those
    // of the house.
    EXPECT_EQ(result.rooms[0].nativeData, (platform::Bytes{4, 2}));
    EXPECT_EQ(result.rooms[1], house.rooms[1]);

    // Others first (kitchen table, rug), then the re-homed scan items.
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.items[0], house.items[2]);
    EXPECT_EQ(result.items[1], house.items[3]);
    // Apart from the room id, the item is expected exactly as scanned, including its own id.
    HouseItem rehomed = scan.items[0];
    rehomed.roomID = living;
    EXPECT_EQ(result.items[2], rehomed);

    // Outside the bounds the house mesh survives (the sample's floor patch in
    // front of the room, the far triangle); inside it comes from the scan
    // (its triangle near the wall, not its far one).
    ASSERT_EQ(result.mesh.size(), 3u);
    EXPECT_EQ(result.mesh[0].positions(), house.mesh[0].positions());
    EXPECT_EQ(result.mesh[0].indices(), house.mesh[0].indices());
    EXPECT_EQ(result.mesh[1].positions(),
              (std::vector<std::array<float, 3>>{{20, 0, 20}, {21, 0, 20}, {20, 0, 21}}));
    // The scan's pose is kept, so the positions below are the local ones, without the shift in z.
    EXPECT_EQ(result.mesh[2].pose, scan.mesh[0].pose);
    EXPECT_EQ(result.mesh[2].positions(),
              (std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}}));

    // Existing notes come first, then those of the scan, then the note about the replacement
    // itself.
    EXPECT_EQ(result.captureNotes,
              (std::vector<std::string>{
                  house.captureNotes[0], "Scan note.",
                  "Re-recorded Living room. Objects in that room were replaced. Raw mesh was "
                  "replaced within its bounds; check shared doorway surfaces. Existing reference "
                  "video shows the earlier recording."}));
    EXPECT_GE(result.modifiedAt, house.modifiedAt);
}

TEST_F(RoomEditingTest, ReplacementItemWhoseIdIsUsedElsewhereIsDropped) {
    HouseDocument scan = rescan();
    scan.items[0].id = house.items[3].id; // the rug's id, outside the room
    // Keeping both items would put one id into the house twice. The item already there wins, which
    // leaves the table and the rug.
    const HouseDocument result = replacingRoom(house, living, scan);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[1], house.items[3]);
}

TEST_F(RoomEditingTest, ReplacementFailures) {
    HouseDocument twoRooms = rescan();
    twoRooms.rooms.push_back(RoomRecord{fixedUuid(44), "Room 2", {}});
    EXPECT_EQ(messageOf([&] { replacingRoom(house, living, twoRooms); }),
              "A replacement must contain exactly one room.");
    // An unknown room id gives the same message, even though this scan does hold exactly one room.
    EXPECT_EQ(messageOf([&] { replacingRoom(house, fixedUuid(99), rescan()); }),
              "A replacement must contain exactly one room.");

    HouseDocument empty = rescan();
    empty.items.clear();
    // Both the old room and the scan are now without items, so there is nothing left to derive
    // bounds from.
    house.items.erase(house.items.begin(), house.items.begin() + 2); // the living room's items
    EXPECT_EQ(messageOf([&] { replacingRoom(house, living, empty); }),
              "No geometry was found for the replacement room.");

    HouseDocument tooBig = rescan();
    // The oversized item is caught by validation, whose message reaches the caller unchanged.
    tooBig.items[0].dimensions.x = 1001;
    EXPECT_EQ(messageOf([&] { replacingRoom(house, living, tooBig); }),
              "An object's dimensions or position are invalid.");
}

} // namespace
} // namespace vantrel
