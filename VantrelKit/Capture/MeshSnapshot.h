#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "VantrelKit/Models/MeshPatch.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// How much raw mesh a house keeps: vertices, triangles and the bytes both
// take (12 each).
struct MeshBudget {
    static constexpr std::size_t maximumVertices = 2'000'000;
    static constexpr std::size_t maximumTriangles = 4'000'000;
    static constexpr std::size_t maximumBytes = 60'000'000;

    static bool fits(std::size_t vertices, std::size_t triangles) {
        return vertices <= maximumVertices && triangles <= maximumTriangles &&
               (vertices + triangles) * 12 <= maximumBytes;
    }
};

using StoredPatches = std::map<platform::Uuid, MeshPatch>;

// The size of a mesh piece, for planning without its buffers.
struct MeshSize {
    platform::Uuid id;
    std::size_t vertices = 0;
    std::size_t triangles = 0;
};

// What a snapshot does with the frame's anchors.
struct MeshSnapshotPlan {
    std::vector<platform::Uuid> dropped; // stored patches whose anchor is gone
    std::vector<std::size_t> taken;      // anchors (indices) to store, in frame order
    bool limitReached = false;           // the budget stopped the snapshot
};

// The budget rule: stored patches of anchors no longer in the frame go;
// then, in frame order, each anchor replaces its stored patch (if any) as
// long as the totals stay within MeshBudget. The first anchor that would
// pass it stops the snapshot: it and every later anchor are not taken.
MeshSnapshotPlan planMeshSnapshot(std::span<const MeshSize> anchors,
                                  std::span<const MeshSize> stored);

// Applies the rule to the stored patches with the frame's anchors. Nothing
// happens once `limitReached` is set, without a frame or with no anchors in
// it (returns none); otherwise returns the number of stored patches. Throws
// HouseError for a damaged anchor (RoomConversion::mesh), leaving
// `patches` as it was.
std::optional<std::size_t> takeMeshSnapshot(const platform::depth::DepthFrame* frame,
                                            StoredPatches& patches, bool& limitReached);

} // namespace vantrel
