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

namespace {

// Four 32-bit lanes (GCC and Clang vector extensions: SSE2 on x86-64, NEON
// on ARM), so that the checks below run over meshes of millions of vertices
// at memory speed without per-CPU code.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t laneBytes = sizeof(Lanes);
constexpr bool nativeLittle = std::endian::native == std::endian::little;

Lanes loadLanes(const std::uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool anyLane(Lanes v) {
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < laneBytes / 4; ++i)
        any |= v[i];
    return any != 0;
}

// A float is finite exactly when its exponent bits are not all ones.
bool allFinite(const std::uint8_t* p, std::size_t bytes) {
    constexpr std::uint32_t exponent = 0x7f800000u;
    std::size_t i = 0;
    if constexpr (nativeLittle) {
        Lanes bad{};
        for (; i + laneBytes <= bytes; i += laneBytes)
            bad |= (loadLanes(p + i) & exponent) == exponent;
        if (anyLane(bad))
            return false;
    }
    bool finite = true;
    for (; i + 4 <= bytes; i += 4)
        finite &= (loadLittle32(p + i) & exponent) != exponent;
    return finite;
}

bool allBelow(const std::uint8_t* p, std::size_t bytes, std::uint64_t limit) {
    if (limit > 0xFFFFFFFFu)
        return true;
    const auto bound = static_cast<std::uint32_t>(limit);
    std::size_t i = 0;
    if constexpr (nativeLittle) {
        Lanes bad{};
        for (; i + laneBytes <= bytes; i += laneBytes)
            bad |= loadLanes(p + i) >= bound;
        if (anyLane(bad))
            return false;
    }
    bool inRange = true;
    for (; i + 4 <= bytes; i += 4)
        inRange &= loadLittle32(p + i) < bound;
    return inRange;
}

} // namespace

bool MeshPatch::valid() const {
    if (!pose.valid())
        return false;
    if (vertices.size() % bytesPerVertex != 0 || triangles.size() % bytesPerTriangle != 0)
        return false;
    return allFinite(vertices.data(), vertices.size()) &&
           allBelow(triangles.data(), triangles.size(), vertexCount());
}

} // namespace vantrel
