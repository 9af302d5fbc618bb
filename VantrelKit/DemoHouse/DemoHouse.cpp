/*
 * Builds the synthetic demo house from a fixed table of boxes. Each table row becomes one item
 * with a fresh id, a room and a pose, and the furniture rows also add a box to one shared triangle
 * mesh. Room membership, poses and mesh corners all derive from the table, so a change to a row
 * carries through to all three. DemoHouseVideo turns the resulting items into its filmed scene and
 * depends on their order.
 */
#include "VantrelKit/DemoHouse/DemoHouse.h"

#include <array>
#include <optional>

namespace vantrel {

namespace {

enum class Room { living, kitchen };

struct Quaternion {
    float x, y, z, w;
};

// Rotations about the vertical axis, as unit quaternions (x, y, z, w).
constexpr Quaternion plus90{0, 0.7071068f, 0, 0.7071068f};
// The y part is the sine of half the angle: sin(-18°) = -0.309 gives a turn of -36°.
constexpr Quaternion minus36{0, -0.30901697f, 0, 0.95105654f};

// Sizes and positions are in metres. The position is the box's centre, so a piece standing on the
// floor has y at half its height: the sofa is 0.85 high and sits at 0.425.
struct ItemSpec {
    const char* name;
    ItemKind kind;
    Room room;
    Point3 size;
    Point3 position;
    // Empty leaves the box aligned with the house axes.
    std::optional<Quaternion> rotation;
};

// Row order matters to the video: its walk picks furniture by index among the objects (sofa 0,
// refrigerator 4, counter 5), and floor and wall textures alternate with the item index.
const std::array<ItemSpec, 12> itemSpecs{{
    {"Living room floor", ItemKind::floor, Room::living, {5, 0.05f, 5}, {-2.5f, -0.025f, 0}, {}},
    {"Kitchen floor", ItemKind::floor, Room::kitchen, {4, 0.05f, 5}, {2, -0.025f, 0}, {}},
    {"Back wall", ItemKind::wall, Room::living, {9, 2.7f, 0.12f}, {-0.5f, 1.35f, -2.5f}, {}},
    {"Living room wall", ItemKind::wall, Room::living, {5, 2.7f, 0.12f}, {-5, 1.35f, 0}, plus90},
    {"Kitchen wall", ItemKind::wall, Room::kitchen, {5, 2.7f, 0.12f}, {4, 1.35f, 0}, plus90},
    {"Window", ItemKind::window, Room::living, {1.8f, 1.2f, 0.08f}, {-2.8f, 1.7f, -2.42f}, {}},
    {"Sofa", ItemKind::object, Room::living, {2.2f, 0.85f, 0.9f}, {-3.2f, 0.425f, -1.6f}, {}},
    {"Coffee table", ItemKind::object, Room::living, {1.1f, 0.42f, 0.6f}, {-3.2f, 0.21f, 0}, {}},
    {"Armchair",
     ItemKind::object,
     Room::living,
     {0.8f, 0.9f, 0.85f},
     {-1.4f, 0.45f, 1.2f},
     minus36},
    {"Dining table",
     ItemKind::object,
     Room::kitchen,
     {1.6f, 0.75f, 0.9f},
     {1.5f, 0.375f, 0.8f},
     {}},
    {"Refrigerator",
     ItemKind::object,
     Room::kitchen,
     {0.75f, 1.85f, 0.7f},
     {3.3f, 0.925f, -1.8f},
     {}},
    {"Counter", ItemKind::object, Room::kitchen, {2.4f, 0.9f, 0.6f}, {1.2f, 0.45f, -2.0f}, {}},
}};

// Box triangles over the item corner order, two per face.
constexpr std::array<std::uint32_t, 36> boxTriangles{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7,
                                                     0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2,
                                                     0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

// The matrix is column-major, with the centre in elements 12 to 14. For plus90 m[0] becomes 0 and
// m[2] becomes -1, so a wall's 5 m length runs along z.
Pose pose(const Point3& position, const std::optional<Quaternion>& rotation) {
    Matrix4 m = identityMatrix;
    if (rotation) {
        const auto [x, y, z, w] = *rotation;
        // Columns of the quaternion's rotation matrix.
        m[0] = 1 - 2 * (y * y + z * z);
        m[1] = 2 * (x * y + z * w);
        m[2] = 2 * (x * z - y * w);
        m[4] = 2 * (x * y - z * w);
        m[5] = 1 - 2 * (x * x + z * z);
        m[6] = 2 * (y * z + x * w);
        m[8] = 2 * (x * z + y * w);
        m[9] = 2 * (y * z - x * w);
        m[10] = 1 - 2 * (x * x + y * y);
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return Pose(m);
}

} // namespace

HouseDocument DemoHouse::make() {
    HouseDocument house;
    house.formatVersion = 1;
    house.id = platform::Uuid::random();
    house.name = "The Amber House · Demo";
    // Whole seconds: what the stored document keeps, so a saved demo loads
    // back equal to this value.
    house.createdAt = platform::dates::wholeSeconds(platform::dates::now());
    house.modifiedAt = house.createdAt;
    // Living room first, kitchen second: the room index chosen for each item below relies on this
    // order.
    house.rooms = {RoomRecord{platform::Uuid::random(), "Living room", std::nullopt},
                   RoomRecord{platform::Uuid::random(), "Kitchen", std::nullopt}};
    house.notes = "A synthetic two-room house for exploring selection, units, and exports.";
    house.isDemo = true;

    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    for (const ItemSpec& spec : itemSpecs) {
        HouseItem item;
        item.id = platform::Uuid::random();
        item.roomID = house.rooms[spec.room == Room::living ? 0 : 1].id;
        item.name = spec.name;
        item.kind = spec.kind;
        // Furniture uses its own name as category, while structure takes the title of its kind.
        item.category = spec.kind == ItemKind::object ? std::string(spec.name) : title(spec.kind);
        item.dimensions = spec.size;
        item.pose = pose(spec.position, spec.rotation);
        item.confidence = "Synthetic";
        item.source = "synthetic";
        house.items.push_back(item);

        if (!item.isObject())
            continue;
        // The mesh follows the boxes exactly, without the minimum half-size
        // that item corners use.
        const float hx = spec.size.x * 0.5f;
        const float hy = spec.size.y * 0.5f;
        const float hz = spec.size.z * 0.5f;
        // Corners 0 to 3 lie on the -z face and 4 to 7 on the +z face. boxTriangles refers to them
        // by these numbers, so reordering them would break the faces and their outward winding.
        const std::array<Point3, 8> local{{{-hx, -hy, -hz},
                                           {hx, -hy, -hz},
                                           {hx, hy, -hz},
                                           {-hx, hy, -hz},
                                           {-hx, -hy, hz},
                                           {hx, -hy, hz},
                                           {hx, hy, hz},
                                           {-hx, hy, hz}}};
        // Taken before this box's corners are added, so its indices point at its own eight: the
        // sofa starts at 0, the coffee table at 8.
        const auto offset = static_cast<std::uint32_t>(positions.size());
        for (const Point3& corner : local)
            positions.push_back(item.pose.transform(corner).vector());
        for (const std::uint32_t index : boxTriangles)
            indices.push_back(offset + index);
    }
    house.mesh = {MeshPatch::pack(platform::Uuid::random(), positions, indices)};
    return house;
}

} // namespace vantrel
