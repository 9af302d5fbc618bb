#include "platform/depth_session/simulated/Scene.h"

#include "platform/base/LittleEndian.h"
#include "platform/crypto/Sha256.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace platform::depth::sim {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degreesPerRadian = 180.0 / pi;

Vec3 mix(Vec3 a, Vec3 b, float s) {
    return a + (b - a) * s;
}

bool looksSomewhere(const Keyframe& key) {
    return key.lookAt && length(*key.lookAt - key.position) > 0;
}

// The yaw and pitch (roll 0) of Mat4::yawPitchRoll that look from `eye` at
// `target`, with the yaw taken nearest to `nearYaw` so that turning from an
// angle keyframe to a look-at keyframe goes the short way round.
Vec3 anglesLookingAt(Vec3 eye, Vec3 target, float nearYaw) {
    const Vec3 d = normalized(target - eye);
    double yaw = std::atan2(-d.x, -d.z) * degreesPerRadian;
    const double pitch =
        std::asin(std::clamp(static_cast<double>(d.y), -1.0, 1.0)) * degreesPerRadian;
    yaw += 360.0 * std::round((nearYaw - yaw) / 360.0);
    return {static_cast<float>(yaw), static_cast<float>(pitch), 0};
}

Mat4 turned(Vec3 position, Vec3 angles) {
    return Mat4::translation(position) * Mat4::yawPitchRoll(angles.x, angles.y, angles.z);
}

Mat4 poseOf(const Keyframe& key) {
    return looksSomewhere(key) ? Mat4::lookAt(key.position, *key.lookAt)
                               : turned(key.position, key.rotation);
}

Mat4 between(const Keyframe& a, const Keyframe& b, float s) {
    const Vec3 position = mix(a.position, b.position, s);
    if (looksSomewhere(a) && looksSomewhere(b)) {
        const Vec3 target = mix(*a.lookAt, *b.lookAt, s);
        // Two look-at paths can cross; at the crossing the nearer key turns.
        if (length(target - position) > 0)
            return Mat4::lookAt(position, target);
        return s < 0.5f ? poseOf(a) : poseOf(b);
    }
    const Vec3 from =
        looksSomewhere(a) ? anglesLookingAt(a.position, *a.lookAt, b.rotation.x) : a.rotation;
    const Vec3 to = looksSomewhere(b) ? anglesLookingAt(b.position, *b.lookAt, from.x) : b.rotation;
    return turned(position, mix(from, to, s));
}

// One flat face of a box or plane: centre `c`, unit axes `u` and `v` with
// u × v the outward normal, `width` along u and `height` along v. Long faces
// are split into equal tiles; surface coordinates run in metres from the
// face's (−u, −v) corner, continuous across its tiles.
void addFace(SnapshotMesh& mesh, const Mat4& pose, Vec3 c, Vec3 u, Vec3 v, float width,
             float height) {
    const auto tiles = [](float extent) {
        // The small allowance keeps a face of exactly n metres at n tiles.
        const float wanted = std::ceil(extent / maximumTileSize - 1e-4f);
        if (!(wanted > 1)) // also a size that is not a number
            return 1;
        // Scene files allow 100 m; a larger face built in code gets larger
        // tiles rather than millions of them.
        return wanted < 256 ? static_cast<int>(wanted) : 256;
    };
    const int across = tiles(width), up = tiles(height);
    const Vec3 corner = c - u * (width / 2) - v * (height / 2);
    for (int j = 0; j < up; ++j) {
        const float v0 = height * static_cast<float>(j) / static_cast<float>(up);
        const float v1 = height * static_cast<float>(j + 1) / static_cast<float>(up);
        for (int i = 0; i < across; ++i) {
            const float u0 = width * static_cast<float>(i) / static_cast<float>(across);
            const float u1 = width * static_cast<float>(i + 1) / static_cast<float>(across);
            const auto base = static_cast<std::uint32_t>(mesh.positions.size());
            for (const Vec2 st : {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}, Vec2{u0, v1}}) {
                mesh.positions.push_back(pose.transformPoint(corner + u * st.x + v * st.y));
                mesh.surfaceCoordinates.push_back(st);
            }
            mesh.faces.push_back({base, base + 1, base + 2});
            mesh.faces.push_back({base, base + 2, base + 3});
        }
    }
}

void addBox(SnapshotMesh& mesh, const Mat4& pose, Vec3 size) {
    const Vec3 h = size * 0.5f;
    addFace(mesh, pose, {h.x, 0, 0}, {0, 0, -1}, {0, 1, 0}, size.z, size.y);
    addFace(mesh, pose, {-h.x, 0, 0}, {0, 0, 1}, {0, 1, 0}, size.z, size.y);
    addFace(mesh, pose, {0, h.y, 0}, {1, 0, 0}, {0, 0, -1}, size.x, size.z);
    addFace(mesh, pose, {0, -h.y, 0}, {1, 0, 0}, {0, 0, 1}, size.x, size.z);
    addFace(mesh, pose, {0, 0, h.z}, {1, 0, 0}, {0, 1, 0}, size.x, size.y);
    addFace(mesh, pose, {0, 0, -h.z}, {-1, 0, 0}, {0, 1, 0}, size.x, size.y);
}

// Meshes carry no texture coordinates, so each face is projected onto the
// local plane its normal is most nearly perpendicular to (box mapping): a
// pattern keeps its size in metres and runs on across neighbouring faces
// that face the same way. A vertex shared by faces that project onto
// different planes is split.
void addMesh(SnapshotMesh& mesh, const Mat4& pose, const Shape& shape) {
    std::unordered_map<std::uint64_t, std::uint32_t> split;
    mesh.faces.reserve(shape.faces.size());
    for (const auto& face : shape.faces) {
        for (const std::uint32_t index : face)
            if (index >= shape.vertices.size())
                throw std::invalid_argument("The mesh “" + shape.name +
                                            "” has a face index out of range.");
        const Vec3 a = shape.vertices[face[0]], b = shape.vertices[face[1]],
                   c = shape.vertices[face[2]];
        const Vec3 n = cross(b - a, c - a);
        const float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
        const int axis = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
        std::array<std::uint32_t, 3> out{};
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t key = std::uint64_t{face[k]} * 3 + static_cast<unsigned>(axis);
            const auto [it, added] =
                split.try_emplace(key, static_cast<std::uint32_t>(mesh.positions.size()));
            if (added) {
                const Vec3 p = shape.vertices[face[k]];
                mesh.positions.push_back(pose.transformPoint(p));
                mesh.surfaceCoordinates.push_back(axis == 0   ? Vec2{p.z, p.y}
                                                  : axis == 1 ? Vec2{p.x, p.z}
                                                              : Vec2{p.x, p.y});
            }
            out[k] = it->second;
        }
        mesh.faces.push_back(out);
    }
}

} // namespace

Mat4 Path::poseAt(double time) const {
    if (keys.empty())
        return Mat4::identity();
    double t = time;
    const double length = duration();
    if (loop && length > 0) {
        t = std::fmod(t, length);
        if (t < 0)
            t += length;
    }
    if (!(t > keys.front().time))
        return poseOf(keys.front());
    if (t >= keys.back().time)
        return poseOf(keys.back());
    const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                       [](double x, const Keyframe& k) { return x < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    const double span = b.time - a.time;
    const float s = span > 0 ? static_cast<float>((t - a.time) / span) : 1.0f;
    return between(a, b, s);
}

SceneSnapshot snapshot(const Scene& scene, double time) {
    SceneSnapshot result;
    result.time = time;
    result.meshes.reserve(scene.shapes.size());
    for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
        const Shape& shape = scene.shapes[i];
        const Mat4 pose = shape.path.poseAt(time);
        SnapshotMesh& mesh = result.meshes.emplace_back();
        mesh.shape = static_cast<int>(i);
        switch (shape.kind) {
        case Shape::Kind::box:
            addBox(mesh, pose, shape.size);
            break;
        case Shape::Kind::plane:
            addFace(mesh, pose, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, shape.size.x, shape.size.y);
            break;
        case Shape::Kind::mesh:
            addMesh(mesh, pose, shape);
            break;
        }
    }
    return result;
}

Uuid shapeId(const Scene& scene, std::size_t index, std::string_view domain) {
    Sha256 hash;
    hash.update(asBytes(domain));
    std::uint8_t number[8];
    storeLittle64(scene.seed, number);
    hash.update(number);
    storeLittle64(index, number);
    hash.update(number);
    hash.update(asBytes(scene.name));
    hash.update(asBytes("/"));
    hash.update(asBytes(scene.shapes.at(index).name));
    const Sha256::Digest digest = hash.finish();
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50); // name-based
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

} // namespace platform::depth::sim
