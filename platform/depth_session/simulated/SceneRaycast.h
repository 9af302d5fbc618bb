#pragma once

#include "platform/depth_session/Math3.h"
#include "platform/depth_session/simulated/Scene.h"

#include <optional>

namespace platform::depth::sim {

// Where a ray first meets the scene.
struct RayHit {
    float distance = 0; // metres from the origin along the ray
    Vec3 point;         // world coordinates
    int shape = -1;     // index into Scene::shapes
    int face = -1;      // triangle index in the shape's SnapshotMesh
    // The triangle's unit normal by its winding (outward for boxes), whichever
    // side the ray came from: a ray from inside a box meets a normal that
    // points along the ray.
    Vec3 normal;
};

// The nearest triangle of `snapshot` that the ray from `origin` along
// `direction` (any length but zero) meets, in front of the origin; triangles
// count from both sides. Exact ray–triangle tests over every triangle: for
// checks and a few rays a frame, not for drawing images. None when the ray
// meets nothing or `direction` is zero.
std::optional<RayHit> raycast(const SceneSnapshot& snapshot, Vec3 origin, Vec3 direction);

} // namespace platform::depth::sim
