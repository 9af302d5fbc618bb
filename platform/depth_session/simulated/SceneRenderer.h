#pragma once

#include "platform/depth_session/Math3.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/image/Image.h"

#include <cstdint>
#include <vector>

namespace platform::depth::sim {

// Depth as the device's sensor would measure it: metres along the camera
// axis (0 where nothing lies within range), confidence 0/1/2, and which
// shape each pixel sees (−1: none, or nothing within range).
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
//
// Camera: the pose's local axes are x right, y up, and the camera looks
// along −z (as Mat4::lookAt builds it). A camera-space point p lands on
// pixel u = fx·p.x / (−p.z) + cx, v = cy − fy·p.y / (−p.z): image x grows
// to the right, image y downward, pixel centres at half-integers. Nothing
// nearer than 5 cm (z > −0.05) is drawn; triangles crossing that plane are
// cut at it.
//
// Colour: flat Lambert shading, ambient + intensity · max(0, n·−direction)
// with the face normal turned toward the camera (planes show both sides);
// texture colours are sRGB, mixed and lit in linear light. A pattern is
// averaged over each pixel's footprint and fades to its mean colour where
// one period covers fewer than about two pixels. Nothing drawn: dark grey.
// The patterns' shapes are described in README.md ("Simulated camera
// scenes").
//
// Depth, the sensor model:
// - metres: the distance along the camera axis (−z) plus Gaussian noise of
//   σ = depthNoiseSigma(d) = 1 mm + 0.0015 · d², drawn from a hash of
//   (noiseSeed, pixel index), so frames repeat exactly;
// - beyond maximumRange, or where no surface is seen: metres 0, confidence
//   0, shape −1, no noise;
// - confidence 0 on grazing surfaces (|cos| between the viewing ray and the
//   normal below 0.25) and on depth edges (a 4-neighbour lies on another
//   shape, on nothing, or differs by more than 5 % of the depth); 1 where
//   |cos| < 0.5 or d > 3.5 m; 2 elsewhere.
class SceneRenderer {
public:
    static constexpr float maximumRange = 5.0f; // metres; no depth beyond

    // Standard deviation of the depth noise at `metres`.
    static float depthNoiseSigma(float metres);

    // `threads` > 1 splits the colour image into bands drawn in parallel.
    explicit SceneRenderer(int threads = 1);

    // Fills `target` (already sized to the image) with the scene seen from
    // `cameraToWorld` through `intrinsics` (pixels of `target`). Throws
    // std::invalid_argument, before drawing anything, when the snapshot does
    // not fit the scene (shape or vertex indices out of range, positions that
    // are not numbers) or the pose or intrinsics are unusable.
    void renderColor(const Scene& scene, const SceneSnapshot& snapshot, const Mat4& cameraToWorld,
                     const Intrinsics& intrinsics, Image& target) const;

    // Depth at `width` × `height` through `intrinsics` (pixels of the depth
    // image). Noise grows with distance; grazing surfaces and depth edges get
    // low confidence. Throws std::invalid_argument as renderColor does, and
    // for a size that is not positive.
    DepthImage renderDepth(const Scene& scene, const SceneSnapshot& snapshot,
                           const Mat4& cameraToWorld, const Intrinsics& intrinsics, int width,
                           int height, std::uint64_t noiseSeed) const;

private:
    int threads_;
};

} // namespace platform::depth::sim
