#include "platform/depth_session/simulated/Scene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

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

} // namespace
} // namespace platform::depth::sim
