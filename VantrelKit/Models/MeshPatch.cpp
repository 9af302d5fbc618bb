#include "VantrelKit/Models/MeshPatch.h"

#include "platform/base/LittleEndian.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vantrel {

using platform::loadLittle32;
using platform::storeLittle32;

MeshPatch MeshPatch::pack(const platform::Uuid& id, std::span<const std::array<float, 3>> positions,
                          std::span<const std::uint32_t> indices, const Pose& pose) {
    MeshPatch patch;
    patch.id = id;
    patch.pose = pose;
    patch.vertices.resize(positions.size() * bytesPerVertex);
    std::uint8_t* out = patch.vertices.data();
    for (const auto& p : positions)
        for (float f : p) {
            storeLittle32(std::bit_cast<std::uint32_t>(f), out);
            out += 4;
        }
    // Indices are written as given; a count that is not a multiple of three
    // leaves a partial triangle that `valid` reports.
    patch.triangles.resize(indices.size() * 4);
    out = patch.triangles.data();
    for (std::uint32_t index : indices) {
        storeLittle32(index, out);
        out += 4;
    }
    return patch;
}

std::vector<std::array<float, 3>> MeshPatch::positions() const {
    const std::size_t count = vertexCount();
    std::vector<std::array<float, 3>> result(count);
    const std::uint8_t* p = vertices.data();
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 3; ++k, p += 4)
            result[i][k] = std::bit_cast<float>(loadLittle32(p));
    return result;
}

std::vector<std::uint32_t> MeshPatch::indices() const {
    const std::size_t count = triangleCount() * 3;
    std::vector<std::uint32_t> result(count);
    const std::uint8_t* p = triangles.data();
    for (std::size_t i = 0; i < count; ++i, p += 4)
        result[i] = loadLittle32(p);
    return result;
}

bool MeshPatch::valid() const {
    if (!pose.valid())
        return false;
    if (vertices.size() % bytesPerVertex != 0 || triangles.size() % bytesPerTriangle != 0)
        return false;
    // A float is finite exactly when its exponent bits are not all ones;
    // testing the bits keeps this loop cheap on meshes of millions of vertices.
    const std::uint8_t* p = vertices.data();
    const std::size_t floats = vertices.size() / 4;
    bool finite = true;
    for (std::size_t i = 0; i < floats; ++i, p += 4)
        finite &= (loadLittle32(p) & 0x7f800000u) != 0x7f800000u;
    if (!finite)
        return false;
    const std::uint64_t count = vertexCount();
    p = triangles.data();
    const std::size_t indexCount = triangles.size() / 4;
    bool inRange = true;
    for (std::size_t i = 0; i < indexCount; ++i, p += 4)
        inRange &= loadLittle32(p) < count;
    return inRange;
}

} // namespace vantrel
