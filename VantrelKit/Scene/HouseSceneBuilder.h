#pragma once

#include "platform/crypto/Uuid.h"
#include "VantrelKit/Models/DisplayUnit.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/Pose.h"
#include "VantrelKit/Scene/MapMode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::scene {

// An sRGB colour, components 0…1.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;

    friend bool operator==(const Colour&, const Colour&) = default;
};

namespace colours {
inline constexpr Colour background{0.025f, 0.047f, 0.065f};
inline constexpr Colour amber{1.0f, 0.7f, 0.27f};
inline constexpr Colour mint{0.3f, 0.96f, 0.78f};
inline constexpr Colour wall{0.45f, 0.59f, 0.64f};
inline constexpr Colour floor{0.16f, 0.25f, 0.3f};
inline constexpr Colour cyan{0.2f, 0.68f, 0.9f};
inline constexpr Colour teal{0.19f, 0.69f, 0.78f};
inline constexpr Colour meshSurface{0.36f, 0.64f, 0.63f};
inline constexpr Colour white{1, 1, 1};
inline constexpr Colour black{0, 0, 0};
} // namespace colours

// The category bits that hit testing filters on.
namespace masks {
inline constexpr std::uint32_t object = 1;
inline constexpr std::uint32_t otherItem = 2;
inline constexpr std::uint32_t mesh = 4;
inline constexpr std::uint32_t overlay = 8;
} // namespace masks

inline constexpr std::string_view measurementPointsName = "measurement-points";
inline constexpr std::string_view dimensionsName = "dimensions";
inline constexpr std::string_view cameraName = "camera";
inline constexpr std::string_view meshNamePrefix = "mesh-";

enum class NodeKind {
    box,          // `size` = width, height, length, centred at the origin
    wireframeBox, // the box's twelve edges
    meshPatch,    // triangles of `house.mesh[meshIndex]`, in the patch frame
    sphere,       // `size.x` = radius
    line,         // a cylinder along +y: `size.x` = radius, `size.y` = height
    label,        // `text`, drawn facing the camera at the node's origin
    group,        // only children
};

enum class Lighting { physicallyBased, constant };

// One node of the scene description: what the 3D toolkit is asked to draw,
// with the identity (name and mask) that taps resolve to.
struct SceneNode {
    std::string name;
    std::uint32_t mask = 0;
    NodeKind kind = NodeKind::group;
    Matrix4 transform = identityMatrix; // local to parent
    Point3 size;
    Colour colour = colours::white;
    float opacity = 1;
    Lighting lighting = Lighting::physicallyBased;
    float roughness = 0.8f;
    bool doubleSided = true;
    // Emission of the selected box (amber at 35 %); none is black.
    Colour emission = colours::black;
    float emissionStrength = 0;
    // Mesh patches: index into the house's mesh list and the patch-local
    // bounds of its vertices (read once while building).
    std::size_t meshIndex = 0;
    Point3 boundsMin;
    Point3 boundsMax;
    std::string text; // labels
    std::vector<SceneNode> children;
};

struct Light {
    enum class Type { ambient, omni };
    Type type = Type::ambient;
    float intensity = 0;
    Point3 position;

    friend bool operator==(const Light&, const Light&) = default;
};

struct Scene {
    Colour background = colours::background;
    std::vector<SceneNode> nodes; // top level, in build order
    std::vector<Light> lights;

    // The first top-level node of that name.
    const SceneNode* find(std::string_view name) const;
    SceneNode* find(std::string_view name);
    // Removes every top-level node of that name.
    void remove(std::string_view name);
};

struct FocusBounds {
    Point3 centre;
    float size = 0;
};

struct CameraPlacement {
    Point3 position;
    Point3 target; // the point looked at and the orbit's centre
    bool orthographic = false;
    float orthographicScale = 0; // half the visible height, metres
    float nearPlane = 0.01f;
    float farPlane = 1000;
};

// World axes of a camera that looks from `position` at `target` with +y up.
struct CameraAxes {
    Point3 right;
    Point3 up;
    Point3 back; // from the target towards the camera
};

// A ray in world space; `direction` has unit length.
struct Ray {
    Point3 origin;
    Point3 direction;
};

// One intersection of a ray with a node of the scene.
struct Hit {
    std::string name;
    std::uint32_t mask = 0;
    float distance = 0;
    Point3 position; // world
};

// What a tap means: an item to select (none clears the selection), or a
// surface point in measuring mode.
struct TapResult {
    enum class Action { none, select, point };
    Action action = Action::none;
    std::optional<platform::Uuid> itemID;
    Point3 point;

    friend bool operator==(const TapResult&, const TapResult&) = default;
};

// The camera as the floor drag needs it.
struct DragCamera {
    bool orthographic = false;
    float orthographicScale = 0;
    float targetDistance = 0;
    Point3 right; // the camera's world x axis
};

// Turns a house into the scene the 3D map draws, and answers the questions
// the map asks about it (camera, selection, taps). Pure functions of their
// inputs, safe on any thread.
class HouseSceneBuilder {
public:
    HouseSceneBuilder() = delete;

    // Smallest box side, so that flat items (a wall of zero depth) are drawn.
    static constexpr float minimumBoxSide = 0.025f;
    static constexpr float objectOpacity = 0.88f;
    static constexpr float floorOpacity = 0.7f;
    static constexpr float otherOpacity = 0.22f;
    static constexpr float selectionEmission = 0.35f;
    static constexpr float lineRadius = 0.012f;
    static constexpr float pointRadius = 0.035f;

    static Scene build(const HouseDocument& house, MapMode mode,
                       const std::optional<platform::Uuid>& roomID, bool includeMesh);

    static FocusBounds focusBounds(const HouseDocument& house,
                                   const std::optional<platform::Uuid>& roomID);
    static CameraPlacement cameraPlacement(const FocusBounds& bounds, MapMode mode);
    static CameraAxes cameraAxes(const Point3& position, const Point3& target);

    // A thin unlit cylinder from `from` to `to`.
    static SceneNode line(const Point3& from, const Point3& to, Colour colour, float radius);
    // The "dimensions" node of one item: lines and labels in its frame.
    // `locale` as in DisplayUnit's `length` (empty: the user's).
    static SceneNode selection(const HouseItem& item, DisplayUnit unit,
                               std::string_view locale = {});
    static Colour color(const HouseItem& item);
    // Sets the emission of every top-level box named by a UUID: amber at 35 %
    // for the selected one, black for the others.
    static void highlight(Scene& scene, const std::optional<platform::Uuid>& selectedID);
    // The "measurement-points" group: a sphere per point, a line from the
    // first point to each later one.
    static SceneNode measurementPoints(const std::vector<Point3>& points);

    static std::string sceneKey(const HouseDocument& house, int revision, MapMode mode,
                                const std::optional<platform::Uuid>& roomID);
    static std::string selectionKey(const std::optional<platform::Uuid>& selectedID,
                                    DisplayUnit unit, int revision, std::string_view sceneKey);

    // The world offset by which a floor drag of (dx, dy) points moves the
    // camera and its target. Without a camera the visible extent is 10 m.
    static Point3 floorDragOffset(float dx, float dy, const std::optional<DragCamera>& camera,
                                  float viewHeight);

    // The nearest hit of `ray` among the top-level nodes whose mask shares a
    // bit with `mask`: boxes as drawn (sides raised to the minimum), mesh
    // patches by their triangles, both faces counted.
    static std::optional<Hit> nearestHit(const Scene& scene, const HouseDocument& house,
                                         const Ray& ray, std::uint32_t mask);
    // The tap rule over hits sorted nearest first: measuring takes the first
    // mesh hit's point (no hit does nothing); otherwise the first object,
    // else the first other item, read as a UUID (none when nothing was hit).
    static TapResult tapResult(const std::vector<Hit>& hits, bool measuring);
    // `nearestHit` for the masks the tap rule reads, then `tapResult`.
    static TapResult tap(const Scene& scene, const HouseDocument& house, const Ray& ray,
                         bool measuring);
};

// Matrix helpers shared with the 3D layer (column-major, as Pose).
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
Point3 transformPoint(const Matrix4& m, const Point3& p);

} // namespace vantrel::scene
