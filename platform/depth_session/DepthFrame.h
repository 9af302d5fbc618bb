#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/depth_session/Math3.h"
#include "platform/image/Image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::depth {

// How well the session knows where the camera is.
struct TrackingState {
    enum class Kind { normal, limited, notAvailable };
    Kind kind = Kind::notAvailable;
    // With `limited`: "initializing", "excessiveMotion", "insufficientFeatures"
    // or "relocalizing".
    std::string reason;

    static TrackingState normal() { return {Kind::normal, {}}; }
    static TrackingState limited(std::string reason) { return {Kind::limited, std::move(reason)}; }
    static TrackingState notAvailable() { return {Kind::notAvailable, {}}; }
    friend bool operator==(const TrackingState&, const TrackingState&) = default;
};

// Depth along the camera axis in metres, 32-bit floats, `bytesPerRow` bytes
// from one row to the next (at least width × 4). A pixel without a
// measurement holds 0.
struct DepthMap {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes; // height × bytesPerRow

    const float* row(int y) const {
        return reinterpret_cast<const float*>(bytes.data() +
                                              static_cast<std::size_t>(y) * bytesPerRow);
    }
    float* row(int y) {
        return reinterpret_cast<float*>(bytes.data() + static_cast<std::size_t>(y) * bytesPerRow);
    }
};

// One byte per depth pixel: 0 low, 1 medium, 2 high confidence.
struct ConfidenceMap {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes; // height × bytesPerRow

    const std::uint8_t* row(int y) const {
        return bytes.data() + static_cast<std::size_t>(y) * bytesPerRow;
    }
    std::uint8_t* row(int y) { return bytes.data() + static_cast<std::size_t>(y) * bytesPerRow; }
};

struct SceneDepth {
    DepthMap depth;
    std::optional<ConfidenceMap> confidence;
};

// A piece of the reconstructed surface in its own coordinates: vertices are
// three 32-bit floats each, `vertexStride` bytes apart; faces are three
// indices of `bytesPerIndex` (2 or 4) bytes each, little-endian.
struct MeshAnchor {
    Uuid id;
    Mat4 transform; // anchor-to-world
    std::size_t vertexCount = 0;
    std::size_t vertexStride = 12;
    std::vector<std::uint8_t> vertices; // vertexCount × vertexStride bytes
    std::size_t faceCount = 0;
    int bytesPerIndex = 4;
    std::vector<std::uint8_t> faces; // faceCount × 3 × bytesPerIndex bytes

    Vec3 vertex(std::size_t index) const;
    std::uint32_t faceIndex(std::size_t face, int corner) const;

    // An anchor of `positions` (in the anchor's coordinates) and `faces`:
    // vertices `vertexStride` bytes apart (at least 12; the rest zero),
    // 2-byte indices while they fit, else 4-byte.
    static std::shared_ptr<const MeshAnchor>
    make(const Uuid& id, const Mat4& transform, std::span<const Vec3> positions,
         std::span<const std::array<std::uint32_t, 3>> faces, std::size_t vertexStride = 12);
};

// What one camera frame carries. Frames are shared read-only between the
// session and its callers.
struct DepthFrame {
    double timestamp = 0; // seconds on the session's monotonic clock
    // The camera image in the sensor's landscape orientation.
    std::shared_ptr<const Image> capturedImage;
    Mat4 cameraTransform;  // camera-to-world; metres, y up, camera looks along −z
    Intrinsics intrinsics; // pixels of capturedImage
    int imageWidth = 0;
    int imageHeight = 0;
    TrackingState tracking;
    // World-to-camera matrix of the landscape-right image; its inverse is the
    // pose of the frame.
    Mat4 viewMatrix;
    std::optional<SceneDepth> sceneDepth;
    std::vector<std::shared_ptr<const MeshAnchor>> anchors;
};

using FramePointer = std::shared_ptr<const DepthFrame>;

} // namespace platform::depth
