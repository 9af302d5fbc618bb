#include "platform/base/LittleEndian.h"
#include "platform/depth_session/DepthFrame.h"

#include <cstring>

namespace platform::depth {

Vec3 MeshAnchor::vertex(std::size_t index) const {
    float xyz[3];
    std::memcpy(xyz, vertices.data() + index * vertexStride, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

std::uint32_t MeshAnchor::faceIndex(std::size_t face, int corner) const {
    const std::uint8_t* p = faces.data() + (face * 3 + static_cast<std::size_t>(corner)) *
                                               static_cast<std::size_t>(bytesPerIndex);
    return bytesPerIndex == 2 ? loadLittle16(p) : loadLittle32(p);
}

} // namespace platform::depth
