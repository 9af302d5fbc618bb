#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/depth_session/Math3.h"
#include "platform/depth_session/VideoFormat.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The world a simulated depth camera films: textured boxes, planes and
// meshes, some moving along keyframed paths, a light, and a camera path.
// Scene files are JSON (format in README.md, "Simulated camera scenes").
namespace platform::json {
class Value;
}

namespace platform::depth::sim {

// A procedural surface pattern. Colours are sRGB components in [0, 1];
// `scale` is the pattern's period in metres along the surface.
struct Texture {
    enum class Pattern { solid, checker, stripes, grid, noise, bricks };
    Pattern pattern = Pattern::solid;
    Vec3 colorA{0.8f, 0.8f, 0.8f};
    Vec3 colorB{0.2f, 0.2f, 0.2f};
    float scale = 0.25f;
};

// A pose at a moment: position, and either a yaw/pitch/roll turn (degrees,
// Mat4::yawPitchRoll) or a point to look at.
struct Keyframe {
    double time = 0; // seconds from the start of the scene
    Vec3 position;
    Vec3 rotation; // yaw, pitch, roll in degrees
    std::optional<Vec3> lookAt;
};

// Keyframes in time order; poses between two keyframes are interpolated
// linearly (positions, angles or look-at points), before the first and after
// the last the end keyframes hold, unless the path loops.
struct Path {
    std::vector<Keyframe> keys;
    bool loop = false;

    // Local-to-world pose at `time`. An empty path is the identity.
    Mat4 poseAt(double time) const;
    bool moving() const { return keys.size() > 1; }
    double duration() const { return keys.empty() ? 0 : keys.back().time; }
};

// Reads a JSON array of keyframes as scene files write them ({"time",
// "position", "rotation" or "lookAt"}) onto the end of `keys`, whose last
// key the first one read must follow in time. Throws json::DecodeError
// naming the key path of the fault. For other files that script a camera.
void appendKeyframes(const json::Value& value, std::vector<Keyframe>& keys);

struct Shape {
    enum class Kind { box, plane, mesh };
    Kind kind = Kind::box;
    std::string name;
    // What a room-capture service would call it: "wall", "floor", "door",
    // "window", "opening", "table", "chair", "sofa", "bed", "storage", …;
    // empty for props it does not recognise.
    std::string category;
    std::string room; // the room the shape belongs to; empty outside rooms
    // Box: full extents along local x, y, z, centred on the local origin.
    // Plane: width along local x, height along local y, facing local +z.
    Vec3 size{1, 1, 1};
    // Mesh: vertices in local coordinates and counter-clockwise faces.
    std::vector<Vec3> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    Texture texture;
    Path path; // local-to-world pose over time; one keyframe: static
};

struct Light {
    Vec3 direction{-0.3f, -1.0f, -0.5f}; // the way the light travels
    float ambient = 0.35f;               // share of light from all sides
    float intensity = 1.0f;              // 0: darkness
};

// A room of a furnished scene: its name and its axis-aligned bounds in world
// coordinates (metres), for the room-capture vocabulary.
struct Room {
    std::string name;
    Vec3 min;
    Vec3 max;
};

struct Scene {
    std::string name;
    std::string description;
    std::uint64_t seed = 1;
    // Narrows the device's formats (tests, slow machines); empty: all.
    std::vector<VideoFormat> videoFormats;
    Light light;
    std::vector<Room> rooms; // Shape::room names one of these
    std::vector<Shape> shapes;
    Path camera; // the camera's own path, camera-to-world

    // Reads a scene file. Throws json::DecodeError whose message names the
    // key path of the fault ("shapes[3].size"), PlatformError when the file
    // cannot be read.
    static Scene read(const std::filesystem::path& file);
    static Scene parse(std::string_view json);

    // The built-in scenes: "motion", "house", "object". Throws
    // std::invalid_argument for another name.
    static Scene builtIn(std::string_view name);
    static std::vector<std::string> builtInNames();
};

// Faces of boxes and planes longer than this (metres) are split into equal
// tiles no longer than it, so that walls and floors come in pieces of about
// a square metre (what per-area bookkeeping such as mesh anchors needs).
constexpr float maximumTileSize = 1.0f;

// The scene's triangles at one moment, in world coordinates, counter-clockwise
// seen from the side they face (outward for boxes, local +z for planes).
// Every tile of a box or plane face is two consecutive triangles over four
// positions of its own; a mesh's faces keep their order.
struct SnapshotMesh {
    int shape = 0; // index into Scene::shapes
    std::vector<Vec3> positions;
    // Texture coordinates in metres along the surface, one per position.
    std::vector<Vec2> surfaceCoordinates;
    std::vector<std::array<std::uint32_t, 3>> faces;
};

struct SceneSnapshot {
    double time = 0;
    std::vector<SnapshotMesh> meshes; // one per shape, in shape order
};

SceneSnapshot snapshot(const Scene& scene, double time);

// A name-based id (RFC 4122 version 5 layout, from SHA-256) for shape
// `index` of `scene` within `domain` ("orvex.simulated.anchor"): the same
// scene, seed and shape always give the same id, across runs, sessions and
// restored maps, and different domains never share one.
Uuid shapeId(const Scene& scene, std::size_t index, std::string_view domain);

} // namespace platform::depth::sim
