/*
 * Checks `raycast` against distances and normals worked out by hand. One small scene, a box, a
 * plane behind it and a turned box, is turned into triangles once by `snapshot`, and a table of
 * rays is then cast into it. Each hit is compared with the table and also with the triangle it
 * names, so a right distance with a wrong face index still fails.
 */
#include "platform/depth_session/simulated/SceneRaycast.h"

#include <cmath>
#include <gtest/gtest.h>

namespace platform::depth::sim {
namespace {

Shape placed(Shape::Kind kind, Vec3 size, Vec3 position, Vec3 rotation = {}) {
    Shape shape;
    shape.kind = kind;
    shape.size = size;
    // A single key at time 0 keeps the shape still; `rotation` is yaw, pitch, roll in degrees.
    shape.path.keys = {Keyframe{0, position, rotation, std::nullopt}};
    return shape;
}

TEST(SceneRaycast, NearestHitsMatchHandComputedDistances) {
    Scene scene;
    scene.shapes = {
        placed(Shape::Kind::box, {1, 1, 1}, {0, 0, -3}),
        placed(Shape::Kind::plane, {2, 2, 0}, {0, 0, -5}),
        // A box turned 45° about y: its corner edge points at +x.
        placed(Shape::Kind::box, {1, 1, 1}, {4, 0, 0}, {45, 0, 0}),
    };
    const SceneSnapshot s = snapshot(scene, 0);
    const float r2 = std::sqrt(2.0f) / 2;
    struct Case {
        const char* what;
        Vec3 origin, direction;
        int shape; // −1: no hit
        float distance;
        Vec3 normal;
    };
    // The first box is centred at z = −3 with side 1, so its front face lies at −2.5, a distance
    // of 2.5 from the origin. The turned box's edge reaches √2/2 ≈ 0.707 from x = 4 towards +x, so
    // the ray from x = 6 travels 2 − 0.707 ≈ 1.293.
    const Case cases[] = {
        {"front face", {0, 0, 0}, {0, 0, -1}, 0, 2.5f, {0, 0, 1}},
        {"direction of any length", {0, 0, 0}, {0, 0, -7}, 0, 2.5f, {0, 0, 1}},
        {"on the tiles' shared diagonal",
         {0, 0, 0},
         {0.2f, 0.2f, -2.5f},
         0,
         std::sqrt(0.08f + 6.25f),
         {0, 0, 1}},
        {"past the box onto the plane", {0.8f, 0, 0}, {0, 0, -1}, 1, 5, {0, 0, 1}},
        {"plane from behind", {0, 0, -6}, {0, 0, 1}, 1, 1, {0, 0, 1}},
        {"from inside a box", {0, 0, -3}, {1, 0, 0}, 0, 0.5f, {1, 0, 0}},
        {"side face", {2, 0.3f, -3.2f}, {-1, 0, 0}, 0, 1.5f, {1, 0, 0}},
        {"turned box's corner edge", {6, 0, 0}, {-1, 0, 0}, 2, 2 - r2, {r2, 0, r2}},
        {"away from everything", {0, 0, 0}, {0, 0, 1}, -1, 0, {}},
        {"just beside the plane", {1.01f, 0, 0}, {0, 0, -1}, -1, 0, {}},
        {"along the plane", {-3, 0, -5}, {1, 0, 0}, -1, 0, {}},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto hit = raycast(s, c.origin, c.direction);
        if (c.shape < 0) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->shape, c.shape);
        EXPECT_NEAR(hit->distance, c.distance, 1e-5f);
        // The direction is normalised because distances are in metres whatever its length: {0, 0,
        // −7} must also end at z = −2.5.
        const Vec3 expectedPoint = c.origin + normalized(c.direction) * c.distance;
        EXPECT_NEAR(length(hit->point - expectedPoint), 0, 1e-5f);
        // The corner edge lies between two faces; either normal is right.
        if (c.shape == 2) {
            // Both faces at the edge have the same x component and opposite z components, hence
            // the absolute value.
            EXPECT_NEAR(hit->normal.x, r2, 1e-5f);
            EXPECT_NEAR(std::abs(hit->normal.z), r2, 1e-5f);
        } else {
            EXPECT_NEAR(length(hit->normal - c.normal), 0, 1e-5f);
        }
        // The face named is the one hit: its winding gives the normal.
        const SnapshotMesh& mesh = s.meshes[static_cast<std::size_t>(hit->shape)];
        const auto& f = mesh.faces.at(static_cast<std::size_t>(hit->face));
        const Vec3 n = normalized(cross(mesh.positions[f[1]] - mesh.positions[f[0]],
                                        mesh.positions[f[2]] - mesh.positions[f[0]]));
        EXPECT_NEAR(length(n - hit->normal), 0, 1e-5f);
    }
}

} // namespace
} // namespace platform::depth::sim
