/*
 * Keeps the stored mesh patches in step with the anchors of the latest frame while holding the
 * total within MeshBudget. Planning looks only at ids and counts; the second step then converts
 * the chosen anchors and changes the map. The caller owns the map and the limit flag and passes
 * both in on each call, so a limit reached once carries over to later snapshots.
 */
#include "VantrelKit/Capture/MeshSnapshot.h"

#include "VantrelKit/Capture/RoomConversion.h"

#include <algorithm>

namespace vantrel {

MeshSnapshotPlan planMeshSnapshot(std::span<const MeshSize> anchors,
                                  std::span<const MeshSize> stored) {
    MeshSnapshotPlan plan;
    const auto inFrame = [&anchors](const platform::Uuid& id) {
        return std::any_of(anchors.begin(), anchors.end(),
                           [&id](const MeshSize& a) { return a.id == id; });
    };
    std::map<platform::Uuid, MeshSize> kept;
    std::size_t vertices = 0, triangles = 0;
    for (const MeshSize& s : stored) {
        if (!inFrame(s.id)) {
            plan.dropped.push_back(s.id);
            continue;
        }
        // Only patches that stay count towards the starting totals, so dropped ones free their
        // share before the first anchor is weighed.
        kept[s.id] = s;
        vertices += s.vertices;
        triangles += s.triangles;
    }
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const MeshSize& a = anchors[i];
        std::size_t newVertices = vertices, newTriangles = triangles;
        if (const auto old = kept.find(a.id); old != kept.end()) {
            // These subtractions cannot wrap below zero, because an entry in `kept` is already
            // part of the running totals.
            newVertices -= old->second.vertices;
            newTriangles -= old->second.triangles;
        }
        newVertices += a.vertices;
        newTriangles += a.triangles;
        if (!MeshBudget::fits(newVertices, newTriangles)) {
            plan.limitReached = true;
            // A stored patch whose anchor is in the frame but not reached ends up in neither list,
            // so it stays stored in its earlier form.
            break;
        }
        plan.taken.push_back(i);
        kept[a.id] = a;
        vertices = newVertices;
        triangles = newTriangles;
    }
    return plan;
}

std::optional<std::size_t> takeMeshSnapshot(const platform::depth::DepthFrame* frame,
                                            StoredPatches& patches, bool& limitReached) {
    if (limitReached || !frame || frame->anchors.empty())
        return std::nullopt;
    std::vector<MeshSize> anchors, stored;
    for (const auto& a : frame->anchors)
        anchors.push_back({a->id, a->vertexCount, a->faceCount});
    for (const auto& [id, patch] : patches)
        stored.push_back({id, patch.vertexCount(), patch.triangleCount()});
    const MeshSnapshotPlan plan = planMeshSnapshot(anchors, stored);

    // Convert first, so that a damaged anchor changes nothing.
    std::vector<MeshPatch> converted;
    converted.reserve(plan.taken.size());
    for (const std::size_t i : plan.taken)
        converted.push_back(RoomConversion::mesh(*frame->anchors[i]));
    for (const platform::Uuid& id : plan.dropped)
        patches.erase(id);
    for (MeshPatch& patch : converted) {
        const platform::Uuid id = patch.id;
        patches.insert_or_assign(id, std::move(patch));
    }
    limitReached = plan.limitReached;
    return patches.size();
}

} // namespace vantrel
