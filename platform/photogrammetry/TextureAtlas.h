#pragma once

#include "platform/depth_session/Math3.h"
#include "platform/image/Image.h"
#include "platform/photogrammetry/PhotogrammetrySession.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::photogrammetry {

// A mesh with one texture: `st` holds three texture coordinates per
// triangle, corner by corner (USD's "faceVarying"), with (0, 0) at the
// atlas's lower-left corner and (1, 1) at its upper-right.
struct TexturedModel {
    std::vector<depth::Vec3> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<depth::Vec2> st;
    Image atlas;
};

struct AtlasOptions {
    // Atlas texels per photo pixel: 1 keeps the photos' detail.
    float texelScale = 1.0f;
    // The largest atlas side; the charts are shrunk together to fit.
    int maximumSide = 4096;
    // Levels colours across chart borders so that seams between photos that
    // disagree in colour do not show.
    bool levelSeams = true;
};

// Thrown out of buildTexturedModel when its progress callback asks to stop.
class BuildCancelled : public std::runtime_error {
public:
    BuildCancelled() : std::runtime_error("The build was cancelled.") {}
};

// Loads photo `index` (of the camera records) whole, or reduced so that its
// longer side is at most `longestSide` (0: whole).
using PhotoLoader = std::function<Image(std::size_t index, int longestSide)>;

// Reports the share of the work done (0…1); returning false stops the build,
// which then throws BuildCancelled.
using BuildProgress = std::function<bool(double fraction)>;

// Textures `surface` from the photos:
// - every triangle gets the photo that sees it best: all of it in the
//   frame and unoccluded (a depth buffer of the surface per photo at a
//   reduced size), facing the camera, large in the picture (near and
//   head-on), away from the picture's border, and from a sharp photo
//   (sharpness judged on the photo reduced to 512 pixels);
// - the choice is smoothed so that neighbours prefer the same photo, then
//   connected triangles sharing a photo form a chart laid out in that
//   photo's own pixel coordinates (times texelScale);
// - charts are shelf-packed, with a gutter, into an atlas of power-of-two
//   width and a height in whole blocks of 64 texels; their pixels copied with bilinear sampling,
//   seams levelled (seamCorrections in the .cpp) and gutters filled outward so that mipmaps do not
//   bleed; triangles no photo sees get a neutral grey.
TexturedModel buildTexturedModel(const SurfaceMesh& surface,
                                 const std::vector<CameraRecord>& cameras,
                                 const PhotoLoader& loadPhoto, const AtlasOptions& options,
                                 const BuildProgress& progress);

// Where a point of the object frame lands in a camera's picture (pixels,
// centres at half-integers, y downward) and its depth along the view axis;
// nothing when it lies behind or too close to the camera.
struct Projection {
    float x = 0, y = 0, depth = 0;
};
std::optional<Projection> project(const depth::Mat4& objectToCamera, const CameraRecord& camera,
                                  depth::Vec3 point);

} // namespace platform::photogrammetry
