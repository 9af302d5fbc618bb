#pragma once

#include "platform/base/Bytes.h"
#include "platform/image/Image.h"
#include "VantrelKit/Models/MeshPatch.h"
#include "VantrelKit/Models/Pose.h"
#include "VantrelKit/ObjectColors/ObjectPhoto.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// One usable photo, prepared for projecting region points into it. The
// intrinsics are divided by the full camera image size, so projections give
// image coordinates u, v in 0…1 whatever the size of the small copy.
struct Sample {
    Matrix4 projection{};          // region → camera coordinates
    std::array<float, 3> camera{}; // camera position in region coordinates
    int width = 0;                 // of `bytes`, pixels
    int height = 0;
    float fx = 0;                    // fx ÷ photo width
    float fy = 0;                    // fy ÷ photo height
    float cx = 0;                    // (cx + 0.5) ÷ photo width
    float cy = 0;                    // (cy + 0.5) ÷ photo height
    std::vector<std::uint8_t> bytes; // RGBA, premultiplied, rows top to bottom, width × 4 per row
};

// Colours every vertex of a finished object surface from the still photos of
// a colored scan: each vertex takes the colour of the one photo that sees it
// most squarely, from nearest and nearest the picture's centre. There is no
// blending between photos and no occlusion test, so the work is a fixed
// amount of single-precision arithmetic per vertex and photo. Pure functions
// apart from reading the photo files; safe on any thread.
class ObjectColors {
public:
    ObjectColors() = delete;

    // At most this many photos are used, spread evenly over the scan.
    static constexpr std::size_t maximumPhotos = 24;
    // The longer side of a photo's small copy is at most this, pixels.
    static constexpr int thumbnailSide = 512;
    // The colour of a vertex that no photo sees.
    static constexpr float defaultGrey = 0.55f;
    // Bytes of one vertex in a colour blob: red, green, blue as float32.
    static constexpr std::size_t bytesPerVertex = 12;

    // One colour blob per patch of `mesh`, in its order: per vertex, three
    // little-endian float32 (red, green, blue in 0…1). The vertex positions
    // are taken as stored in region coordinates (the patches' own poses are
    // not applied); `objectPose` maps region to world coordinates. Photos
    // that cannot be read are skipped; throws HouseError with
    // `noPhotosMessage` when none can be.
    static std::vector<platform::Bytes> colorize(const std::vector<MeshPatch>& mesh,
                                                 const Pose& objectPose,
                                                 const std::vector<ObjectPhoto>& photos);

    // The indices of the photos used out of `count`: every stride-th from the
    // first, stride = ⌈count ÷ 24⌉ (at least 1).
    static std::vector<std::size_t> chosenPhotos(std::size_t count);

    // The sample of a photo whose small copy is `picture` (any size; the
    // photo's frame gives the full image size of the intrinsics).
    static Sample makeSample(const VideoFrame& frame, const Pose& objectPose,
                             const platform::Image& picture);

    // The sample of a photo file, or nothing when the file cannot be read as
    // a picture.
    static std::optional<Sample> readSample(const ObjectPhoto& photo, const Pose& objectPose);

    // The colour blob of one patch, scored against `samples` in their order.
    static platform::Bytes colorizePatch(const MeshPatch& patch, std::span<const Sample> samples);
};

// Thrown by `colorize` when no photo gave a sample.
inline constexpr const char* noPhotosMessage =
    "No usable photos were captured for coloring. Your LiDAR surface can still be saved.";

} // namespace vantrel
