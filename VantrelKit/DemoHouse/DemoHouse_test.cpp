/*
 * Pins down the demo house as DemoHouse::make() builds it: its rooms, items, rotations and mesh,
 * compared with values written out here. Further tests check that two calls differ only in ids and
 * dates, and that both exporters give the expected number of entries. Each test makes its own
 * house, so they share no state and can run in any order.
 */
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/ModelExport/InventoryExporter.h"
#include "VantrelKit/ModelExport/ModelExporter.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(DemoHouse, Content) {
    const HouseDocument house = DemoHouse::make();
    EXPECT_NO_THROW(house.validate());
    EXPECT_EQ(house.name, "The Amber House · Demo");
    EXPECT_EQ(house.notes,
              "A synthetic two-room house for exploring selection, units, and exports.");
    EXPECT_TRUE(house.isDemo);
    EXPECT_TRUE(house.videoFrames.empty());
    EXPECT_FALSE(house.worldMap);
    EXPECT_FALSE(house.nativeStructure);
    // The rooms are indexed here and through the table below, so a wrong count must stop the test.
    ASSERT_EQ(house.rooms.size(), 2u);
    EXPECT_EQ(house.rooms[0].name, "Living room");
    EXPECT_EQ(house.rooms[1].name, "Kitchen");

    // Rows follow the order of house.items, and room is an index into house.rooms. Sizes are full
    // extents and positions are centres: the sofa is 0.85 high with its centre at 0.425, so it
    // stands on y = 0, and the floors are 0.05 thick at -0.025, so their tops lie at 0.
    const struct {
        const char* name;
        ItemKind kind;
        int room;
        const char* category;
        Point3 size;
        Point3 position;
    } expected[] = {
        {"Living room floor", ItemKind::floor, 0, "Floor", {5, 0.05f, 5}, {-2.5f, -0.025f, 0}},
        {"Kitchen floor", ItemKind::floor, 1, "Floor", {4, 0.05f, 5}, {2, -0.025f, 0}},
        {"Back wall", ItemKind::wall, 0, "Wall", {9, 2.7f, 0.12f}, {-0.5f, 1.35f, -2.5f}},
        {"Living room wall", ItemKind::wall, 0, "Wall", {5, 2.7f, 0.12f}, {-5, 1.35f, 0}},
        {"Kitchen wall", ItemKind::wall, 1, "Wall", {5, 2.7f, 0.12f}, {4, 1.35f, 0}},
        {"Window", ItemKind::window, 0, "Window", {1.8f, 1.2f, 0.08f}, {-2.8f, 1.7f, -2.42f}},
        {"Sofa", ItemKind::object, 0, "Sofa", {2.2f, 0.85f, 0.9f}, {-3.2f, 0.425f, -1.6f}},
        {"Coffee table",
         ItemKind::object,
         0,
         "Coffee table",
         {1.1f, 0.42f, 0.6f},
         {-3.2f, 0.21f, 0}},
        {"Armchair", ItemKind::object, 0, "Armchair", {0.8f, 0.9f, 0.85f}, {-1.4f, 0.45f, 1.2f}},
        {"Dining table",
         ItemKind::object,
         1,
         "Dining table",
         {1.6f, 0.75f, 0.9f},
         {1.5f, 0.375f, 0.8f}},
        {"Refrigerator",
         ItemKind::object,
         1,
         "Refrigerator",
         {0.75f, 1.85f, 0.7f},
         {3.3f, 0.925f, -1.8f}},
        {"Counter", ItemKind::object, 1, "Counter", {2.4f, 0.9f, 0.6f}, {1.2f, 0.45f, -2.0f}},
    };
    // Stops before the loop could read past the end of the table.
    ASSERT_EQ(house.items.size(), std::size(expected));
    for (std::size_t i = 0; i < house.items.size(); ++i) {
        const HouseItem& item = house.items[i];
        const auto& e = expected[i];
        EXPECT_EQ(item.name, e.name);
        EXPECT_EQ(item.kind, e.kind) << e.name;
        EXPECT_EQ(item.roomID, house.rooms[e.room].id) << e.name;
        EXPECT_EQ(item.category, e.category);
        EXPECT_EQ(item.dimensions, e.size) << e.name;
        EXPECT_EQ(item.pose.position(), e.position) << e.name;
        EXPECT_EQ(item.confidence, "Synthetic");
        EXPECT_EQ(item.source, "synthetic");
        EXPECT_EQ(item.notes, "");
    }

    // Rotations about y: the columns of the rotated x and z axes.
    const auto column = [](const HouseItem& item, int c) {
        const Matrix4 m = item.pose.matrix();
        // The matrix is stored column by column, so column c starts at c * 4; column 2 is m[8],
        // m[9], m[10]. The fourth element is left out.
        return std::array<float, 3>{m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
    };
    const auto near = [](std::array<float, 3> a, std::array<float, 3> b) {
        // Sines and cosines carry rounding errors, so each component may differ by 1e-6.
        for (int k = 0; k < 3; ++k)
            if (std::fabs(a[k] - b[k]) > 1e-6f)
                return false;
        return true;
    };
    // Items 3 and 4 are the side walls, turned by 90 degrees: local x points along -z, so their 5
    // m length runs along z in the world.
    EXPECT_TRUE(near(column(house.items[3], 0), {0, 0, -1}));
    EXPECT_TRUE(near(column(house.items[3], 2), {1, 0, 0}));
    EXPECT_TRUE(near(column(house.items[4], 0), {0, 0, -1}));
    const float c36 = std::cos(36.0f * 3.14159265f / 180),
                s36 = std::sin(36.0f * 3.14159265f / 180);
    // Item 8 is the armchair. A turn by angle t about y takes x to (cos t, 0, -sin t), so the
    // positive third component means -36 degrees, with values near 0.809 and 0.588.
    EXPECT_TRUE(near(column(house.items[8], 0), {c36, 0, s36}));
    EXPECT_TRUE(near(column(house.items[8], 2), {-s36, 0, c36}));
    EXPECT_TRUE(near(column(house.items[0], 0), {1, 0, 0}));

    ASSERT_EQ(house.mesh.size(), 1u);
    const MeshPatch& patch = house.mesh[0];
    EXPECT_EQ(patch.pose, Pose());
    // The mesh covers the six objects only: 6 * 8 corners = 48 vertices and 6 * 12 triangles = 72.
    // Floors, walls and the window add nothing.
    EXPECT_EQ(patch.vertexCount(), 48u);
    EXPECT_EQ(patch.triangleCount(), 72u);
    const auto positions = patch.positions();
    const auto indices = patch.indices();
    // First the sofa's corner 0 (no minimum half-size), last the counter's corner 7.
    EXPECT_EQ(positions.front(),
              (std::array<float, 3>{-3.2f - 1.1f, 0.425f - 0.425f, -1.6f - 0.45f}));
    // The comparison is exact, so the expected corner is written as centre plus or minus half-size
    // in float and not as the rounded result (0, 0.9, -1.7).
    EXPECT_EQ(positions.back(), (std::array<float, 3>{1.2f - 1.2f, 0.45f + 0.45f, -2.0f + 0.3f}));
    // These two triangles form the sofa's face at -z. The order 0, 2, 1 makes the normal point
    // outwards, so swapping two indices would turn the face inside out.
    EXPECT_EQ(std::vector(indices.begin(), indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
    // The sixth box starts at vertex 5 * 8 = 40, so these are its corners 1, 6 and 5, on the +x
    // side.
    EXPECT_EQ(std::vector(indices.end() - 3, indices.end()),
              (std::vector<std::uint32_t>{41, 46, 45}));
}

TEST(DemoHouse, EveryCallHasNewIdsAndTheSameContent) {
    const HouseDocument a = DemoHouse::make();
    HouseDocument b = DemoHouse::make();
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.mesh[0].id, b.mesh[0].id);
    for (std::size_t i = 0; i < a.rooms.size(); ++i)
        EXPECT_NE(a.rooms[i].id, b.rooms[i].id);
    for (std::size_t i = 0; i < a.items.size(); ++i)
        EXPECT_NE(a.items[i].id, b.items[i].id);

    // Ids and dates are the only permitted differences. Once they are copied over, the full
    // comparison covers everything else, including fields added later to the documents' equality.
    b.id = a.id;
    b.createdAt = a.createdAt;
    b.modifiedAt = a.modifiedAt;
    b.mesh[0].id = a.mesh[0].id;
    for (std::size_t i = 0; i < a.rooms.size(); ++i)
        b.rooms[i].id = a.rooms[i].id;
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        b.items[i].id = a.items[i].id;
        // An item names its room by id, so this reference has to follow the room ids replaced
        // above.
        b.items[i].roomID = a.items[i].roomID;
    }
    EXPECT_EQ(a, b);
}

TEST(DemoHouse, Exports) {
    const HouseDocument house = DemoHouse::make();
    const std::string csv = InventoryExporter::csv(house);
    std::size_t rows = 0, demoRows = 0;
    // Steps over both characters of the line end, so each one is counted once.
    for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2)
        ++rows;
    // Matches only a quoted true in the last column, directly before the line end.
    for (std::size_t at = 0; (at = csv.find(",\"true\"\r\n", at)) != std::string::npos; ++at)
        ++demoRows;
    // Six rows end in true, one for each object item, and one further line does not.
    EXPECT_EQ(rows, 7u);
    EXPECT_EQ(demoRows, 6u);

    const std::string usda = ModelExporter::text(house);
    std::size_t meshes = 0;
    for (std::size_t at = 0; (at = usda.find("    def Mesh \"item_", at)) != std::string::npos;
         ++at)
        ++meshes;
    // The model holds a mesh for all twelve items, floors, walls and window included, whereas the
    // inventory counts only the six objects.
    EXPECT_EQ(meshes, 12u);
}

} // namespace
} // namespace vantrel
