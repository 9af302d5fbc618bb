#include "platform/depth_session/simulated/SceneRaycast.h"

#include <array>
#include <cmath>

namespace platform::depth::sim {

namespace {

struct D3 {
    double x, y, z;
};

D3 widen(Vec3 v) {
    return {v.x, v.y, v.z};
}
D3 operator-(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Hits closer than this start on the surface they would hit (a ray cast on
// from a hit point), so they do not count.
constexpr double nearest = 1e-6;
// Barycentric slack: a ray along the shared edge of two triangles must not
// slip between them through rounding.
constexpr double slack = 1e-9;

} // namespace

std::optional<RayHit> raycast(const SceneSnapshot& snapshot, Vec3 origin, Vec3 direction) {
    const D3 d0 = widen(direction);
    const double norm = std::sqrt(dot(d0, d0));
    if (!(norm > 0))
        return std::nullopt;
    const D3 d{d0.x / norm, d0.y / norm, d0.z / norm};
    const D3 o = widen(origin);

    std::optional<RayHit> best;
    double bestT = 0;
    for (const SnapshotMesh& mesh : snapshot.meshes) {
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const auto& face = mesh.faces[f];
            const D3 a = widen(mesh.positions[face[0]]);
            const D3 e1 = widen(mesh.positions[face[1]]) - a;
            const D3 e2 = widen(mesh.positions[face[2]]) - a;
            // Möller–Trumbore: solve o + t d = a + u e1 + v e2.
            const D3 p = cross(d, e2);
            const double det = dot(e1, p);
            if (det == 0)
                continue; // parallel to the triangle, or a degenerate one
            const double inv = 1.0 / det;
            const D3 s = o - a;
            const double u = dot(s, p) * inv;
            if (u < -slack || u > 1 + slack)
                continue;
            const D3 q = cross(s, e1);
            const double v = dot(d, q) * inv;
            if (v < -slack || u + v > 1 + slack)
                continue;
            const double t = dot(e2, q) * inv;
            if (t <= nearest || (best && t >= bestT))
                continue;
            const D3 n = cross(e1, e2);
            const double nn = std::sqrt(dot(n, n));
            bestT = t;
            best = RayHit{static_cast<float>(t),
                          Vec3{static_cast<float>(o.x + t * d.x), static_cast<float>(o.y + t * d.y),
                               static_cast<float>(o.z + t * d.z)},
                          mesh.shape, static_cast<int>(f),
                          Vec3{static_cast<float>(n.x / nn), static_cast<float>(n.y / nn),
                               static_cast<float>(n.z / nn)}};
        }
    }
    return best;
}

} // namespace platform::depth::sim
