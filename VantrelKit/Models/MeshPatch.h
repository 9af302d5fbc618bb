#pragma once

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"
#include "VantrelKit/Models/Pose.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

// One piece of raw surface mesh. The blobs keep the depth camera's layout
// (little-endian, 12 bytes per vertex and per triangle) so that large meshes
// move through files without conversion.
struct MeshPatch {
    platform::Uuid id;
    Pose pose;                 // patch-local to world
    platform::Bytes vertices;  // 3 × float32 per vertex
    platform::Bytes triangles; // 3 × uint32 per triangle

    static constexpr std::size_t bytesPerVertex = 12;
    static constexpr std::size_t bytesPerTriangle = 12;

    // Packs positions and indices (three per triangle) in list order.
    static MeshPatch pack(const platform::Uuid& id, std::span<const std::array<float, 3>> positions,
                          std::span<const std::uint32_t> indices, const Pose& pose = Pose());

    std::size_t vertexCount() const { return vertices.size() / bytesPerVertex; }
    std::size_t triangleCount() const { return triangles.size() / bytesPerTriangle; }

    // Whole vertices only (a trailing partial vertex is not read).
    std::vector<std::array<float, 3>> positions() const;
    // Whole triangles only, three indices per triangle.
    std::vector<std::uint32_t> indices() const;

    // Valid pose, both blobs whole multiples of 12 bytes, finite vertices and
    // every index below the vertex count.
    bool valid() const;

    friend bool operator==(const MeshPatch&, const MeshPatch&) = default;
};

} // namespace vantrel
