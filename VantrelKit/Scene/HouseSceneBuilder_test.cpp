/*
 * Checks the pure functions that turn a house into a scene and answer camera, selection, drag and
 * tap questions about it. Most scene tests start from one small fixture house, build a scene in
 * some map mode and compare nodes with the items they came from, by position or by UUID text. Tap
 * tests then send rays through such a scene, passing the house along because mesh patches are hit
 * by their triangles. Camera, line, drag and tap-rule tests feed numbers in directly, so their
 * expected values can be worked out by hand.
 */
#include "VantrelKit/Models/TestHouses.h"
#include "VantrelKit/Scene/HouseSceneBuilder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantrel::scene {
namespace {

using vantrel::testing::fixedUuid;
using vantrel::testing::translation;

// The pose is a pure translation, so the box stays axis-aligned and reaches half of `size` to each
// side of `centre`; the expected bounds and ray hits below rest on that. Items go to room 100
// unless told otherwise, and a null room makes an item house-wide.
HouseItem item(std::uint8_t n, ItemKind kind, const Point3& centre, const Point3& size,
               std::optional<platform::Uuid> room = fixedUuid(100)) {
    HouseItem result;
    result.id = fixedUuid(n);
    result.roomID = room;
    result.kind = kind;
    result.dimensions = size;
    result.pose = translation(centre.x, centre.y, centre.z);
    return result;
}

// Room 100 with a wall, a floor, a door, a window, an opening and two objects
// (one marked on the mesh); room 101 with a table; a house-wide floor; one
// mesh patch, a 2 m square at y = 0.
HouseDocument smallHouse() {
    HouseDocument house;
    house.id = fixedUuid(1);
    // Tests index this list and the built nodes by position (5 is the sofa, 6 the marked object),
    // so a new item belongs at the end, and even there it can change the expected node names and
    // bounds.
    house.items = {
        item(10, ItemKind::wall, {0, 1.25f, -2}, {4, 2.5f, 0}),
        item(11, ItemKind::floor, {0, -0.01f, 0}, {4, 0.02f, 4}),
        item(12, ItemKind::door, {2, 1, -2}, {0.9f, 2, 0.1f}),
        item(13, ItemKind::window, {-1, 1.5f, -2}, {1, 1, 0.1f}),
        item(14, ItemKind::opening, {-2, 1, 0}, {0.1f, 2, 1}),
        item(15, ItemKind::object, {0, 0.4f, -1}, {2, 0.8f, 0.9f}),
        item(16, ItemKind::object, {1, 0.5f, 1}, {0.5f, 1, 0.5f}),
        item(17, ItemKind::object, {6, 0.4f, 0}, {1, 0.8f, 1}, fixedUuid(101)),
        item(18, ItemKind::floor, {0, -0.05f, 0}, {20, 0.02f, 20}, std::nullopt),
    };
    // The mark changes the colour of an object: this one is expected in teal, the unmarked sofa in
    // amber.
    house.items[6].source = "mesh_selection";
    // The corners are in the patch's own frame at y = 0. The pose below lifts them to y = 0.01 in
    // the world, so local bounds and world hit points differ and a mix-up of the two frames shows.
    const std::vector<std::array<float, 3>> positions{
        {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    // Two triangles that share the diagonal from corner 0 to corner 2 cover the square.
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    house.mesh.push_back(
        MeshPatch::pack(fixedUuid(50), positions, indices, translation(0, 0.01f, 0)));
    return house;
}

// Compares each component on its own. Callers loosen the tolerance where rounding, or the tiny
// tilt of the plan camera, moves the result by more than 1e-4.
void expectNear(const Point3& actual, const Point3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Starts above the tallest item (the wall ends at y = 2.5) and points along -y with unit length,
// as Ray requires.
Ray rayDown(float x, float z) {
    return {{x, 10, z}, {0, -1, 0}};
}

// The raw labels also end up in the scene key, so renaming a mode changes keys as well as text.
// Parsing is case-sensitive: "top view" gives no mode.
TEST(HouseSceneBuilder, MapModesKeepTheirLabelsAndOrder) {
    ASSERT_EQ(allMapModes.size(), 3u);
    EXPECT_EQ(rawValue(allMapModes[0]), "3D model");
    EXPECT_EQ(rawValue(allMapModes[1]), "LiDAR mesh");
    EXPECT_EQ(rawValue(allMapModes[2]), "Top view");
    EXPECT_EQ(mapModeFromRaw("Top view"), MapMode::plan);
    EXPECT_EQ(mapModeFromRaw("top view"), std::nullopt);
}

TEST(HouseSceneBuilder, ItemNodesCarryNamesMasksColoursAndOpacities) {
    const HouseDocument house = smallHouse();
    const Scene scene = HouseSceneBuilder::build(house, MapMode::model, std::nullopt, false);
    EXPECT_EQ(scene.background, colours::background);
    // One node per item, in item order; this is what lets the cases use one index for both lists.
    ASSERT_EQ(scene.nodes.size(), house.items.size()); // no mesh in model mode

    struct Case {
        std::size_t index;
        std::uint32_t mask;
        Colour colour;
        float opacity;
    };
    // Only objects get the object mask, which lets a tap prefer them over walls and floors. Floors
    // have an opacity of their own, 0.7, while the wall, door, window and opening share 0.22.
    const Case cases[] = {
        {0, masks::otherItem, colours::wall, 0.22f}, {1, masks::otherItem, colours::floor, 0.7f},
        {2, masks::otherItem, colours::mint, 0.22f}, {3, masks::otherItem, colours::cyan, 0.22f},
        {4, masks::otherItem, colours::mint, 0.22f}, {5, masks::object, colours::amber, 0.88f},
        {6, masks::object, colours::teal, 0.88f},    {8, masks::otherItem, colours::floor, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const SceneNode& node = scene.nodes[c.index];
        EXPECT_EQ(node.name, house.items[c.index].id.text());
        EXPECT_EQ(node.kind, NodeKind::box);
        EXPECT_EQ(node.mask, c.mask);
        EXPECT_EQ(node.colour, c.colour);
        EXPECT_EQ(HouseSceneBuilder::color(house.items[c.index]), c.colour);
        EXPECT_FLOAT_EQ(node.opacity, c.opacity);
        EXPECT_EQ(node.lighting, Lighting::physicallyBased);
        EXPECT_FLOAT_EQ(node.roughness, 0.8f);
        EXPECT_TRUE(node.doubleSided);
        // Compared exactly: the node takes the pose matrix as it is, and the minimum side is
        // applied to `size`, not as a scale in the transform.
        EXPECT_EQ(node.transform, house.items[c.index].pose.matrix());
    }
    // A wall of zero depth still has a drawable side.
    expectNear(scene.nodes[0].size, {4, 2.5f, 0.025f});

    ASSERT_EQ(scene.lights.size(), 2u);
    EXPECT_EQ(scene.lights[0], (Light{Light::Type::ambient, 550, {}}));
    EXPECT_EQ(scene.lights[1], (Light{Light::Type::omni, 900, {0, 12, 8}}));
}

TEST(HouseSceneBuilder, MeshModeAddsPatchesAndDrawsObjectsAsWireframes) {
    const HouseDocument house = smallHouse();
    // `includeMesh` is false here, yet the patch is expected, because mesh mode shows it
    // regardless of the flag.
    const Scene scene = HouseSceneBuilder::build(house, MapMode::mesh, std::nullopt, false);
    ASSERT_EQ(scene.nodes.size(), house.items.size() + 1);
    // Only objects become wireframes, so the mesh inside them stays visible; the wall at index 0
    // is still a solid box.
    EXPECT_EQ(scene.nodes[5].kind, NodeKind::wireframeBox);
    EXPECT_EQ(scene.nodes[0].kind, NodeKind::box);

    const SceneNode* patch = scene.find("mesh-" + fixedUuid(50).text());
    // Ends the test here if the patch is missing, since the next lines dereference the pointer.
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->mask, masks::mesh);
    EXPECT_EQ(patch->kind, NodeKind::meshPatch);
    EXPECT_EQ(patch->colour, colours::meshSurface);
    EXPECT_EQ(patch->lighting, Lighting::constant);
    EXPECT_EQ(patch->transform, house.mesh[0].pose.matrix());
    // The bounds are local: y stays 0 although the pose puts the patch at 0.01.
    expectNear(patch->boundsMin, {-1, 0, -1});
    expectNear(patch->boundsMax, {1, 0, 1});

    // Other modes show the mesh only when asked to.
    EXPECT_EQ(HouseSceneBuilder::build(house, MapMode::plan, std::nullopt, true).nodes.size(),
              house.items.size() + 1);
}

TEST(HouseSceneBuilder, RoomFilterKeepsHouseWideItemsAndFocusesOnTheRoom) {
    const HouseDocument house = smallHouse();
    const Scene scene = HouseSceneBuilder::build(house, MapMode::model, fixedUuid(101), false);
    std::vector<std::string> names;
    for (const SceneNode& node : scene.nodes)
        names.push_back(node.name);
    // Item 17 passes because it is in room 101 and item 18 because it has no room; everything in
    // room 100 is dropped. The order is still that of the house.
    EXPECT_EQ(names, (std::vector<std::string>{fixedUuid(17).text(), fixedUuid(18).text()}));

    // Only the table counts: the house-wide floor would widen the bounds.
    const FocusBounds room = HouseSceneBuilder::focusBounds(house, fixedUuid(101));
    expectNear(room.centre, {6, 0.4f, 0});
    EXPECT_FLOAT_EQ(room.size, 3); // the diagonal 1.62 m is raised to 3

    const FocusBounds whole = HouseSceneBuilder::focusBounds(house, std::nullopt);
    // The floor of 20 m gives x and z from -10 to 10. In y the range runs from its underside,
    // -0.05 - 0.01 = -0.06, to the wall's top at 2.5, so the middle is 1.22 and the height 2.56.
    // The stored sizes count here, not the sides raised for drawing.
    expectNear(whole.centre, {0, 1.22f, 0}, 1e-3f);
    EXPECT_NEAR(whole.size, std::sqrt(20.f * 20 + 2.56f * 2.56f + 20 * 20), 1e-3f);
}

TEST(HouseSceneBuilder, EmptyHouseShowsOnlyLightsAndAStandardView) {
    HouseDocument empty;
    const Scene scene = HouseSceneBuilder::build(empty, MapMode::model, std::nullopt, false);
    EXPECT_TRUE(scene.nodes.empty());
    EXPECT_EQ(scene.lights.size(), 2u);

    // With no items there is nothing to measure, so the bounds fall back to a fixed centre at (0,
    // 1, 0), which becomes the camera's target.
    const CameraPlacement camera = HouseSceneBuilder::cameraPlacement(
        HouseSceneBuilder::focusBounds(empty, std::nullopt), MapMode::model);
    expectNear(camera.position, {4.55f, 5.55f, 5.95f});
    expectNear(camera.target, {0, 1, 0});
    EXPECT_FALSE(camera.orthographic);
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.01f);
    EXPECT_FLOAT_EQ(camera.farPlane, 1000);
}

TEST(HouseSceneBuilder, PlanCameraLooksStraightDownOrthographically) {
    const CameraPlacement camera =
        HouseSceneBuilder::cameraPlacement({{1, 2, 3}, 10}, MapMode::plan);
    EXPECT_TRUE(camera.orthographic);
    // The scale is half the visible height, so 13 m are in view for bounds of size 10, leaving a
    // margin around the house.
    EXPECT_FLOAT_EQ(camera.orthographicScale, 6.5f);
    // The camera is 15 m above the target but also 1 mm towards +z. Exactly overhead, the view
    // direction would be parallel to the +y up vector and the right axis would have no defined
    // direction.
    expectNear(camera.position, {1, 17, 3.001f});
    expectNear(camera.target, {1, 2, 3});

    // Back is nearly (0, 1, 0). The 1 mm offset leaves +y × back with a small positive x, which
    // normalises to right = (1, 0, 0); back × right then gives up = (0, 0, -1).
    const CameraAxes axes = HouseSceneBuilder::cameraAxes(camera.position, camera.target);
    expectNear(axes.back, {0, 1, 0}, 1e-3f);
    expectNear(axes.right, {1, 0, 0}, 1e-3f);
    expectNear(axes.up, {0, 0, -1}, 1e-3f); // north is up on screen
}

TEST(HouseSceneBuilder, LineRunsFromFirstToSecondPoint) {
    const Point3 from{1, 2, 3};
    const Point3 to{2, 4, 1};
    const SceneNode node = HouseSceneBuilder::line(from, to, colours::amber, 0.012f);
    EXPECT_EQ(node.kind, NodeKind::line);
    EXPECT_EQ(node.mask, masks::overlay);
    EXPECT_EQ(node.lighting, Lighting::constant);
    EXPECT_FLOAT_EQ(node.size.x, 0.012f);
    // The difference is (1, 2, -2), so the length is √(1 + 4 + 4) = 3 and the ends lie at ±1.5 on
    // the cylinder's axis.
    EXPECT_FLOAT_EQ(node.size.y, 3);
    // The cylinder's ends (±half height on +y) land on the points.
    expectNear(transformPoint(node.transform, {0, -1.5f, 0}), from);
    expectNear(transformPoint(node.transform, {0, 1.5f, 0}), to);
    // Its radius is not stretched.
    const Point3 side = transformPoint(node.transform, {1, 0, 0});
    const Point3 mid = transformPoint(node.transform, {0, 0, 0});
    // A unit step sideways must remain one unit long: the length belongs in `size.y`, and the
    // transform only rotates and moves.
    EXPECT_NEAR(std::hypot(side.x - mid.x, side.y - mid.y, side.z - mid.z), 1, 1e-5f);
}

TEST(HouseSceneBuilder, SelectionShowsOneLabelPerNonZeroDimension) {
    HouseItem sofa = item(20, ItemKind::object, {1, 0.5f, 2}, {2.1f, 0.85f, 0.9f});
    const SceneNode shown = HouseSceneBuilder::selection(sofa, DisplayUnit::metres, "en_US");
    EXPECT_EQ(shown.name, "dimensions");
    EXPECT_EQ(shown.transform, sofa.pose.matrix());
    // Three dimensions, each with a line followed by its label. The count must hold before
    // `children[1]` is read below.
    ASSERT_EQ(shown.children.size(), 6u);
    std::vector<std::string> texts;
    for (const SceneNode& child : shown.children) {
        EXPECT_EQ(child.mask, masks::overlay);
        if (child.kind == NodeKind::label)
            texts.push_back(child.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"2.10 m", "0.85 m", "0.90 m"}));
    // The width label floats 6 cm above the middle of the front bottom edge.
    expectNear(transformPoint(shown.children[1].transform, {}), {0, -0.425f + 0.06f, 0.53f});

    // Width is exactly zero and length is half a millimetre. Both are left out, so the cut-off
    // lies above 0.0005 m rather than at zero, and only the height of 2 m gets a line and a label.
    HouseItem flat = item(21, ItemKind::opening, {0, 1, 0}, {0, 2, 0.0005f});
    const SceneNode flatShown =
        HouseSceneBuilder::selection(flat, DisplayUnit::centimetres, "en_US");
    ASSERT_EQ(flatShown.children.size(), 2u);
    EXPECT_EQ(flatShown.children[0].name, "height-line");
    EXPECT_EQ(flatShown.children[1].text, "200.00 cm");
}

TEST(HouseSceneBuilder, HighlightMarksOnlyTheSelectedBox) {
    const HouseDocument house = smallHouse();
    Scene scene = HouseSceneBuilder::build(house, MapMode::mesh, std::nullopt, false);
    // Changes the scene in place, so a new selection needs no rebuild.
    HouseSceneBuilder::highlight(scene, fixedUuid(15));
    // The mesh patch is in this loop too. Its name has the "mesh-" prefix and is no UUID, so it
    // keeps the default black emission.
    for (const SceneNode& node : scene.nodes) {
        const bool selected = node.name == fixedUuid(15).text();
        EXPECT_EQ(node.emission, selected ? colours::amber : colours::black) << node.name;
        EXPECT_FLOAT_EQ(node.emissionStrength, selected ? 0.35f : 0);
    }
    // Highlighting nothing must also undo the previous highlight, or the old box would go on
    // glowing.
    HouseSceneBuilder::highlight(scene, std::nullopt);
    EXPECT_FLOAT_EQ(scene.find(fixedUuid(15).text())->emissionStrength, 0);
}

TEST(HouseSceneBuilder, MeasurementPointsAreSpheresJoinedToTheFirst) {
    const std::vector<Point3> points{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    const SceneNode group = HouseSceneBuilder::measurementPoints(points);
    EXPECT_EQ(group.name, "measurement-points");
    std::vector<NodeKind> kinds;
    for (const SceneNode& child : group.children) {
        kinds.push_back(child.kind);
        EXPECT_EQ(child.mask, masks::overlay);
        EXPECT_EQ(child.colour, colours::amber);
    }
    // The first point adds only a sphere; each later one adds its sphere and then its line.
    EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::sphere, NodeKind::sphere, NodeKind::line,
                                            NodeKind::sphere, NodeKind::line}));
    expectNear(transformPoint(group.children[3].transform, {}), points[2]);
    // The last line runs from the first point to (0, 2, 0), length 2. Chained from the second
    // point it would be √5, about 2.24.
    EXPECT_FLOAT_EQ(group.children[4].size.y, 2);
    EXPECT_TRUE(HouseSceneBuilder::measurementPoints({}).children.empty());
}

// The display unit is absent from the scene key, so switching units can refresh the dimension
// labels without rebuilding the scene. The selection key contains the scene key and therefore
// changes whenever that does.
TEST(HouseSceneBuilder, UnitChangesOnlyTheSelectionKey) {
    const HouseDocument house = smallHouse();
    const std::string key = HouseSceneBuilder::sceneKey(house, 3, MapMode::mesh, std::nullopt);
    // House, revision, mode label and room, joined by dashes; "all" stands in when no room is
    // chosen.
    EXPECT_EQ(key, fixedUuid(1).text() + "-3-LiDAR mesh-all");
    EXPECT_EQ(HouseSceneBuilder::sceneKey(house, 3, MapMode::mesh, fixedUuid(101)),
              fixedUuid(1).text() + "-3-LiDAR mesh-" + fixedUuid(101).text());

    const std::string metres =
        HouseSceneBuilder::selectionKey(fixedUuid(15), DisplayUnit::metres, 3, key);
    const std::string feet =
        HouseSceneBuilder::selectionKey(fixedUuid(15), DisplayUnit::feet, 3, key);
    EXPECT_EQ(metres, fixedUuid(15).text() + "-m-3-" + key);
    EXPECT_NE(metres, feet);
    EXPECT_EQ(HouseSceneBuilder::selectionKey(std::nullopt, DisplayUnit::feet, 3, key),
              "none-ft-3-" + key);
}

TEST(HouseSceneBuilder, FloorDragMovesAlongTheFloorAtTheViewScale) {
    struct Case {
        const char* name;
        float dx, dy;
        std::optional<DragCamera> camera;
        float height;
        Point3 expected;
    };
    // Metres per point are the visible extent divided by the view height, and the camera moves
    // against the finger. Perspective uses the target distance as extent: 50 · 8 / 400 = 1 m.
    // Orthographic uses twice the scale: -100 · 10 / 1000 = -1 m, which flips to +1 along z. The
    // turned right axis (0, 0.5, -2) is flattened to (0, 0, -1) first, so the move stays on the
    // floor. In the last case the limits give 1 · 0.01 / 1 = 0.01 m instead of a division by zero.
    const Case cases[] = {
        {"no camera: 10 m over the view", 100, 0, std::nullopt, 1000, {-1, 0, 0}},
        {"perspective: distance per height",
         0,
         50,
         DragCamera{false, 0, 8, {1, 0, 0}},
         400,
         {0, 0, -1}},
        {"orthographic: twice the scale",
         0,
         -100,
         DragCamera{true, 5, 0, {1, 0, 0}},
         1000,
         {0, 0, 1}},
        {"camera turned: right along -z",
         10,
         0,
         DragCamera{false, 0, 1, {0, 0.5f, -2}},
         10,
         {0, 0, 1}},
        {"right axis vertical falls back to x",
         10,
         0,
         DragCamera{false, 0, 1, {0, 1, 0}},
         10,
         {-1, 0, 0}},
        {"distance below 1 cm and height below 1",
         1,
         0,
         DragCamera{false, 0, 0, {1, 0, 0}},
         0,
         {-0.01f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(HouseSceneBuilder::floorDragOffset(c.dx, c.dy, c.camera, c.height), c.expected);
    }
}

TEST(HouseSceneBuilder, TapsPreferObjectsAndClearOnEmptySpace) {
    const HouseDocument house = smallHouse();
    const Scene scene = HouseSceneBuilder::build(house, MapMode::model, std::nullopt, false);

    // Seen from behind the wall, the sofa (15) stands behind the wall (10).
    const Ray throughWall{{0, 0.4f, -5}, {0, 0, 1}};
    // The ray meets the wall about 3 m out and the sofa's back at z = -1.45, about 3.55 m out, so
    // picking purely by distance would give the wall.
    TapResult result = HouseSceneBuilder::tap(scene, house, throughWall, false);
    EXPECT_EQ(result.action, TapResult::Action::select);
    EXPECT_EQ(result.itemID, fixedUuid(15)); // the wall (10) is nearer

    // A wall alone is selected when no object is on the ray.
    result = HouseSceneBuilder::tap(scene, house, {{-1.5f, 2.2f, -5}, {0, 0, 1}}, false);
    EXPECT_EQ(result.itemID, fixedUuid(10));

    // Empty sky clears the selection.
    result = HouseSceneBuilder::tap(scene, house, {{0, 50, 0}, {0, 1, 0}}, false);
    // Still a select action, only without an item: that is how a tap clears the selection, whereas
    // `none` would leave it alone.
    EXPECT_EQ(result.action, TapResult::Action::select);
    EXPECT_EQ(result.itemID, std::nullopt);
}

TEST(HouseSceneBuilder, MeasuringTapsGiveMeshPoints) {
    const HouseDocument house = smallHouse();
    const Scene mesh = HouseSceneBuilder::build(house, MapMode::mesh, std::nullopt, false);

    // Straight down onto the patch (at y = 0.01), through the sofa box.
    TapResult result = HouseSceneBuilder::tap(mesh, house, rayDown(0.3f, -0.8f), true);
    ASSERT_EQ(result.action, TapResult::Action::point);
    expectNear(result.point, {0.3f, 0.01f, -0.8f});

    // A slanted ray hits the far face of the patch from below too.
    const float s = 1 / std::sqrt(2.0f);
    result = HouseSceneBuilder::tap(mesh, house, {{-0.5f, -1, 0}, {s, s, 0}}, true);
    ASSERT_EQ(result.action, TapResult::Action::point);
    expectNear(result.point, {0.51f, 0.01f, 0});

    // Beside the patch nothing happens, and without a mesh node neither.
    EXPECT_EQ(HouseSceneBuilder::tap(mesh, house, rayDown(3, 0), true).action,
              TapResult::Action::none);
    const Scene model = HouseSceneBuilder::build(house, MapMode::model, std::nullopt, false);
    EXPECT_EQ(HouseSceneBuilder::tap(model, house, rayDown(0, 0), true).action,
              TapResult::Action::none);
}

TEST(HouseSceneBuilder, TapRuleReadsHitsInOrder) {
    const std::string object = fixedUuid(15).text();
    const std::string wall = fixedUuid(10).text();
    // Sorted nearest first, as the rule expects. Without measuring, the mesh hit is skipped and
    // the object wins although it is the farthest; with measuring, the mesh hit's position is
    // returned.
    const std::vector<Hit> hits{{"mesh-" + fixedUuid(50).text(), masks::mesh, 1, {1, 2, 3}},
                                {wall, masks::otherItem, 2, {}},
                                {object, masks::object, 3, {}}};
    EXPECT_EQ(HouseSceneBuilder::tapResult(hits, false).itemID, fixedUuid(15));
    const TapResult point = HouseSceneBuilder::tapResult(hits, true);
    EXPECT_EQ(point.action, TapResult::Action::point);
    EXPECT_EQ(point.point, (Point3{1, 2, 3}));

    // A name that does not parse as a UUID gives a selection without an item, the same result as a
    // tap on empty space.
    const std::vector<Hit> badName{{"not-a-uuid", masks::object, 1, {}}};
    const TapResult none = HouseSceneBuilder::tapResult(badName, false);
    EXPECT_EQ(none.action, TapResult::Action::select);
    EXPECT_EQ(none.itemID, std::nullopt);
}

} // namespace
} // namespace vantrel::scene
