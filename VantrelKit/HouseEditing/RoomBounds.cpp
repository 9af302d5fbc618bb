/*
 * Computes a box around a room's items and uses it to cut surface meshes. RoomBounds::of gathers
 * the items' world corners, and cropped() assigns whole triangles to the inside or the outside by
 * their centroid. Triangles are never split, so calls with opposite flags divide a patch without
 * overlap.
 */
#include "VantrelKit/HouseEditing/RoomBounds.h"

#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <limits>

namespace vantrel {

std::optional<RoomBounds> RoomBounds::of(std::span<const HouseItem> items) {
    if (items.empty())
        return std::nullopt;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starting from the infinities, the first corner replaces both limits on each axis.
    std::array<float, 3> low{inf, inf, inf};
    std::array<float, 3> high{-inf, -inf, -inf};
    for (const HouseItem& item : items) {
        for (const Point3& c : item.corners()) {
            const std::array<float, 3> p = c.vector();
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
    }
    RoomBounds bounds;
    for (int k = 0; k < 3; ++k) {
        // The margin is added once, after all corners are in; inside the loop it would grow with
        // each one.
        bounds.low[k] = low[k] - margin;
        bounds.high[k] = high[k] + margin;
    }
    return bounds;
}

bool RoomBounds::contains(const std::array<float, 3>& p) const {
    // Written as a negated range check so that a NaN coordinate counts as outside.
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= low[k] && p[k] <= high[k]))
            return false;
    return true;
}

std::optional<MeshPatch> cropped(const MeshPatch& patch, const RoomBounds& bounds,
                                 bool keepInside) {
    const std::vector<std::array<float, 3>> positions = patch.positions();
    const std::vector<std::uint32_t> indices = patch.indices();
    const Matrix4 m = patch.pose.matrix();
    // Applies the column-major pose, with the translation in m[12] to m[14]. The world position
    // only decides what is kept; local positions are stored.
    const auto world = [&m](const std::array<float, 3>& p) {
        return std::array<float, 3>{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                                    m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                    m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    };

    constexpr std::uint32_t unused = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> newIndex(positions.size(), unused);
    std::vector<std::array<float, 3>> keptPositions;
    std::vector<std::uint32_t> keptIndices;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Checked before the positions are read, and also for triangles that would then be
        // dropped.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size())
            throw HouseError("A surface mesh is damaged.");
        const auto wa = world(positions[a]), wb = world(positions[b]), wc = world(positions[c]);
        const std::array<float, 3> centroid{(wa[0] + wb[0] + wc[0]) / 3.0f,
                                            (wa[1] + wb[1] + wc[1]) / 3.0f,
                                            (wa[2] + wb[2] + wc[2]) / 3.0f};
        if (bounds.contains(centroid) != keepInside)
            continue;
        // Numbers vertices as they are first met: triangles (7, 3, 9) and (3, 9, 5) become (0, 1,
        // 2) and (1, 2, 3), and the shared vertices are stored once.
        for (const std::uint32_t v : {a, b, c}) {
            if (newIndex[v] == unused) {
                newIndex[v] = static_cast<std::uint32_t>(keptPositions.size());
                keptPositions.push_back(positions[v]);
            }
            keptIndices.push_back(newIndex[v]);
        }
    }
    if (keptIndices.empty())
        return std::nullopt;
    return MeshPatch::pack(platform::Uuid::random(), keptPositions, keptIndices, patch.pose);
}

} // namespace vantrel
