/*
 * Packs mesh positions and triangle indices into byte buffers and reads them back. Building fixes
 * the stride and index width that both readers use to compute their offsets. The readers check no
 * bounds, so callers must stay below the stored counts.
 */
#include "platform/base/LittleEndian.h"
#include "platform/depth_session/DepthFrame.h"

#include <algorithm>
#include <cstring>

namespace platform::depth {

Vec3 MeshAnchor::vertex(std::size_t index) const {
    float xyz[3];
    // Copying avoids an unaligned float read when the stride is not a multiple of 4.
    std::memcpy(xyz, vertices.data() + index * vertexStride, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

std::uint32_t MeshAnchor::faceIndex(std::size_t face, int corner) const {
    // With 2-byte indices, corner 1 of face 2 starts at (2 × 3 + 1) × 2 = 14.
    const std::uint8_t* p = faces.data() + (face * 3 + static_cast<std::size_t>(corner)) *
                                               static_cast<std::size_t>(bytesPerIndex);
    return bytesPerIndex == 2 ? loadLittle16(p) : loadLittle32(p);
}

std::shared_ptr<const MeshAnchor>
MeshAnchor::make(const Uuid& id, const Mat4& transform, std::span<const Vec3> positions,
                 std::span<const std::array<std::uint32_t, 3>> faces, std::size_t vertexStride) {
    auto anchor = std::make_shared<MeshAnchor>();
    anchor->id = id;
    anchor->transform = transform;
    // A smaller stride would make the 12-byte positions overlap.
    anchor->vertexStride = std::max<std::size_t>(vertexStride, 12);
    anchor->vertexCount = positions.size();
    anchor->vertices.assign(anchor->vertexCount * anchor->vertexStride, 0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const float xyz[3] = {positions[i].x, positions[i].y, positions[i].z};
        std::memcpy(anchor->vertices.data() + i * anchor->vertexStride, xyz, sizeof xyz);
    }
    // With 65535 vertices the highest index is 65534, which fits 16 bits.
    anchor->bytesPerIndex = anchor->vertexCount <= 65535 ? 2 : 4;
    anchor->faceCount = faces.size();
    anchor->faces.resize(anchor->faceCount * 3 * static_cast<std::size_t>(anchor->bytesPerIndex));
    std::uint8_t* out = anchor->faces.data();
    for (const auto& face : faces)
        for (std::uint32_t index : face) {
            if (anchor->bytesPerIndex == 2)
                storeLittle16(static_cast<std::uint16_t>(index), out);
            else
                storeLittle32(index, out);
            out += anchor->bytesPerIndex;
        }
    return anchor;
}

} // namespace platform::depth
