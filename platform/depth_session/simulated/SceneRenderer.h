#pragma once

#include "platform/depth_session/Math3.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/image/Image.h"

#include <cstdint>
#include <vector>

namespace platform::depth::sim {

// Depth as the device's sensor would measure it: metres along the camera
// axis (0 where nothing lies within range), confidence 0/1/2, and which
// shape each pixel sees (−1: none).
struct DepthImage {
    int width = 0;
    int height = 0;
    std::vector<float> metres;
    std::vector<std::uint8_t> confidence;
    std::vector<std::int32_t> shapes;
};

// Draws a scene snapshot from a camera: a lit, textured colour image and a
// sensor-like depth image. Deterministic: the same inputs and noise seed
// give the same pixels.
class SceneRenderer {
public:
    static constexpr float maximumRange = 5.0f; // metres; no depth beyond

    // `threads` > 1 splits the colour image into bands drawn in parallel.
    explicit SceneRenderer(int threads = 1);

    // Fills `target` (already sized to the image) with the scene seen from
    // `cameraToWorld` through `intrinsics` (pixels of `target`).
    void renderColor(const Scene& scene, const SceneSnapshot& snapshot, const Mat4& cameraToWorld,
                     const Intrinsics& intrinsics, Image& target) const;

    // Depth at `width` × `height` through `intrinsics` (pixels of the depth
    // image). Noise grows with distance; grazing surfaces and depth edges get
    // low confidence.
    DepthImage renderDepth(const Scene& scene, const SceneSnapshot& snapshot,
                           const Mat4& cameraToWorld, const Intrinsics& intrinsics, int width,
                           int height, std::uint64_t noiseSeed) const;

private:
    int threads_;
};

} // namespace platform::depth::sim
