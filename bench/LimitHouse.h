/*
 * Fills one HouseDocument in two passes, first items on a square grid of cells, then flat mesh
 * patches packed from generated vertices and indices. Both passes place their results through
 * at(). The totals come from the document's own limits, while the grid sizes are fixed here.
 * Positions and sizes follow from the loop counters, so they repeat from call to call, but the
 * identifiers are random. Nothing is cached: a caller that needs the house twice should keep it.
 */
#pragma once

// A house at the document's limits for the map's benchmarks: 50,000 items
// (mostly objects, with walls and floors), and 200 mesh patches of 10,000
// vertices and 20,000 triangles each (2,000,000 and 4,000,000 in all),
// spread over about 70 m × 70 m.
#include "VantrelKit/Models/HouseDocument.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bench {

// The translation sits in elements 12 to 14, the last column of a column-major matrix; the
// rotation stays identity.
inline vantrel::Pose at(float x, float y, float z) {
    vantrel::Matrix4 m = vantrel::identityMatrix;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return vantrel::Pose(m);
}

inline vantrel::HouseDocument limitHouse() {
    using namespace vantrel;
    HouseDocument house;
    house.id = platform::Uuid::random();
    house.name = "Limit house";
    house.rooms = {RoomRecord{platform::Uuid::random(), "Hall", std::nullopt}};

    constexpr int side = 224; // 224 × 224 ≥ 50,000 cells of 0.3 m
    house.items.reserve(HouseDocument::maxItems);
    for (std::size_t i = 0; i < HouseDocument::maxItems; ++i) {
        const auto column = static_cast<float>(i % side);
        const auto row = static_cast<float>(i / side);
        HouseItem item;
        item.id = platform::Uuid::random();
        item.roomID = house.rooms[0].id;
        item.name = "Item";
        item.kind = i % 10 == 0 ? ItemKind::wall : i % 10 == 1 ? ItemKind::floor : ItemKind::object;
        item.dimensions = item.kind == ItemKind::wall    ? Point3{0.3f, 2.5f, 0}
                          : item.kind == ItemKind::floor ? Point3{0.3f, 0.02f, 0.3f}
                                                         : Point3{0.2f, 0.4f, 0.2f};
        // Columns run from -33.6 m to 223 * 0.3 - 33.6 = 33.3 m, which centres the grid near the
        // origin.
        item.pose = at(column * 0.3f - 33.6f, item.dimensions.y / 2, row * 0.3f - 33.6f);
        house.items.push_back(std::move(item));
    }

    constexpr int grid = 100; // vertices per patch side
    constexpr std::size_t patches = HouseDocument::maxVertices / (grid * grid);
    constexpr std::size_t trianglesPerPatch = HouseDocument::maxTriangles / patches;
    for (std::size_t p = 0; p < patches; ++p) {
        std::vector<std::array<float, 3>> positions;
        positions.reserve(grid * grid);
        // x runs fastest, so vertex (x, z) has index z * grid + x, which the triangle indices
        // below rely on.
        for (int z = 0; z < grid; ++z)
            for (int x = 0; x < grid; ++x)
                positions.push_back(
                    {x * 0.035f, 0.002f * static_cast<float>((x * 7 + z * 3) % 5), z * 0.035f});
        std::vector<std::uint32_t> indices;
        indices.reserve(trianglesPerPatch * 3);
        constexpr int cells = (grid - 1) * (grid - 1);
        for (std::size_t t = 0; t < trianglesPerPatch; ++t) {
            // Two triangles per grid cell; the last few repeat the first cells.
            const int cell = static_cast<int>(t / 2) % cells;
            // Cells are 99 to a row but vertices 100, so cell 100 (row 1, column 1) starts at
            // vertex 101. The last cell starts at 9898, and its far corner is 9999, the last
            // vertex.
            const auto a =
                static_cast<std::uint32_t>((cell / (grid - 1)) * grid + cell % (grid - 1));
            // Both halves share the diagonal from a + 1 to a + grid and wind the same way, with
            // their normals towards +y.
            if (t % 2 == 0)
                indices.insert(indices.end(), {a, a + grid, a + 1});
            else
                indices.insert(indices.end(), {a + 1, a + grid, a + grid + 1});
        }
        // A patch is 99 * 0.035 = 3.465 m wide, so neighbours 3.5 m apart in x do not overlap.
        const float px = static_cast<float>(p % 20) * 3.5f - 35;
        const float pz = static_cast<float>(p / 20) * 7.0f - 35;
        house.mesh.push_back(
            MeshPatch::pack(platform::Uuid::random(), positions, indices, at(px, 0.001f, pz)));
    }
    return house;
}

} // namespace bench
