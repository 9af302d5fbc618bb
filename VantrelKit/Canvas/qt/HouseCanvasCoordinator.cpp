/*
 * Turns the inputs that a QML canvas sets into instance tables, geometries and a camera for Quick
 * 3D, and turns pointer positions back into taps on the scene. Setters store their value and queue
 * one shared sync, which compares keys to decide between a full rebuild, a new camera placement, a
 * selection change and new measuring points. Those steps run in that order because the later ones
 * edit the `scene_` that a rebuild replaces. Orbit, drag and zoom change `camera_` directly,
 * without a sync, until a rebuild or a new reset value places it again.
 */
#include "VantrelKit/Canvas/qt/HouseCanvasCoordinator.h"

#include "VantrelKit/ReviewModel/qt/MapMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <QMetaObject>
#include <QVariantMap>

namespace vantrel {

namespace {

using scene::HouseSceneBuilder;
using scene::NodeKind;
using scene::SceneNode;

QVector3D vector(const Point3& p) {
    return {p.x, p.y, p.z};
}

Point3 point(const QVector3D& v) {
    return {v.x(), v.y(), v.z()};
}

Matrix4 scaleMatrix(float x, float y, float z) {
    // Matrices are column-major, which makes no difference to this diagonal one but does to its
    // users.
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

// Quick 3D reads instance and vertex colours as linear light, while the
// scene's colours are sRGB (as a material's baseColor is).
float linear(float srgb) {
    // The sRGB transfer curve, with its straight part near black: 0.5 becomes about 0.214, and
    // 0.04 becomes about 0.0031.
    return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f);
}

scene::Colour linear(const scene::Colour& c) {
    return {linear(c.r), linear(c.g), linear(c.b)};
}

// One instance of a unit primitive under the world transform `m`.
CanvasInstances::Entry entry(const Matrix4& m, const scene::Colour& srgb) {
    const scene::Colour colour = linear(srgb);
    CanvasInstances::Entry e;
    // Rows are picked out of a column-major matrix, so the translation in m[12] to m[14] ends each
    // row. The matrix's last row is dropped, as an instance has room for a 3 × 4 transform.
    e.row0 = {m[0], m[4], m[8], m[12]};
    e.row1 = {m[1], m[5], m[9], m[13]};
    e.row2 = {m[2], m[6], m[10], m[14]};
    // Alpha is fixed at 1, so a node's opacity is not carried in the table.
    e.color = {colour.r, colour.g, colour.b, 1};
    e.instanceData = {};
    return e;
}

void append(QByteArray& table, const CanvasInstances::Entry& e) {
    // The table is the raw bytes of consecutive entries. It does not record how many there are, so
    // callers must raise their count with every append.
    table.append(reinterpret_cast<const char*>(&e), sizeof e);
}

// Quick 3D's built-in primitives: a cube of side 100, a cylinder of radius
// 50 and height 100 along +y, a sphere of radius 50.
constexpr float primitiveSide = 100;
constexpr float primitiveRadius = 50;

// The scale is applied before the node's transform, so it works along the box's own axes even when
// the box is turned. A width of 0.9 gives a factor of 0.009, which brings the cube of side 100 to
// 0.9. `grow` enlarges the box about its own centre.
Matrix4 boxTransform(const SceneNode& node, float grow = 1) {
    return scene::multiply(node.transform, scaleMatrix(grow * node.size.x / primitiveSide,
                                                       grow * node.size.y / primitiveSide,
                                                       grow * node.size.z / primitiveSide));
}

std::optional<platform::Uuid> uuid(const QString& text) {
    // Empty text means no room or no selection, so it gives no id and is not parsed.
    if (text.isEmpty())
        return std::nullopt;
    return platform::Uuid::parse(text.toStdString());
}

void appendFloats(QByteArray& data, std::initializer_list<float> values) {
    for (float v : values)
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void appendIndex(QByteArray& data, std::uint32_t index) {
    data.append(reinterpret_cast<const char*>(&index), sizeof index);
}

// Starts inside out, with `lo` above `hi`, so that the first point added sets both corners.
struct Bounds {
    QVector3D lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
    QVector3D hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max()};

    void add(const Point3& p) {
        // One infinite coordinate would stretch the box without end, so a point with any
        // non-finite coordinate is left out whole.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return;
        lo = {std::min(lo.x(), p.x), std::min(lo.y(), p.y), std::min(lo.z(), p.z)};
        hi = {std::max(hi.x(), p.x), std::max(hi.y(), p.y), std::max(hi.z(), p.z)};
    }
    // Checking x is enough, because `add` updates the three axes together.
    bool valid() const { return lo.x() <= hi.x(); }
};

} // namespace

HouseCanvasCoordinator::HouseCanvasCoordinator(QObject* parent) : QObject(parent) {
    // These objects are members and die with the coordinator, so the QML engine must not take
    // ownership of them and delete them.
    for (QObject* part :
         std::initializer_list<QObject*>{&objectBoxes_, &floorBoxes_, &otherBoxes_, &highlight_,
                                         &lines_, &spheres_, &wireframes_, &mesh_})
        QQmlEngine::setObjectOwnership(part, QQmlEngine::CppOwnership);
    // Boxes are see-through: draw them in the blended pass.
    for (CanvasInstances* table : {&objectBoxes_, &floorBoxes_, &otherBoxes_, &highlight_})
        table->setHasTransparency(true);
}

QVariant HouseCanvasCoordinator::house() const {
    return QVariant::fromValue(house_);
}

void HouseCanvasCoordinator::setHouse(const QVariant& house) {
    // The type must match exactly. Anything else, such as an undefined value from QML, gives an
    // empty house and not the previous one.
    house_ = house.metaType() == QMetaType::fromType<HouseDocument>() ? house.value<HouseDocument>()
                                                                      : HouseDocument{};
    scheduleSync();
}

void HouseCanvasCoordinator::setRevision(int revision) {
    revision_ = revision;
    scheduleSync();
}

void HouseCanvasCoordinator::setMode(int mode) {
    // Stored as given and clamped to 0..2 where it is used, so a mode of 7 acts as 2.
    mode_ = mode;
    scheduleSync();
}

void HouseCanvasCoordinator::setRoomID(const QString& roomID) {
    roomID_ = roomID;
    scheduleSync();
}

void HouseCanvasCoordinator::setSelectedID(const QString& selectedID) {
    selectedID_ = selectedID;
    scheduleSync();
}

QVariant HouseCanvasCoordinator::unit() const {
    return QVariant::fromValue(unit_);
}

void HouseCanvasCoordinator::setUnit(const QVariant& unit) {
    // Accepts the enum itself, its raw string or an index into `allDisplayUnits`. An unknown
    // string, an index out of range or a value that is no number falls back to metres.
    if (unit.metaType() == QMetaType::fromType<DisplayUnit>()) {
        unit_ = unit.value<DisplayUnit>();
    } else if (unit.metaType() == QMetaType::fromType<QString>()) {
        unit_ = displayUnitFromRaw(unit.toString().toStdString()).value_or(DisplayUnit::metres);
    } else {
        bool ok = false;
        const int index = unit.toInt(&ok);
        unit_ = ok && index >= 0 && index < static_cast<int>(allDisplayUnits.size())
                    ? allDisplayUnits[static_cast<std::size_t>(index)]
                    : DisplayUnit::metres;
    }
    scheduleSync();
}

void HouseCanvasCoordinator::setPanning(bool panning) {
    panning_ = panning;
    scheduleSync();
}

void HouseCanvasCoordinator::setMeasuring(bool measuring) {
    measuring_ = measuring;
    scheduleSync();
}

QVariant HouseCanvasCoordinator::points() const {
    QList<QVector3D> list;
    for (const Point3& p : pointInputs_)
        list.append(vector(p));
    return QVariant::fromValue(list);
}

void HouseCanvasCoordinator::setPoints(const QVariant& points) {
    pointInputs_.clear();
    // Takes a typed vector list or a general list such as a JavaScript array. In the general list,
    // entries that cannot become a vector are skipped; a value that is no list leaves no points.
    if (points.metaType() == QMetaType::fromType<QList<QVector3D>>()) {
        for (const QVector3D& v : points.value<QList<QVector3D>>())
            pointInputs_.push_back(point(v));
    } else {
        for (const QVariant& v : points.toList())
            if (v.canConvert<QVector3D>())
                pointInputs_.push_back(point(v.value<QVector3D>()));
    }
    scheduleSync();
}

void HouseCanvasCoordinator::setReset(int reset) {
    // The size of the number does not matter: `sync` places the camera whenever it differs from
    // the value last handled.
    reset_ = reset;
    scheduleSync();
}

bool HouseCanvasCoordinator::meshVisible() const {
    return !mesh_.empty();
}

void HouseCanvasCoordinator::scheduleSync() {
    // Emitted at once and for each setter call, even when the value is the same; the work itself
    // waits for the queued sync.
    emit inputsChanged();
    if (syncScheduled_)
        return;
    // Further setters before the queued call runs find this flag set and add nothing. If bindings
    // change house, revision and selection together, one sync sees all three.
    syncScheduled_ = true;
    // Having `this` as context drops the queued call if the coordinator is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // `tap` may have run `sync` in the meantime and cleared the flag, and then there is
            // nothing left to do.
            if (syncScheduled_)
                sync();
        },
        Qt::QueuedConnection);
}

void HouseCanvasCoordinator::sync() {
    // Cleared before the work, so that a setter called from a signal handler during this sync
    // queues another one.
    syncScheduled_ = false;
    // Navigation needs nothing here: the canvas's pointer handling reads
    // `panning` on every drag (orbit or floor drag), and the camera has no
    // inertia that would have to be stopped.

    const auto mode = static_cast<review::MapMode>(std::clamp(mode_, 0, 2));
    const std::string key =
        HouseSceneBuilder::sceneKey(house_, revision_, review::sceneMode(mode), uuid(roomID_));
    if (key != key_) {
        key_ = key;
        rebuild();
        // Forces the camera to be placed below, since a rebuild may show another room or mode.
        // This relies on `reset_` itself not being -1.
        storedReset_ = -1;
    }
    if (reset_ != storedReset_) {
        placeCamera();
        storedReset_ = reset_;
    }
    // The scene key is passed in so that a rebuild also renews the selection: the fresh scene has
    // lost the highlight and the dimension lines. `key_` must therefore be up to date by now.
    const std::string selection =
        HouseSceneBuilder::selectionKey(uuid(selectedID_), unit_, revision_, key_);
    if (selection != selectionKey_) {
        selectionKey_ = selection;
        updateSelection();
    }
    if (pointInputs_ != storedPoints_) {
        storedPoints_ = pointInputs_;
        // The old group goes first, so the scene holds one group of points. That also covers a
        // rebuild in this same sync, which has just added the previous points again.
        scene_.remove(scene::measurementPointsName);
        scene_.nodes.push_back(HouseSceneBuilder::measurementPoints(storedPoints_));
        updateOverlay();
    }
}

void HouseCanvasCoordinator::rebuild() {
    const auto mode = static_cast<review::MapMode>(std::clamp(mode_, 0, 2));
    scene_ = HouseSceneBuilder::build(house_, review::sceneMode(mode), uuid(roomID_), false);
    // Points already placed stay drawn across rebuilds.
    if (!storedPoints_.empty())
        scene_.nodes.push_back(HouseSceneBuilder::measurementPoints(storedPoints_));

    QByteArray objects;
    QByteArray floors;
    QByteArray others;
    int objectCount = 0;
    int floorCount = 0;
    int otherCount = 0;
    QByteArray wireVertices;
    QByteArray wireIndices;
    Bounds wireBounds;
    QByteArray meshVertices;
    QByteArray meshIndices;
    Bounds meshBounds;
    std::uint32_t wireBase = 0;
    std::uint32_t meshBase = 0;

    for (const SceneNode& node : scene_.nodes) {
        if (node.kind == NodeKind::box) {
            const CanvasInstances::Entry e = entry(boxTransform(node), node.colour);
            // Each box lands in exactly one of three tables: the object mask decides first, then
            // the opacity. The opacity is compared exactly, so a floor must carry the very
            // constant `floorOpacity`.
            if (node.mask == scene::masks::object) {
                append(objects, e);
                ++objectCount;
            } else if (node.opacity == HouseSceneBuilder::floorOpacity) {
                append(floors, e);
                ++floorCount;
            } else {
                append(others, e);
                ++otherCount;
            }
        } else if (node.kind == NodeKind::wireframeBox) {
            // Half sizes, because the box is centred on its node's origin.
            const Point3 h{node.size.x / 2, node.size.y / 2, node.size.z / 2};
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of `corner` choose the sign on x, y and z: corner 5 is binary
                // 101, which gives +x, -y, +z.
                const Point3 local{(corner & 1) ? h.x : -h.x, (corner & 2) ? h.y : -h.y,
                                   (corner & 4) ? h.z : -h.z};
                const Point3 p = scene::transformPoint(node.transform, local);
                wireBounds.add(p);
                const scene::Colour c = linear(node.colour);
                // Seven floats per vertex, the layout that `CanvasGeometry::set` declares when it
                // is told there is colour.
                appendFloats(wireVertices, {p.x, p.y, p.z, c.r, c.g, c.b, 1});
            }
            // The twelve edges: corners differing in exactly one bit.
            for (int a = 0; a < 8; ++a)
                for (int bit : {1, 2, 4})
                    if (!(a & bit)) {
                        // Starting from corners where the bit is clear lists an edge once, not
                        // once from either end. For the second box `wireBase` is 8, so a = 1 with
                        // bit 2 joins vertices 9 and 11.
                        appendIndex(wireIndices, wireBase + static_cast<std::uint32_t>(a));
                        appendIndex(wireIndices, wireBase + static_cast<std::uint32_t>(a | bit));
                    }
            wireBase += 8;
        } else if (node.kind == NodeKind::meshPatch && node.meshIndex < house_.mesh.size()) {
            // All patches go into one world-space geometry: one draw call
            // however many patches the scan made.
            const MeshPatch& patch = house_.mesh[node.meshIndex];
            const std::size_t vertexCount = patch.vertexCount();
            const qsizetype start = meshVertices.size();
            // Twelve bytes are three floats. The buffer grows once per patch and is then filled in
            // place; the write pointer is taken after the resize, which may move the data.
            meshVertices.resize(start + static_cast<qsizetype>(vertexCount * 12));
            char* out = meshVertices.data() + start;
            for (std::size_t v = 0; v < vertexCount; ++v) {
                float local[3];
                // Copied out bytewise, because the patch stores plain bytes that need not be
                // aligned for floats.
                std::memcpy(local, patch.vertices.data() + v * MeshPatch::bytesPerVertex,
                            sizeof local);
                const Point3 p =
                    scene::transformPoint(node.transform, {local[0], local[1], local[2]});
                meshBounds.add(p);
                const float world[3] = {p.x, p.y, p.z};
                std::memcpy(out + v * 12, world, sizeof world);
            }
            const std::size_t triangleCount = patch.triangleCount();
            const qsizetype indexStart = meshIndices.size();
            // Room for all the triangles at three 4-byte indices each, cut back below if some are
            // skipped.
            meshIndices.resize(indexStart + static_cast<qsizetype>(triangleCount * 12));
            char* indexOut = meshIndices.data() + indexStart;
            for (std::size_t t = 0; t < triangleCount; ++t) {
                std::uint32_t index[3];
                std::memcpy(index, patch.triangles.data() + t * MeshPatch::bytesPerTriangle,
                            sizeof index);
                // A damaged index would read outside the vertex buffer.
                if (index[0] >= vertexCount || index[1] >= vertexCount || index[2] >= vertexCount)
                    continue;
                // Patch indices count from the patch's own first vertex. With 100 vertices already
                // in the buffer, index 2 becomes 102. The range check has to come before this
                // shift, as it compares with this patch's count.
                for (std::uint32_t& i : index)
                    i += meshBase;
                std::memcpy(indexOut, index, sizeof index);
                indexOut += sizeof index;
            }
            // `indexOut` moves on for kept triangles only, so this removes the unused tail: with
            // 10 triangles and 2 skipped, 120 bytes become 96.
            meshIndices.resize(indexOut - meshIndices.constData());
            // Advances by the full vertex count even when triangles were skipped, because the
            // vertices themselves were all appended.
            meshBase += static_cast<std::uint32_t>(vertexCount);
        }
    }

    // The tables are handed over even when empty, which clears what the previous scene had drawn.
    objectBoxes_.setEntries(std::move(objects), objectCount);
    floorBoxes_.setEntries(std::move(floors), floorCount);
    otherBoxes_.setEntries(std::move(others), otherCount);
    // Bounds that never received a finite point are still inside out, so zero vectors are passed
    // instead.
    wireframes_.set(QQuick3DGeometry::PrimitiveType::Lines, std::move(wireVertices),
                    std::move(wireIndices), true, wireBounds.valid() ? wireBounds.lo : QVector3D(),
                    wireBounds.valid() ? wireBounds.hi : QVector3D());
    mesh_.set(QQuick3DGeometry::PrimitiveType::Triangles, std::move(meshVertices),
              std::move(meshIndices), false, meshBounds.valid() ? meshBounds.lo : QVector3D(),
              meshBounds.valid() ? meshBounds.hi : QVector3D());
    ++rebuilds_;
    emit sceneChanged();
}

void HouseCanvasCoordinator::placeCamera() {
    const auto mode = static_cast<review::MapMode>(std::clamp(mode_, 0, 2));
    // Frames the chosen room, or the whole house without one, and discards any orbit, drag or zoom
    // made so far.
    camera_ = HouseSceneBuilder::cameraPlacement(
        HouseSceneBuilder::focusBounds(house_, uuid(roomID_)), review::sceneMode(mode));
    cameraMoved();
}

void HouseCanvasCoordinator::updateSelection() {
    const std::optional<platform::Uuid> selected = uuid(selectedID_);
    HouseSceneBuilder::highlight(scene_, selected);
    // Removed before new dimensions are added, so a change of unit or item does not stack a second
    // set.
    scene_.remove(scene::dimensionsName);

    QByteArray table;
    int count = 0;
    // Opacity, labels and count start from the unselected state, so clearing the selection needs
    // no branch of its own.
    highlightOpacity_ = 1;
    labels_.clear();
    if (selected) {
        if (const SceneNode* node = scene_.find(selected->text())) {
            // Drawn a little larger than the box so that it wins the depth
            // test; wireframes get a faint solid body.
            const bool wire = node->kind == NodeKind::wireframeBox;
            // At 1.004 a box 2 m wide is drawn 2.008 m wide, 4 mm beyond the original on either
            // side.
            append(table, entry(boxTransform(*node, 1.004f), node->colour));
            count = 1;
            highlightOpacity_ = wire ? 0.35f : node->opacity;
        }
        // Looked up in the house, not in the scene, so an item without a node in the current scene
        // still gets its dimensions, though no highlight box.
        const auto item = std::find_if(house_.items.begin(), house_.items.end(),
                                       [&](const HouseItem& i) { return i.id == *selected; });
        if (item != house_.items.end()) {
            SceneNode dimensions = HouseSceneBuilder::selection(*item, unit_);
            for (const SceneNode& child : dimensions.children)
                if (child.kind == NodeKind::label) {
                    QVariantMap label;
                    label.insert(QStringLiteral("text"), QString::fromStdString(child.text));
                    // The empty point is the label's own origin, carried through both transforms
                    // into world space.
                    label.insert(QStringLiteral("anchor"),
                                 vector(scene::transformPoint(
                                     scene::multiply(dimensions.transform, child.transform), {})));
                    labels_.append(label);
                }
            // Moved last, after the labels have been read from it. `updateOverlay` then finds the
            // group in the scene by name.
            scene_.nodes.push_back(std::move(dimensions));
        }
    }
    highlight_.setEntries(std::move(table), count);
    // Must follow the changes to the scene, since it reads the dimension group from there.
    updateOverlay();
    emit selectionChanged();
}

void HouseCanvasCoordinator::updateOverlay() {
    QByteArray lineTable;
    QByteArray sphereTable;
    int lineCount = 0;
    int sphereCount = 0;
    // Dimensions and measuring points share the line and sphere tables, so both groups are
    // gathered again whichever one changed. Three dimension lines and one line between two points
    // give four entries.
    for (std::string_view name : {scene::dimensionsName, scene::measurementPointsName}) {
        const SceneNode* group = scene_.find(name);
        if (!group)
            continue;
        for (const SceneNode& child : group->children) {
            const Matrix4 world = scene::multiply(group->transform, child.transform);
            if (child.kind == NodeKind::line) {
                // A line is a cylinder along y, with `size.x` as its radius and `size.y` as its
                // length. Radius 0.005 and length 2 give scales of 0.0001, 0.02 and 0.0001.
                const float r = child.size.x / primitiveRadius;
                append(lineTable, entry(scene::multiply(
                                            world, scaleMatrix(r, child.size.y / primitiveSide, r)),
                                        child.colour));
                ++lineCount;
            } else if (child.kind == NodeKind::sphere) {
                const float r = child.size.x / primitiveRadius;
                append(sphereTable,
                       entry(scene::multiply(world, scaleMatrix(r, r, r)), child.colour));
                ++sphereCount;
            }
        }
    }
    lines_.setEntries(std::move(lineTable), lineCount);
    spheres_.setEntries(std::move(sphereTable), sphereCount);
}

QVector3D HouseCanvasCoordinator::cameraPosition() const {
    // QML can read the camera before the first sync has placed it, so a fixed view stands in until
    // then.
    return camera_ ? vector(camera_->position) : QVector3D(4.55f, 5.55f, 5.95f);
}

QVector3D HouseCanvasCoordinator::cameraTarget() const {
    return camera_ ? vector(camera_->target) : QVector3D(0, 1, 0);
}

QQuaternion HouseCanvasCoordinator::cameraRotation() const {
    const scene::CameraAxes axes =
        HouseSceneBuilder::cameraAxes(point(cameraPosition()), point(cameraTarget()));
    // A Quick 3D camera looks along its negative z axis, so the third axis has to be the one
    // pointing backwards.
    return QQuaternion::fromAxes(vector(axes.right), vector(axes.up), vector(axes.back));
}

void HouseCanvasCoordinator::cameraMoved() {
    ++cameraRevision_;
    emit cameraChanged();
}

scene::Ray HouseCanvasCoordinator::ray(qreal x, qreal y, qreal width, qreal height) const {
    // An item that has no size yet would otherwise cause a division by zero.
    const float w = std::max(static_cast<float>(width), 1.0f);
    const float h = std::max(static_cast<float>(height), 1.0f);
    // Maps pixels to -1..1 with y pointing up. In a view of 800 × 600, the pixel (600, 150) gives
    // 0.5 for both.
    const float nx = 2 * static_cast<float>(x) / w - 1;
    const float ny = 1 - 2 * static_cast<float>(y) / h;
    const Point3 position = point(cameraPosition());
    const scene::CameraAxes axes = HouseSceneBuilder::cameraAxes(position, point(cameraTarget()));
    const QVector3D right = vector(axes.right);
    const QVector3D up = vector(axes.up);
    const QVector3D ahead = -vector(axes.back);
    if (orthographic()) {
        // Half the height of the visible area in world units. The rays are parallel, so the pixel
        // shifts the origin and not the direction: with a scale of 3 in a view of 800 × 600, nx =
        // 0.5 moves it 2 to the right.
        const float half = orthographicScale();
        const QVector3D origin = vector(position) + right * (nx * half * w / h) + up * (ny * half);
        return {point(origin), point(ahead)};
    }
    // The field of view is vertical and in degrees; dividing by 360 halves it and converts it to
    // radians together. For 60° this is tan 30°, about 0.577, the slope at the top edge.
    const float t = std::tan(fieldOfView() * std::numbers::pi_v<float> / 360);
    const QVector3D direction = (ahead + right * (nx * t * w / h) + up * (ny * t)).normalized();
    return {position, point(direction)};
}

void HouseCanvasCoordinator::tap(qreal x, qreal y, qreal width, qreal height) {
    // Applies pending inputs first, so the tap is tested against the current house, mode and
    // selection and not against the scene from before them.
    sync();
    const scene::TapResult result =
        HouseSceneBuilder::tap(scene_, house_, ray(x, y, width, height), measuring_);
    switch (result.action) {
    case scene::TapResult::Action::none:
        break;
    case scene::TapResult::Action::select:
        // The selection is not changed here but requested; it takes effect when it comes back
        // through `setSelectedID`. An empty string asks for it to be cleared.
        emit selectRequested(result.itemID ? QString::fromStdString(result.itemID->text())
                                           : QString());
        break;
    case scene::TapResult::Action::point:
        emit pointRequested(vector(result.point));
        break;
    }
}

void HouseCanvasCoordinator::orbit(qreal yawDegrees, qreal pitchDegrees) {
    // The position is written below, so a camera must exist even if no sync has run yet.
    if (!camera_)
        placeCamera();
    const QVector3D target = cameraTarget();
    const QVector3D offset = cameraPosition() - target;
    const float radius = offset.length();
    // With the camera on its target there is no direction to turn, and the division below would be
    // by zero.
    if (radius <= 0)
        return;
    const float degree = std::numbers::pi_v<float> / 180;
    // Rounding can push the ratio just past 1, where `asin` returns NaN.
    float elevation = std::asin(std::clamp(offset.y() / radius, -1.0f, 1.0f));
    // Measured from +z towards +x: an offset of (0, 0, 5) turned by 90° becomes (5, 0, 0).
    float azimuth = std::atan2(offset.x(), offset.z());
    azimuth += static_cast<float>(yawDegrees) * degree;
    // Without pitch the elevation is left unclamped, so a view from straight above can be turned
    // without first tilting to 89.5°.
    if (pitchDegrees != 0)
        // Short of the poles, where the turntable's up would flip.
        elevation = std::clamp(elevation + static_cast<float>(pitchDegrees) * degree,
                               -89.5f * degree, 89.5f * degree);
    const QVector3D flat{std::sin(azimuth), 0, std::cos(azimuth)};
    // Straight above the target keeps its tiny horizontal offset.
    const float horizontal = std::max(radius * std::cos(elevation), 0.0001f * radius);
    const QVector3D position =
        target + flat * horizontal + QVector3D(0, radius * std::sin(elevation), 0);
    // The target stays where it is; the camera moves around it.
    camera_->position = point(position);
    cameraMoved();
}

void HouseCanvasCoordinator::drag(qreal dx, qreal dy, qreal viewHeight) {
    // Stays empty when no camera has been placed, and `floorDragOffset` is then called without
    // one.
    std::optional<scene::DragCamera> dragCamera;
    if (camera_) {
        const scene::CameraAxes axes =
            HouseSceneBuilder::cameraAxes(camera_->position, camera_->target);
        dragCamera = scene::DragCamera{camera_->orthographic, camera_->orthographicScale,
                                       (cameraPosition() - cameraTarget()).length(), axes.right};
    }
    const Point3 offset = HouseSceneBuilder::floorDragOffset(
        static_cast<float>(dx), static_cast<float>(dy), dragCamera, static_cast<float>(viewHeight));
    if (!camera_)
        placeCamera();
    // Position and target shift by the same offset, which keeps the viewing direction and
    // distance.
    camera_->position = point(cameraPosition() + vector(offset));
    camera_->target = point(cameraTarget() + vector(offset));
    cameraMoved();
}

void HouseCanvasCoordinator::zoom(qreal factor) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // factors.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    if (!camera_)
        placeCamera();
    const float f = static_cast<float>(factor);
    if (camera_->orthographic) {
        // Moving an orthographic camera closer does not enlarge the picture, so its scale changes
        // instead. Factors below 1 zoom in.
        camera_->orthographicScale = std::clamp(camera_->orthographicScale * f, 0.05f, 2000.0f);
    } else {
        const QVector3D target = cameraTarget();
        const QVector3D offset = cameraPosition() - target;
        // Moves the camera along its line to the target: a distance of 10 with factor 0.5 becomes
        // 5. The limits keep repeated zooming from reaching the target or running off without end.
        const float distance = std::clamp(offset.length() * f, 0.05f, 2000.0f);
        camera_->position = point(target + offset.normalized() * distance);
    }
    cameraMoved();
}

} // namespace vantrel
