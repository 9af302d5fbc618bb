#include "platform/base/PlatformError.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SceneRaycast.h"
#include "platform/json/JsonReader.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace platform::depth::sim {
namespace {

void expectNear(const Mat4& actual, const Mat4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[static_cast<std::size_t>(i)], expected.m[static_cast<std::size_t>(i)],
                    tolerance)
            << "element " << i;
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Keyframe key(double time, Vec3 position, Vec3 rotation = {}) {
    return Keyframe{time, position, rotation, std::nullopt};
}

Keyframe lookingAt(double time, Vec3 position, Vec3 target) {
    return Keyframe{time, position, {}, target};
}

Mat4 turned(Vec3 position, float yaw, float pitch = 0, float roll = 0) {
    return Mat4::translation(position) * Mat4::yawPitchRoll(yaw, pitch, roll);
}

TEST(ScenePath, InterpolatesHoldsTheEndsAndLoops) {
    Path path;
    path.keys = {key(1, {0, 0, 0}, {0, 0, 0}), key(3, {2, 0, -4}, {90, 10, -20}),
                 key(5, {2, 2, -4}, {90, 10, -20})};
    struct Case {
        double time;
        bool loop;
        Mat4 expected;
    };
    const Case cases[] = {
        {-1, false, Mat4::identity()}, // before the first key: it holds
        {1, false, Mat4::identity()},
        {2, false, turned({1, 0, -2}, 45, 5, -10)},
        {4.5, false, turned({2, 1.5f, -4}, 90, 10, -20)},
        {9, false, turned({2, 2, -4}, 90, 10, -20)}, // after the last: it holds
        {7, true, turned({1, 0, -2}, 45, 5, -10)},   // 7 wraps to 2
        {-3, true, turned({1, 0, -2}, 45, 5, -10)},  // −3 wraps to 2
        {10.5, true, Mat4::identity()},              // 0.5 is before the first key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << (c.loop ? " looping" : ""));
        path.loop = c.loop;
        expectNear(path.poseAt(c.time), c.expected);
    }
    EXPECT_DOUBLE_EQ(path.duration(), 5);
    EXPECT_TRUE(path.moving());
    expectNear(Path{}.poseAt(3), Mat4::identity());
}

TEST(ScenePath, LookAtKeysInterpolateThePointLookedAt) {
    Path path;
    path.keys = {lookingAt(0, {1, 1, 0}, {0, 1, -1}), lookingAt(2, {3, 1, 0}, {0, 1, -3})};
    expectNear(path.poseAt(1), Mat4::lookAt({2, 1, 0}, {0, 1, -2}));
    expectNear(path.poseAt(0), Mat4::lookAt({1, 1, 0}, {0, 1, -1}));
    // The camera looks along its −z axis at the point.
    const Mat4 pose = path.poseAt(1);
    expectNear(pose.transformDirection({0, 0, -1}), normalized(Vec3{-2, 0, -2}));
}

TEST(ScenePath, AngleAndLookAtKeysMixTheShortWayRound) {
    // Yaw 170° looks along (−sin 170°, 0, −cos 170°); the look-at key looks
    // along yaw −170° (= 190°). Halfway the camera looks along +z (yaw 180°),
    // not back through yaw 0°.
    Path path;
    path.keys = {key(0, {0, 0, 0}, {170, 0, 0}),
                 lookingAt(1, {0, 0, 0}, {0.173648f, 0, 0.984808f})};
    expectNear(path.poseAt(0.5).transformDirection({0, 0, -1}), {0, 0, 1}, 1e-4f);
    expectNear(path.poseAt(1).transformDirection({0, 0, -1}), {0.173648f, 0, 0.984808f}, 1e-4f);
}

float area(const SnapshotMesh& mesh, const std::array<std::uint32_t, 3>& f) {
    return length(cross(mesh.positions[f[1]] - mesh.positions[f[0]],
                        mesh.positions[f[2]] - mesh.positions[f[0]])) /
           2;
}

Vec3 windingNormal(const SnapshotMesh& mesh, const std::array<std::uint32_t, 3>& f) {
    return normalized(cross(mesh.positions[f[1]] - mesh.positions[f[0]],
                            mesh.positions[f[2]] - mesh.positions[f[0]]));
}

Shape staticShape(Shape::Kind kind, Vec3 size, Vec3 position, Vec3 rotation = {}) {
    Shape shape;
    shape.kind = kind;
    shape.size = size;
    shape.path.keys = {key(0, position, rotation)};
    return shape;
}

TEST(SceneSnapshot, BoxFacesPointOutwardAndCoverItsSurface) {
    Scene scene;
    const Vec3 centre{1, 2, 3};
    scene.shapes = {staticShape(Shape::Kind::box, {0.4f, 0.6f, 0.8f}, centre, {30, 20, 10})};
    const SceneSnapshot s = snapshot(scene, 0);
    ASSERT_EQ(s.meshes.size(), 1u);
    const SnapshotMesh& mesh = s.meshes[0];
    ASSERT_EQ(mesh.faces.size(), 12u);
    ASSERT_EQ(mesh.positions.size(), 24u);
    ASSERT_EQ(mesh.surfaceCoordinates.size(), 24u);

    const Mat4 pose = scene.shapes[0].path.poseAt(0);
    std::map<int, int> trianglesPerSide; // local axis (±1, ±2, ±3) → triangles
    float total = 0;
    for (const auto& f : mesh.faces) {
        const Vec3 n = windingNormal(mesh, f);
        const Vec3 middle =
            (mesh.positions[f[0]] + mesh.positions[f[1]] + mesh.positions[f[2]]) * (1.0f / 3);
        EXPECT_GT(dot(n, middle - centre), 0.1f) << "a triangle faces inward";
        const Vec3 local = rigidInverse(pose).transformDirection(n);
        int side = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float c = axis == 0 ? local.x : axis == 1 ? local.y : local.z;
            if (std::abs(c) > 0.9999f)
                side = c > 0 ? axis + 1 : -(axis + 1);
        }
        ASSERT_NE(side, 0) << "a normal off the box's axes";
        ++trianglesPerSide[side];
        total += area(mesh, f);
    }
    EXPECT_EQ(trianglesPerSide,
              (std::map<int, int>{{-3, 2}, {-2, 2}, {-1, 2}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_NEAR(total, 2 * (0.4f * 0.6f + 0.6f * 0.8f + 0.8f * 0.4f), 1e-5f);

    // Surface coordinates are metres along the face: a tile's diagonal is as
    // long in them as in space.
    for (std::size_t t = 0; t < mesh.faces.size(); t += 2) {
        const auto& f = mesh.faces[t];
        const Vec2 a = mesh.surfaceCoordinates[f[0]], c = mesh.surfaceCoordinates[f[2]];
        const float diagonal = std::hypot(c.x - a.x, c.y - a.y);
        EXPECT_NEAR(diagonal, length(mesh.positions[f[2]] - mesh.positions[f[0]]), 1e-5f);
    }
}

TEST(SceneSnapshot, LongFacesComeInTilesOfAtMostAMetre) {
    Scene scene;
    scene.shapes = {staticShape(Shape::Kind::box, {2.5f, 1, 0.1f}, {0, 0.5f, 0}),
                    // A floor: a plane turned to face up.
                    staticShape(Shape::Kind::plane, {3, 0.5f, 0}, {0, 0, 0}, {0, -90, 0})};
    const SceneSnapshot s = snapshot(scene, 0);
    ASSERT_EQ(s.meshes.size(), 2u);
    // Box: ±x faces 0.1 × 1 (one tile each), ±y 2.5 × 0.1 and ±z 2.5 × 1
    // (three tiles each).
    EXPECT_EQ(s.meshes[0].faces.size(), 2u * (2 * 1 + 4 * 3));
    EXPECT_EQ(s.meshes[1].faces.size(), 6u);
    EXPECT_EQ(s.meshes[1].shape, 1);
    for (const SnapshotMesh& mesh : s.meshes) {
        float longestU = 0;
        for (std::size_t t = 0; t < mesh.faces.size(); ++t) {
            const auto& f = mesh.faces[t];
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(length(mesh.positions[f[static_cast<std::size_t>(k)]] -
                                 mesh.positions[f[static_cast<std::size_t>((k + 1) % 3)]]),
                          std::sqrt(2.0f) + 1e-5f);
            for (const std::uint32_t i : f)
                longestU = std::max(longestU, mesh.surfaceCoordinates[i].x);
        }
        EXPECT_NEAR(longestU, mesh.shape == 0 ? 2.5f : 3.0f, 1e-5f); // continuous across tiles
    }
    for (const auto& f : s.meshes[1].faces)
        expectNear(windingNormal(s.meshes[1], f), {0, 1, 0});
    // A face too large for a scene file, built in code, gets larger tiles
    // rather than a billion.
    Scene huge;
    huge.shapes = {staticShape(Shape::Kind::plane, {1e9f, 0.5f, 0}, {0, 0, 0})};
    EXPECT_EQ(snapshot(huge, 0).meshes[0].faces.size(), 2u * 256);
}

TEST(SceneSnapshot, MovingShapesAndMeshesFollowTheirPaths) {
    Scene scene;
    Shape tile = staticShape(Shape::Kind::plane, {0.5f, 0.5f, 0}, {0, 1, -2});
    tile.path.keys.push_back(key(2, {2, 1, -2}));
    Shape tetra;
    tetra.kind = Shape::Kind::mesh;
    tetra.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra.faces = {{{0, 2, 1}}, {{0, 1, 3}}, {{0, 3, 2}}, {{1, 2, 3}}};
    tetra.path.keys = {key(0, {0, 0, 0}), key(2, {0, 0, -4}, {90, 0, 0})};
    scene.shapes = {tile, tetra};

    for (const double time : {0.5, 1.5}) {
        SCOPED_TRACE(time);
        const SceneSnapshot s = snapshot(scene, time);
        EXPECT_EQ(s.time, time);
        Vec3 middle;
        for (const Vec3 p : s.meshes[0].positions)
            middle = middle + p * 0.25f;
        expectNear(middle, {static_cast<float>(time), 1, -2});

        const SnapshotMesh& mesh = s.meshes[1];
        ASSERT_EQ(mesh.faces.size(), 4u);
        const Mat4 pose = scene.shapes[1].path.poseAt(time);
        for (std::size_t t = 0; t < 4; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t i = mesh.faces[t][static_cast<std::size_t>(k)];
                const Vec3 local = tetra.vertices[tetra.faces[t][static_cast<std::size_t>(k)]];
                expectNear(mesh.positions[i], pose.transformPoint(local));
                // Box mapping: coordinates in metres on the face's main plane.
                const Vec2 st = mesh.surfaceCoordinates[i];
                EXPECT_GE(std::min(st.x, st.y), 0.0f);
                EXPECT_LE(std::max(st.x, st.y), 1.0f);
            }
        }
    }
    // A face index beyond the vertices is refused, not read.
    scene.shapes[1].faces.push_back({{0, 1, 4}});
    EXPECT_THROW(snapshot(scene, 0), std::invalid_argument);
}

// A scene file with one shape and a still camera; `shape` and `extra` (root
// keys, each followed by a comma) fill in the rest.
std::string sceneText(const std::string& shape, const std::string& extra = "") {
    return R"({)" + extra + R"( "shapes": [)" + shape +
           R"(], "camera": {"keys": [{"time": 0, "position": [0, 1, 0]}]}})";
}

const std::string aBox = R"({"kind": "box", "size": [1, 1, 1]})";

TEST(SceneFile, ReadsEveryKeyAndFillsInDefaults) {
    const Scene scene = Scene::parse(R"({
        "name": "test", "description": "two shapes", "seed": 42,
        "videoFormats": [{"width": 320, "height": 240, "framesPerSecond": 15}],
        "light": {"direction": [0, -1, 0], "ambient": 0.5, "intensity": 0.8},
        "rooms": [{"name": "Den", "min": [0, 0, 0], "max": [3, 2.5, 4]}],
        "shapes": [
            {"kind": "box", "name": "Cupboard", "category": "storage", "room": "Den",
             "size": [0.5, 2, 0.6], "position": [1, 1, 2], "rotation": [90, 0, 0],
             "texture": {"pattern": "bricks", "colorA": [1, 0, 0], "colorB": [0, 0, 1],
                         "scale": 0.3}},
            {"kind": "plane", "size": [2, 1], "path": {"loop": true, "keys": [
                {"time": 0, "position": [0, 0, -2]},
                {"time": 1.5, "position": [1, 0, -2], "lookAt": [1, 0, 0]}]}},
            {"kind": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]]}
        ],
        "camera": {"keys": [{"time": 0, "position": [0, 1.5, 0], "lookAt": [0, 1, -2]}]}
    })");
    EXPECT_EQ(scene.name, "test");
    EXPECT_EQ(scene.description, "two shapes");
    EXPECT_EQ(scene.seed, 42u);
    EXPECT_EQ(scene.videoFormats, (std::vector<VideoFormat>{{320, 240, 15}}));
    EXPECT_EQ(scene.light.direction, (Vec3{0, -1, 0}));
    EXPECT_EQ(scene.light.ambient, 0.5f);
    EXPECT_EQ(scene.light.intensity, 0.8f);
    ASSERT_EQ(scene.rooms.size(), 1u);
    EXPECT_EQ(scene.rooms[0].name, "Den");
    EXPECT_EQ(scene.rooms[0].max, (Vec3{3, 2.5f, 4}));
    ASSERT_EQ(scene.shapes.size(), 3u);

    const Shape& cupboard = scene.shapes[0];
    EXPECT_EQ(cupboard.kind, Shape::Kind::box);
    EXPECT_EQ(cupboard.name, "Cupboard");
    EXPECT_EQ(cupboard.category, "storage");
    EXPECT_EQ(cupboard.room, "Den");
    EXPECT_EQ(cupboard.size, (Vec3{0.5f, 2, 0.6f}));
    EXPECT_EQ(cupboard.texture.pattern, Texture::Pattern::bricks);
    EXPECT_EQ(cupboard.texture.colorB, (Vec3{0, 0, 1}));
    EXPECT_EQ(cupboard.texture.scale, 0.3f);
    ASSERT_EQ(cupboard.path.keys.size(), 1u); // a still shape is one keyframe
    expectNear(cupboard.path.poseAt(5), turned({1, 1, 2}, 90));

    const Shape& plane = scene.shapes[1];
    EXPECT_EQ(plane.kind, Shape::Kind::plane);
    EXPECT_EQ(plane.size, (Vec3{2, 1, 0}));
    EXPECT_TRUE(plane.path.loop);
    ASSERT_EQ(plane.path.keys.size(), 2u);
    EXPECT_EQ(plane.path.keys[1].time, 1.5);
    EXPECT_EQ(plane.path.keys[1].lookAt, (Vec3{1, 0, 0}));
    // Defaults: no name, category or room, a solid grey texture.
    EXPECT_EQ(plane.name, "");
    EXPECT_EQ(plane.room, "");
    EXPECT_EQ(plane.texture.pattern, Texture::Pattern::solid);
    EXPECT_EQ(plane.texture.scale, Texture{}.scale);

    const Shape& mesh = scene.shapes[2];
    EXPECT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.faces, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}}));
    expectNear(mesh.path.poseAt(0), Mat4::identity()); // no pose: at the origin

    expectNear(scene.camera.poseAt(0), Mat4::lookAt({0, 1.5f, 0}, {0, 1, -2}));

    // Only what a file must say: the defaults of the types.
    const Scene least = Scene::parse(sceneText(aBox));
    EXPECT_EQ(least.seed, 1u);
    EXPECT_TRUE(least.videoFormats.empty());
    EXPECT_EQ(least.light.ambient, Light{}.ambient);
    EXPECT_FALSE(least.camera.loop);
}

TEST(SceneFile, RefusesFaultsNamingTheirKey) {
    const std::string camera = R"("camera": {"keys": [{"time": 0, "position": [0, 1, 0]}]})";
    const std::string mesh = R"({"kind": "mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], )";
    struct Case {
        std::string text;
        std::string key;
        std::string problem;
    };
    const Case cases[] = {
        {R"({"shapes": [], )" + camera + "}", "shapes", "must not be empty"},
        {R"({"shapes": [{"kind": "box", "size": [1, 1, 1]}]})", "camera", "is missing"},
        {sceneText(aBox, R"("shape": 1,)"), "shape", "is not a known key"},
        {sceneText(aBox, R"("name": "a", "name": "b",)"), "name", "is given twice"},
        {sceneText(R"({"size": [1, 1, 1]})"), "shapes[0].kind", "is missing"},
        {sceneText(R"({"kind": "sphere"})"), "shapes[0].kind", "must be “box”, “plane” or “mesh”"},
        {sceneText(R"({"kind": "box", "size": [1, 0, 1]})"), "shapes[0].size[1]",
         "must be positive"},
        {sceneText(R"({"kind": "box", "size": [1, 1, -2]})"), "shapes[0].size[2]",
         "must be positive"},
        {sceneText(R"({"kind": "box", "size": [1, 1]})"), "shapes[0].size", "must hold 3 numbers"},
        {sceneText(R"({"kind": "plane", "size": [1, 100.5]})"), "shapes[0].size[1]",
         "must be at most 100"},
        {sceneText(R"({"kind": "box", "size": "big"})"), "shapes[0].size", "has the wrong type"},
        {sceneText(R"({"kind": "plane", "size": [1, 1, 1]})"), "shapes[0].size",
         "must hold 2 numbers"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "colour": [1, 0, 0]})"),
         "shapes[0].colour", "is not a known key"},
        {sceneText(R"({"kind": "plane", "size": [1, 1], "faces": []})"), "shapes[0].faces",
         "is not a known key"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "position": [0, 0, 1e39]})"),
         "shapes[0].position[2]", "is out of range"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "texture": {"pattern": "zigzag"}})"),
         "shapes[0].texture.pattern", "names no pattern"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "texture": {"scale": 0}})"),
         "shapes[0].texture.scale", "must be positive"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "texture": {"colorA": [1.5, 0, 0]}})"),
         "shapes[0].texture.colorA[0]", "must lie between 0 and 1"},
        {sceneText(mesh + R"("faces": [[0, 1, 2], [0, 2, 3]]})"), "shapes[0].faces[1][2]",
         "is not a vertex index (the mesh has 3 vertices)"},
        {sceneText(mesh + R"("faces": [[0, 1, 1]]})"), "shapes[0].faces[0]", "repeats a vertex"},
        {sceneText(mesh + R"("faces": [[0, 1, -1]]})"), "shapes[0].faces[0][2]", "is out of range"},
        {sceneText(mesh + R"("faces": []})"), "shapes[0].faces", "must not be empty"},
        {sceneText(
             R"({"kind": "box", "size": [1, 1, 1], "position": [0, 0, 0], "path": {"keys": [{"time": 0, "position": [0, 0, 0]}]}})"),
         "shapes[0].position", "cannot be given with “path”"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "rotation": [0, 0, 0]})"),
         "shapes[0].rotation", "needs “position”"},
        {sceneText(R"({"kind": "box", "size": [1, 1, 1], "room": "Attic"})"), "shapes[0].room",
         "names no room of “rooms”"},
        {sceneText(
             aBox,
             R"("rooms": [{"name": "A", "min": [0,0,0], "max": [1,1,1]}, {"name": "A", "min": [0,0,0], "max": [1,1,1]}],)"),
         "rooms[1].name", "repeats the room name “A”"},
        {sceneText(aBox, R"("rooms": [{"name": "A", "min": [0,0,0], "max": [1,0,1]}],)"),
         "rooms[0].max", "must be above “min” on every axis"},
        {sceneText(aBox,
                   R"("videoFormats": [{"width": 0, "height": 480, "framesPerSecond": 30}],)"),
         "videoFormats[0].width", "must be positive"},
        {sceneText(aBox,
                   R"("videoFormats": [{"width": 640, "height": 480, "framesPerSecond": -30}],)"),
         "videoFormats[0].framesPerSecond", "must be positive"},
        {sceneText(aBox,
                   R"("videoFormats": [{"width": 100000, "height": 480, "framesPerSecond": 30}],)"),
         "videoFormats[0].width", "must be at most 8192"},
        {sceneText(aBox, R"("light": {"direction": [0, 0, 0]},)"), "light.direction",
         "must not be zero"},
        {R"({"shapes": [)" + aBox + R"(], "camera": {"keys": []}})", "camera.keys",
         "must not be empty"},
        {R"({"shapes": [)" + aBox +
             R"(], "camera": {"keys": [{"time": 1, "position": [0,0,0]}, {"time": 1, "position": [0,0,1]}]}})",
         "camera.keys[1].time", "must be later than the key before"},
        {R"({"shapes": [)" + aBox +
             R"(], "camera": {"keys": [{"time": -1, "position": [0,0,0]}]}})",
         "camera.keys[0].time", "must not be negative"},
        {R"({"shapes": [)" + aBox +
             R"(], "camera": {"keys": [{"time": 0, "position": [0,0,0], "rotation": [0,0,0], "lookAt": [0,0,-1]}]}})",
         "camera.keys[0].lookAt", "cannot be given with “rotation”"},
        {R"({"shapes": [)" + aBox +
             R"(], "camera": {"keys": [{"time": 0, "position": [1,2,3], "lookAt": [1,2,3]}]}})",
         "camera.keys[0].lookAt", "must differ from “position”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Scene::parse(c.text);
            ADD_FAILURE() << "no error";
        } catch (const json::DecodeError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("key “" + c.key + "” "), std::string::npos) << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
    // Not JSON at all, or not an object.
    EXPECT_THROW(Scene::parse(R"({"shapes": [)"), json::DecodeError);
    EXPECT_THROW(Scene::parse("[]"), json::DecodeError);
}

TEST(SceneFile, ReadsFilesAndRefusesWhatIsNoFile) {
    const auto folder = std::filesystem::path(testing::TempDir()) / "SceneFileTest";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "scene.json";
    {
        std::ofstream out(file);
        out << sceneText(aBox, R"("name": "from a file",)");
    }
    EXPECT_EQ(Scene::read(file).name, "from a file");
    const auto fifo = folder / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& bad : {folder / "missing.json", folder, fifo}) {
        SCOPED_TRACE(bad);
        try {
            Scene::read(bad);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.string()), std::string::npos)
                << error.what();
        }
    }
    std::filesystem::remove_all(folder);
}

int shapeNamed(const Scene& scene, const std::string& name) {
    for (std::size_t i = 0; i < scene.shapes.size(); ++i)
        if (scene.shapes[i].name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no shape " << name;
    return -1;
}

TEST(BuiltInScenes, AllParseAndLastLongEnough) {
    EXPECT_EQ(Scene::builtInNames(), (std::vector<std::string>{"motion", "house", "object"}));
    for (const std::string& name : Scene::builtInNames()) {
        SCOPED_TRACE(name);
        const Scene scene = Scene::builtIn(name);
        EXPECT_EQ(scene.name, name);
        EXPECT_FALSE(scene.description.empty());
        EXPECT_TRUE(scene.camera.loop);
        EXPECT_GE(scene.camera.duration(), 30);
        const SceneSnapshot s = snapshot(scene, 0);
        EXPECT_EQ(s.meshes.size(), scene.shapes.size());
        // A person turns a tablet smoothly: never faster than 90° a second.
        constexpr double step = 0.05;
        Vec3 previous = scene.camera.poseAt(0).transformDirection({0, 0, -1});
        for (double t = step; t <= scene.camera.duration() + step; t += step) {
            const Vec3 view = scene.camera.poseAt(t).transformDirection({0, 0, -1});
            const double degrees =
                std::acos(std::min(1.0f, dot(view, previous))) * 180 / std::numbers::pi;
            EXPECT_LE(degrees / step, 90) << "at " << t << " s";
            previous = view;
        }
    }
    EXPECT_THROW(Scene::builtIn("garden"), std::invalid_argument);
    EXPECT_EQ(Scene::builtIn("motion").videoFormats,
              (std::vector<VideoFormat>{{1280, 960, 30}, {1280, 960, 60}, {640, 480, 30}}));
    EXPECT_TRUE(Scene::builtIn("house").videoFormats.empty());
    EXPECT_TRUE(Scene::builtIn("object").videoFormats.empty());
}

// What the description of "motion" promises, seen along rays from the camera.
TEST(BuiltInScenes, MotionObjectsAreWhereTheDescriptionSays) {
    const Scene scene = Scene::builtIn("motion");
    const int tile = shapeNamed(scene, "Sideways tile");
    const int column = shapeNamed(scene, "Approaching column");
    for (const char* promise : {"0.5 m/s", "2.0 m", "0.4 m/s", "3.2 m to 1.2 m", "3.6 m"})
        EXPECT_NE(scene.description.find(promise), std::string::npos) << promise;

    // Tile: x from −1 m at 0.5 m/s, back after 4 s; face at z = −2 m.
    const auto tileX = [](double t) {
        const double u = std::fmod(t, 8.0);
        return static_cast<float>(u < 4 ? -1 + 0.5 * u : 1 - 0.5 * (u - 4));
    };
    // Column: front face from z = −3.2 m toward the camera at 0.4 m/s for 5 s.
    const auto columnZ = [](double t) {
        const double u = std::fmod(t, 10.0);
        return static_cast<float>(u < 5 ? -3.2 + 0.4 * u : -1.2 - 0.4 * (u - 5));
    };
    struct Case {
        double time;
        int shape;
        Vec3 target; // a point on the object's face
    };
    std::vector<Case> cases;
    for (const double t : {0.0, 1.0, 2.0, 3.5, 6.0, 9.0, 33.0})
        cases.push_back({t, tile, {tileX(t), 1.2f, -2.0f}});
    for (const double t : {0.0, 2.5, 5.0, 7.5, 12.0, 31.0})
        cases.push_back({t, column, {-0.6f, 0.45f, columnZ(t)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << scene.shapes[static_cast<std::size_t>(c.shape)].name
                                        << " at " << c.time << " s");
        const Vec3 eye = scene.camera.poseAt(c.time).position();
        EXPECT_LT(length(eye - Vec3{0, 1.2f, 0}), 0.025f); // the camera barely sways
        const auto hit = raycast(snapshot(scene, c.time), eye, c.target - eye);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->shape, c.shape);
        EXPECT_NEAR(hit->distance, length(c.target - eye), 1e-3f);
        EXPECT_NEAR(hit->normal.z, 1, 1e-4f); // the face toward the camera
    }
}

bool inside(const Room& room, Vec3 p) {
    return p.x > room.min.x && p.x < room.max.x && p.z > room.min.z && p.z < room.max.z;
}

TEST(BuiltInScenes, HouseIsFurnishedAndWalkedThrough) {
    const Scene scene = Scene::builtIn("house");
    ASSERT_GE(scene.rooms.size(), 3u);
    std::map<std::string, int> categories;
    std::set<Texture::Pattern> patterns;
    for (const Shape& shape : scene.shapes) {
        ++categories[shape.category];
        patterns.insert(shape.texture.pattern);
        if (shape.category == "wall") {
            EXPECT_EQ(shape.kind, Shape::Kind::box);
            EXPECT_NEAR(std::min(shape.size.x, shape.size.z), 0.1f, 1e-6f) << shape.name;
        }
    }
    for (const char* category :
         {"wall", "floor", "door", "window", "opening", "table", "chair", "sofa", "bed", "storage"})
        EXPECT_GT(categories[category], 0) << category;
    EXPECT_GE(patterns.size(), 5u);
    for (const Room& room : scene.rooms) {
        SCOPED_TRACE(room.name);
        int floors = 0, walls = 0;
        for (const Shape& shape : scene.shapes)
            if (shape.room == room.name) {
                floors += shape.category == "floor";
                walls += shape.category == "wall";
            }
        EXPECT_EQ(floors, 1);
        EXPECT_GE(walls, 2);
    }

    // The walk: at a walking pace, through every room, never through a wall
    // or a piece of furniture, never brushing one.
    const SceneSnapshot s = snapshot(scene, 0); // nothing in the house moves
    std::set<std::string> visited;
    constexpr double step = 0.25; // 12.5 cm of walking
    Vec3 previous = scene.camera.poseAt(0).position();
    for (double t = step; t <= scene.camera.duration(); t += step) {
        const Vec3 eye = scene.camera.poseAt(t).position();
        const Vec3 move = eye - previous;
        EXPECT_LE(length(move) / step, 0.5 + 1e-3) << "too fast at " << t << " s";
        if (length(move) > 0) {
            const auto hit = raycast(s, previous, move);
            EXPECT_FALSE(hit && hit->distance <= length(move)) << "through a shape at " << t;
        }
        for (const Vec3 around : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
            const auto hit = raycast(s, eye, around);
            ASSERT_TRUE(hit.has_value()) << "outside the house at " << t << " s";
            EXPECT_GT(hit->distance, 0.2f) << "brushing shape " << hit->shape << " at " << t;
        }
        for (const Room& room : scene.rooms)
            if (inside(room, eye))
                visited.insert(room.name);
        previous = eye;
    }
    EXPECT_EQ(visited.size(), scene.rooms.size());

    // It stands still in every doorway and in the opening for a while.
    for (const Shape& shape : scene.shapes) {
        if (shape.category != "door" && shape.category != "opening")
            continue;
        SCOPED_TRACE(shape.name);
        const Vec3 place = shape.path.poseAt(0).position();
        bool paused = false;
        const auto& keys = scene.camera.keys;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            const Vec3 p = keys[i].position, q = keys[i - 1].position;
            paused = paused || (p == q && keys[i].time - keys[i - 1].time >= 1.5 &&
                                std::hypot(p.x - place.x, p.z - place.z) < 1.0f);
        }
        EXPECT_TRUE(paused);
    }
}

TEST(BuiltInScenes, ObjectIsCircledOnItsTable) {
    const Scene scene = Scene::builtIn("object");
    const int vase = shapeNamed(scene, "Vase");
    const int table = shapeNamed(scene, "Table");
    ASSERT_GE(vase, 0);
    ASSERT_GE(table, 0);
    EXPECT_EQ(scene.shapes[static_cast<std::size_t>(vase)].kind, Shape::Kind::mesh);
    EXPECT_DOUBLE_EQ(scene.camera.duration(), 40);

    const SceneSnapshot s = snapshot(scene, 0);
    // The vase stands on the table top.
    float lowest = 1e9f;
    for (const Vec3 p : s.meshes[static_cast<std::size_t>(vase)].positions)
        lowest = std::min(lowest, p.y);
    const Shape& t = scene.shapes[static_cast<std::size_t>(table)];
    EXPECT_NEAR(lowest, t.path.poseAt(0).position().y + t.size.y / 2, 1e-4f);

    const Vec3 centre = scene.shapes[static_cast<std::size_t>(vase)].path.poseAt(0).position();
    for (double time = 0; time < 40; time += 0.7) {
        SCOPED_TRACE(time);
        const Mat4 pose = scene.camera.poseAt(time);
        const Vec3 eye = pose.position();
        EXPECT_NEAR(std::hypot(eye.x - centre.x, eye.z - centre.z), 0.8f, 0.01f);
        EXPECT_NEAR(eye.y, 1.2f, 1e-5f);
        // It always looks at the vase.
        const auto hit = raycast(s, eye, pose.transformDirection({0, 0, -1}));
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->shape, vase);
    }
}

} // namespace
} // namespace platform::depth::sim
