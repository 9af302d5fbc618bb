/*
 * Turns a house document into a list of scene nodes and answers the geometric questions around it:
 * where the camera stands, how dimensions are drawn, how far a drag moves and what a tap hits.
 * build() names item nodes by their bare id, and highlight() and tapResult() parse that name to
 * get back to the item. Masks separate mesh, objects, other items and overlays, which lets a tap
 * look at one group at a time. Mesh nodes hold an index into the house's patches, so hit tests
 * need the same house the scene was built from. Matrices are column by column, with the
 * translation in elements 12 to 14.
 */
#include "VantrelKit/Scene/HouseSceneBuilder.h"

#include "VantrelKit/Models/GeometryMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel::scene {

namespace {

Point3 operator+(const Point3& a, const Point3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 operator-(const Point3& a, const Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 operator*(float s, const Point3& a) {
    return {s * a.x, s * a.y, s * a.z};
}
float dot(const Point3& a, const Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 cross(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Point3& a) {
    return std::sqrt(dot(a, a));
}

Matrix4 translationMatrix(const Point3& p) {
    Matrix4 m = identityMatrix;
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    return m;
}

// Leaves out the translation, as directions need; a scale in the matrix does change the vector's
// length.
Point3 transformVector(const Matrix4& m, const Point3& v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// Entry distance of a ray (in the box's own frame) into the centred box of
// half sizes `half`, 0 from inside; nothing when it misses or lies behind.
std::optional<float> slabHit(const Point3& o, const Point3& d, const Point3& half) {
    return GeometryMath::slabHit({o.x, o.y, o.z}, {d.x, d.y, d.z}, {half.x, half.y, half.z});
}

// The position is the first three floats of a vertex record. It is copied out because the byte
// buffer promises no alignment for floats. The index is not checked here, so callers have to keep
// it below vertexCount().
Point3 vertexAt(const MeshPatch& patch, std::uint32_t index) {
    float v[3];
    std::memcpy(v, patch.vertices.data() + std::size_t{index} * MeshPatch::bytesPerVertex,
                sizeof v);
    return {v[0], v[1], v[2]};
}

// Möller–Trumbore, both faces: the ray parameter of the hit, if any.
std::optional<float> triangleHit(const Point3& o, const Point3& d, const Point3& a, const Point3& b,
                                 const Point3& c) {
    // Example: a = (0,0,0), b = (1,0,0), c = (0,1,0) and a ray from (0.25, 0.25, 1) along (0,0,-1)
    // give det = 1, u = 0.25, v = 0.25 and t = 1.
    const Point3 e1 = b - a;
    const Point3 e2 = c - a;
    const Point3 p = cross(d, e2);
    const float det = dot(e1, p);
    // Near zero when the ray runs parallel to the triangle or the triangle has no area; dividing
    // by it would give meaningless values.
    if (std::fabs(det) < 1e-12f)
        return std::nullopt;
    const float inv = 1.0f / det;
    const Point3 s = o - a;
    const float u = dot(s, p) * inv;
    // u and v are the shares of e1 and e2 in the hit point a + u * e1 + v * e2, which lies inside
    // when neither is negative and their sum is at most 1.
    if (u < 0 || u > 1)
        return std::nullopt;
    const Point3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < 0 || u + v > 1)
        return std::nullopt;
    const float t = dot(e2, q) * inv;
    // The plane is met behind the ray's origin.
    if (t < 0)
        return std::nullopt;
    return t;
}

// Nearest hit among the patch's triangles, with the ray already in the patch's own frame. The
// bounds are tried first, so a ray that passes the patch by costs no triangle tests.
std::optional<float> meshHit(const MeshPatch& patch, const SceneNode& node, const Point3& o,
                             const Point3& d) {
    // A little margin so that faces lying exactly on the bounds still count.
    constexpr float margin = 0.001f;
    const Point3 lo = node.boundsMin - Point3{margin, margin, margin};
    const Point3 hi = node.boundsMax + Point3{margin, margin, margin};
    // Bounds left at min > max by a patch without finite vertices end here. Written as a negation
    // so that NaN is turned away too.
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
        return std::nullopt;
    const Point3 centre = 0.5f * (lo + hi);
    // slabHit() expects a box centred on the origin, so the ray is shifted by the centre instead.
    if (!slabHit(o - centre, d, 0.5f * (hi - lo)))
        return std::nullopt;

    const std::size_t vertexCount = patch.vertexCount();
    const std::size_t triangleCount = patch.triangleCount();
    std::optional<float> best;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        std::uint32_t index[3];
        std::memcpy(index, patch.triangles.data() + t * MeshPatch::bytesPerTriangle, sizeof index);
        // Such an index would read past the vertex buffer, so the triangle is skipped and the rest
        // of the patch still counts.
        if (index[0] >= vertexCount || index[1] >= vertexCount || index[2] >= vertexCount)
            continue;
        const std::optional<float> hit = triangleHit(
            o, d, vertexAt(patch, index[0]), vertexAt(patch, index[1]), vertexAt(patch, index[2]));
        if (hit && (!best || *hit < *best))
            best = hit;
    }
    return best;
}

// False when either side has no room. build() differs here: it shows items without a room in each
// room.
bool sameRoom(const HouseItem& item, const std::optional<platform::Uuid>& roomID) {
    return item.roomID && roomID && *item.roomID == *roomID;
}

} // namespace

// Applied to a point, the product does b first and then a. Element (row, column) sits at column *
// 4 + row.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    return out;
}

Point3 transformPoint(const Matrix4& m, const Point3& p) {
    return transformVector(m, p) + Point3{m[12], m[13], m[14]};
}

// Looks at the top-level nodes, not at their children. The pointer holds until the node list is
// changed.
const SceneNode* Scene::find(std::string_view name) const {
    for (const SceneNode& node : nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

SceneNode* Scene::find(std::string_view name) {
    for (SceneNode& node : nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

void Scene::remove(std::string_view name) {
    std::erase_if(nodes, [name](const SceneNode& node) { return node.name == name; });
}

Colour HouseSceneBuilder::color(const HouseItem& item) {
    switch (item.kind) {
    case ItemKind::object:
        return item.source == "mesh_selection" ? colours::teal : colours::amber;
    case ItemKind::door:
    case ItemKind::opening:
        return colours::mint;
    case ItemKind::wall:
        return colours::wall;
    case ItemKind::window:
        return colours::cyan;
    case ItemKind::floor:
        return colours::floor;
    }
    // Reached only by a value outside the listed kinds.
    return colours::amber;
}

Scene HouseSceneBuilder::build(const HouseDocument& house, MapMode mode,
                               const std::optional<platform::Uuid>& roomID, bool includeMesh) {
    Scene scene;
    scene.background = colours::background;
    scene.nodes.reserve(house.items.size() + house.mesh.size());

    for (const HouseItem& item : house.items) {
        // Items of the whole house (no room) show in every room.
        if (roomID && item.roomID && *item.roomID != *roomID)
            continue;
        SceneNode node;
        node.name = item.id.text();
        node.mask = item.isObject() ? masks::object : masks::otherItem;
        node.kind =
            mode == MapMode::mesh && item.isObject() ? NodeKind::wireframeBox : NodeKind::box;
        node.transform = item.pose.matrix();
        // An item with a side of 0 still gets a box with some thickness, which can be drawn and
        // hit by a tap.
        node.size = {std::max(item.dimensions.x, minimumBoxSide),
                     std::max(item.dimensions.y, minimumBoxSide),
                     std::max(item.dimensions.z, minimumBoxSide)};
        node.colour = color(item);
        node.lighting = Lighting::physicallyBased;
        node.roughness = 0.8f;
        node.doubleSided = true;
        node.opacity = item.isObject()                ? objectOpacity
                       : item.kind == ItemKind::floor ? floorOpacity
                                                      : otherOpacity;
        scene.nodes.push_back(std::move(node));
    }

    // The patches are not filtered by room. `includeMesh` adds them while objects stay solid; mesh
    // mode also turns objects into wireframes.
    if (mode == MapMode::mesh || includeMesh) {
        for (std::size_t i = 0; i < house.mesh.size(); ++i) {
            const MeshPatch& patch = house.mesh[i];
            SceneNode node;
            node.name = std::string(meshNamePrefix) + patch.id.text();
            node.mask = masks::mesh;
            node.kind = NodeKind::meshPatch;
            node.transform = patch.pose.matrix();
            node.colour = colours::meshSurface;
            node.lighting = Lighting::constant;
            node.doubleSided = true;
            node.meshIndex = i;
            // Bounds of the finite vertices; an empty patch keeps min > max.
            constexpr float inf = std::numeric_limits<float>::infinity();
            Point3 lo{inf, inf, inf};
            Point3 hi{-inf, -inf, -inf};
            for (std::size_t v = 0; v < patch.vertexCount(); ++v) {
                const Point3 p = vertexAt(patch, static_cast<std::uint32_t>(v));
                // A single infinite coordinate would stretch the bounds without limit and make the
                // quick test in meshHit() useless.
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    continue;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            node.boundsMin = lo;
            node.boundsMax = hi;
            scene.nodes.push_back(std::move(node));
        }
    }

    scene.lights.push_back({Light::Type::ambient, 550, {}});
    scene.lights.push_back({Light::Type::omni, 900, {0, 12, 8}});
    return scene;
}

// Bounds over all eight corners of each item after its pose, so turned boxes are covered in full.
// With a room chosen, items without a room are left out.
FocusBounds HouseSceneBuilder::focusBounds(const HouseDocument& house,
                                           const std::optional<platform::Uuid>& roomID) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Point3 lo{inf, inf, inf};
    Point3 hi{-inf, -inf, -inf};
    bool any = false;
    for (const HouseItem& item : house.items) {
        if (roomID && !sameRoom(item, roomID))
            continue;
        any = true;
        const Point3 h = 0.5f * item.dimensions;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                for (float sz : {-1.0f, 1.0f}) {
                    const Point3 p = item.pose.transform({sx * h.x, sy * h.y, sz * h.z});
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
    }
    // With no item the infinite limits would give no usable centre, so a fixed view is returned.
    if (!any)
        return {{0, 1, 0}, 7};
    // The size is the diagonal, but at least 3: an extent of 3 by 0 by 4 gives 5, while a single
    // cube of side 1 gives 3 instead of 1.73.
    return {0.5f * (lo + hi), std::max(length(hi - lo), 3.0f)};
}

// Distances grow with the bounds. For size 4, the plan view stands 6 above the centre with an
// orthographic scale of 2.6; other modes stand off by (2.6, 2.6, 3.4).
CameraPlacement HouseSceneBuilder::cameraPlacement(const FocusBounds& bounds, MapMode mode) {
    const Point3& c = bounds.centre;
    const float s = bounds.size;
    CameraPlacement camera;
    camera.target = c;
    if (mode == MapMode::plan) {
        // The small z offset keeps the look direction off the up axis.
        camera.position = {c.x, c.y + 1.5f * s, c.z + 0.001f};
        camera.orthographic = true;
        camera.orthographicScale = 0.65f * s;
    } else {
        camera.position = {c.x + 0.65f * s, c.y + 0.65f * s, c.z + 0.85f * s};
    }
    return camera;
}

// Right, up and back as unit vectors, with back pointing from the target to the camera. When both
// points coincide, back falls back to +z.
CameraAxes HouseSceneBuilder::cameraAxes(const Point3& position, const Point3& target) {
    Point3 back = position - target;
    const float distance = length(back);
    back = distance > 0 ? (1.0f / distance) * back : Point3{0, 0, 1};
    Point3 right = cross({0, 1, 0}, back);
    const float rightLength = length(right);
    // Right vanishes when looking straight up or down, so +x stands in. The plan camera's offset
    // avoids this: at size 4 the length is about 0.00017, still above the limit.
    right = rightLength > 1e-6f ? (1.0f / rightLength) * right : Point3{1, 0, 0};
    return {right, cross(back, right), back};
}

// A cylinder between two points: the size holds radius and length, and the transform turns it into
// place without scaling.
SceneNode HouseSceneBuilder::line(const Point3& from, const Point3& to, Colour colour,
                                  float radius) {
    SceneNode node;
    node.kind = NodeKind::line;
    node.mask = masks::overlay;
    node.colour = colour;
    node.lighting = Lighting::constant;
    const Point3 delta = to - from;
    const float height = length(delta);
    node.size = {radius, height, radius};

    // Columns: a perpendicular, the axis, and their cross product, so that
    // the cylinder's +y runs from `from` to `to`.
    Point3 axis = height > 0 ? (1.0f / height) * delta : Point3{0, 1, 0};
    // The helper must not be parallel to the axis, or their cross product would vanish and the
    // division below would fail. An axis close to x takes z instead.
    const Point3 helper = std::fabs(axis.x) < 0.9f ? Point3{1, 0, 0} : Point3{0, 0, 1};
    Point3 x = cross(axis, helper);
    x = (1.0f / length(x)) * x;
    const Point3 z = cross(x, axis);
    // The transform's origin lies halfway between the ends, since the cylinder extends equally far
    // to both sides of it.
    const Point3 mid = 0.5f * (from + to);
    node.transform = {x.x, x.y, x.z, 0, axis.x, axis.y, axis.z, 0,
                      z.x, z.y, z.z, 0, mid.x,  mid.y,  mid.z,  1};
    return node;
}

// Bars and labels are laid out in the item's own frame, and the group carries the item's pose, so
// they turn and move along with it.
SceneNode HouseSceneBuilder::selection(const HouseItem& item, DisplayUnit unit,
                                       std::string_view locale) {
    SceneNode group;
    group.name = std::string(dimensionsName);
    group.kind = NodeKind::group;
    group.transform = item.pose.matrix();

    // Half sizes of at least 0.02 keep the bars of a very thin item apart. The labels still show
    // the real dimensions.
    const Point3 h{std::max(item.dimensions.x * 0.5f, 0.02f),
                   std::max(item.dimensions.y * 0.5f, 0.02f),
                   std::max(item.dimensions.z * 0.5f, 0.02f)};
    struct Measure {
        const char* name;
        Point3 from;
        Point3 to;
        float shown;
    };
    // The bars run 0.08 outside the box: width along the bottom on the +z side, height and depth
    // on the +x side.
    const Measure measures[] = {
        {"width", {-h.x, -h.y, h.z + 0.08f}, {h.x, -h.y, h.z + 0.08f}, item.dimensions.x},
        {"height", {h.x + 0.08f, -h.y, h.z}, {h.x + 0.08f, h.y, h.z}, item.dimensions.y},
        {"depth", {h.x + 0.08f, -h.y, -h.z}, {h.x + 0.08f, -h.y, h.z}, item.dimensions.z},
    };
    for (const Measure& m : measures) {
        // A dimension of 0.001 or less gets neither bar nor label, and the negated test leaves out
        // NaN as well.
        if (!(m.shown > 0.001f))
            continue;
        SceneNode bar = line(m.from, m.to, colours::amber, lineRadius);
        bar.name = std::string(m.name) + "-line";
        group.children.push_back(std::move(bar));

        SceneNode label;
        label.name = std::string(m.name) + "-label";
        label.kind = NodeKind::label;
        label.mask = masks::overlay;
        label.colour = colours::white;
        label.lighting = Lighting::constant;
        label.size = {0.09f, 0.09f, 0.09f};
        // Qualified to reach the length() that makes text, not the vector length defined above.
        label.text = vantrel::length(unit, m.shown, locale);
        label.transform = translationMatrix(0.5f * (m.from + m.to) + Point3{0, 0.06f, 0});
        group.children.push_back(std::move(label));
    }
    return group;
}

// Both states are written, so the previous selection goes dark in the same pass, and no selection
// clears them all. Nodes whose name is not an id are left untouched.
void HouseSceneBuilder::highlight(Scene& scene, const std::optional<platform::Uuid>& selectedID) {
    for (SceneNode& node : scene.nodes) {
        const std::optional<platform::Uuid> id = platform::Uuid::parse(node.name);
        if (!id)
            continue;
        const bool selected = selectedID && *id == *selectedID;
        node.emission = selected ? colours::amber : colours::black;
        node.emissionStrength = selected ? selectionEmission : 0;
    }
}

SceneNode HouseSceneBuilder::measurementPoints(const std::vector<Point3>& points) {
    SceneNode group;
    group.name = std::string(measurementPointsName);
    group.kind = NodeKind::group;
    for (std::size_t i = 0; i < points.size(); ++i) {
        SceneNode sphere;
        sphere.kind = NodeKind::sphere;
        sphere.mask = masks::overlay;
        sphere.colour = colours::amber;
        sphere.lighting = Lighting::constant;
        sphere.size = {pointRadius, pointRadius, pointRadius};
        sphere.transform = translationMatrix(points[i]);
        group.children.push_back(std::move(sphere));
        if (i > 0)
            group.children.push_back(line(points[0], points[i], colours::amber, lineRadius));
    }
    return group;
}

// The key changes with the house, its revision, the mode or the room. The selection and
// `includeMesh` are not part of it.
std::string HouseSceneBuilder::sceneKey(const HouseDocument& house, int revision, MapMode mode,
                                        const std::optional<platform::Uuid>& roomID) {
    return house.id.text() + "-" + std::to_string(revision) + "-" + std::string(rawValue(mode)) +
           "-" + (roomID ? roomID->text() : std::string("all"));
}

// Contains the scene key, so whatever changes that key changes this one too.
std::string HouseSceneBuilder::selectionKey(const std::optional<platform::Uuid>& selectedID,
                                            DisplayUnit unit, int revision,
                                            std::string_view sceneKey) {
    return (selectedID ? selectedID->text() : std::string("none")) + "-" +
           std::string(rawValue(unit)) + "-" + std::to_string(revision) + "-" +
           std::string(sceneKey);
}

// Turns a drag in view pixels into a shift along the floor. With an orthographic scale of 2.6 and
// a view 520 high, a pixel is 5.2 / 520 = 0.01; for right = +x, dx = 100 gives (-1, 0, 0) and dy =
// 100 gives (0, 0, -1).
Point3 HouseSceneBuilder::floorDragOffset(float dx, float dy,
                                          const std::optional<DragCamera>& camera,
                                          float viewHeight) {
    float extent = 10;
    // The world height the view is taken to span: twice the scale when orthographic, else the
    // distance to the target, and 10 without a camera.
    if (camera)
        extent = camera->orthographic ? 2 * camera->orthographicScale
                                      : std::max(camera->targetDistance, 0.01f);
    const float s = extent / std::max(viewHeight, 1.0f);

    Point3 right = camera ? Point3{camera->right.x, 0, camera->right.z} : Point3{1, 0, 0};
    const float squared = dot(right, right);
    // The camera's right is flattened onto the floor and needs its length restored. If hardly
    // anything remains, +x is used to avoid dividing by almost zero.
    right = squared <= 0.00001f ? Point3{1, 0, 0} : (1.0f / std::sqrt(squared)) * right;
    const Point3 ahead{right.z, 0, -right.x};
    return s * ((-dx) * right + dy * ahead);
}

// The ray is carried into each node's frame. Its direction is not normalised there, so the ray
// parameter stays the same as in the world and hits on different nodes can be compared. It equals
// a real distance when `ray.direction` has length 1.
std::optional<Hit> HouseSceneBuilder::nearestHit(const Scene& scene, const HouseDocument& house,
                                                 const Ray& ray, std::uint32_t mask) {
    std::optional<Hit> best;
    for (const SceneNode& node : scene.nodes) {
        if (!(node.mask & mask))
            continue;
        std::optional<float> distance;
        const Matrix4 toLocal = inverse(node.transform);
        const Point3 o = transformPoint(toLocal, ray.origin);
        const Point3 d = transformVector(toLocal, ray.direction);
        // Lines, labels, spheres and groups have no hit test and let the ray through. A mesh index
        // beyond the house's patches counts as a miss.
        if (node.kind == NodeKind::box || node.kind == NodeKind::wireframeBox)
            distance = slabHit(o, d, 0.5f * node.size);
        else if (node.kind == NodeKind::meshPatch && node.meshIndex < house.mesh.size())
            distance = meshHit(house.mesh[node.meshIndex], node, o, d);
        // Only a strictly nearer hit replaces the best: ties go to the
        // earlier node.
        if (distance && std::isfinite(*distance) && (!best || *distance < best->distance))
            best = Hit{node.name, node.mask, *distance, ray.origin + *distance * ray.direction};
    }
    return best;
}

// Expects the hits sorted nearest first, since the first one with a matching mask is taken.
// Objects win over other items even when farther away: with a wall at 2 and a chair at 3, the
// chair is selected.
TapResult HouseSceneBuilder::tapResult(const std::vector<Hit>& hits, bool measuring) {
    auto first = [&hits](std::uint32_t mask) -> const Hit* {
        for (const Hit& hit : hits)
            if (hit.mask & mask)
                return &hit;
        return nullptr;
    };
    TapResult result;
    if (measuring) {
        // Only the mesh can be measured; a tap beside it returns the default result with no point
        // set here.
        if (const Hit* hit = first(masks::mesh)) {
            result.action = TapResult::Action::point;
            result.point = hit->position;
        }
        return result;
    }
    // A tap on nothing is still a selection, with no item id.
    result.action = TapResult::Action::select;
    const Hit* hit = first(masks::object);
    if (!hit)
        hit = first(masks::otherItem);
    if (hit)
        result.itemID = platform::Uuid::parse(hit->name);
    return result;
}

TapResult HouseSceneBuilder::tap(const Scene& scene, const HouseDocument& house, const Ray& ray,
                                 bool measuring) {
    std::vector<Hit> hits;
    const std::uint32_t wanted[] = {masks::mesh, masks::object, masks::otherItem};
    for (std::uint32_t mask : wanted) {
        // Measuring looks at the mesh alone, selecting at the two item groups alone, so the mesh
        // does not block a selection.
        if ((mask == masks::mesh) != measuring)
            continue;
        if (std::optional<Hit> hit = nearestHit(scene, house, ray, mask))
            hits.push_back(std::move(*hit));
    }
    // Equal distances keep the order of `wanted`, which puts objects before other items.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
    return tapResult(hits, measuring);
}

} // namespace vantrel::scene
