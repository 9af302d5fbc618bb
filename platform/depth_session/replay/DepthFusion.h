#pragma once

#include "platform/depth_session/DepthFrame.h"

#include <memory>
#include <vector>

namespace platform::depth {

// Builds the surface seen by a moving depth camera: each depth map is fused
// into a truncated signed distance volume (Open3D's scalable TSDF volume),
// and the zero crossing is cut out as triangles. The surface is handed out
// in mesh anchors, one per cube of `pieceSize` metres of the world, whose
// ids stay the same while the session runs, as a device's mesh pieces do.
class DepthFusion {
public:
    struct Settings {
        float voxelSize = 0.02f;   // metres
        float truncation = 0.08f;  // metres either side of the surface
        float maximumDepth = 5.0f; // farther measurements are left out
        int minimumConfidence = 1; // of 0…2; maps without confidence count as all high
        float pieceSize = 1.0f;    // metres, the anchors' cubes
    };

    explicit DepthFusion(Settings settings);
    DepthFusion();
    ~DepthFusion();
    DepthFusion(const DepthFusion&) = delete;
    DepthFusion& operator=(const DepthFusion&) = delete;

    // Fuses one depth map. `intrinsics` are in pixels of the depth map;
    // `pose` is camera-to-world (y up, the camera looking along −z). A
    // pixel of 0, NaN or beyond the maximum depth is no measurement.
    void integrate(const DepthMap& depth, const ConfidenceMap* confidence,
                   const Intrinsics& intrinsics, const Mat4& pose);
    // Depth maps fused since the last reset.
    std::size_t integratedFrames() const;

    // The fused surface in pieces; none before any surface was seen. A
    // piece keeps its id from one call to the next, except after forget().
    std::vector<std::shared_ptr<const MeshAnchor>> anchors();
    // Gives the piece with this id a new id from now on (the device's
    // anchor removal: what is seen again comes back as a new anchor).
    void forget(const Uuid& id);
    // Empties the volume; every piece gets a new id.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::depth
