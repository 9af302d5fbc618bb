/*
 * Builds depth frames in memory whose pixels follow from position and a seed, so a test can work
 * out what any frame must hold. frame() paints the picture itself and copies depth and confidence
 * from plane(); calling plane() with the same seed therefore gives the values to compare a
 * recorded frame with. FrameOptions leaves out maps or changes the picture's size and tracking
 * state.
 */
#pragma once

// Camera frames made by hand for the capture tests: a 64 × 48 image and
// 16 × 12 depth and confidence maps whose rows are padded with bytes that
// must never reach a recording.
#include "platform/depth_session/DepthFrame.h"
#include "SorvaneKit/Models/DepthPlane.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace sorvane::testing {

inline constexpr int imageWidth = 64;
inline constexpr int imageHeight = 48;
inline constexpr int depthWidth = 16;
inline constexpr int depthHeight = 12;
// 76 bytes a row, 64 of them depth. A reader that ignores bytesPerRow goes wrong from the second
// row on.
inline constexpr std::size_t depthStride = depthWidth * 4 + 12;
inline constexpr std::size_t confidenceStride = depthWidth + 5;
inline constexpr std::uint8_t padding = 0xEE;
inline const platform::depth::Intrinsics intrinsics{60.5f, 61.25f, 31.5f, 23.75f};

// The plane a frame made with `seed` carries, as the codec should store it.
inline DepthPlane plane(int seed) {
    DepthPlane p;
    p.width = depthWidth;
    p.height = depthHeight;
    for (int y = 0; y < depthHeight; ++y) {
        for (int x = 0; x < depthWidth; ++x) {
            // With seed 0 this runs from 0.5 at the first pixel to 0.98 at the last (15 + 3 * 11 =
            // 48 steps of 0.01).
            p.metres.push_back(0.5f + 0.01f * static_cast<float>(x + 3 * y + seed));
            // Cycles through 0, 1 and 2. Seeds should not be negative: a remainder of -1 would be
            // stored as 255.
            p.confidence.push_back(static_cast<std::uint8_t>((x + y + seed) % 3));
        }
    }
    return p;
}

struct FrameOptions {
    bool depth = true;
    bool confidence = true;
    platform::depth::TrackingState tracking = platform::depth::TrackingState::normal();
    int width = imageWidth;
    int height = imageHeight;
};

inline platform::depth::FramePointer frame(double timestamp, int seed = 0,
                                           FrameOptions options = {}) {
    auto f = std::make_shared<platform::depth::DepthFrame>();
    f->timestamp = timestamp;
    auto image = std::make_shared<platform::Image>(options.width, options.height);
    for (int y = 0; y < options.height; ++y)
        for (int x = 0; x < options.width; ++x) {
            std::uint8_t* px = image->pixel(x, y);
            // Wraps past 255: with seed 1, x = 63 gives 259, stored as 3.
            px[0] = static_cast<std::uint8_t>(4 * x + seed * 7);
            px[1] = static_cast<std::uint8_t>(5 * y);
            px[2] = static_cast<std::uint8_t>(((x / 8 + y / 8 + seed) % 2) * 200);
        }
    f->capturedImage = image;
    f->intrinsics = intrinsics;
    f->imageWidth = options.width;
    f->imageHeight = options.height;
    f->tracking = options.tracking;
    if (options.depth) {
        const DepthPlane p = plane(seed);
        platform::depth::SceneDepth scene;
        scene.depth.width = depthWidth;
        scene.depth.height = depthHeight;
        scene.depth.bytesPerRow = depthStride;
        // Padding goes everywhere first; the row copies then cover only the leading 64 bytes of
        // each row.
        scene.depth.bytes.assign(depthStride * depthHeight, padding);
        for (int y = 0; y < depthHeight; ++y)
            std::memcpy(scene.depth.row(y), &p.metres[static_cast<std::size_t>(y * depthWidth)],
                        depthWidth * sizeof(float));
        // Confidence travels inside the scene depth, so this option has no effect when depth is
        // off.
        if (options.confidence) {
            platform::depth::ConfidenceMap confidence;
            confidence.width = depthWidth;
            confidence.height = depthHeight;
            confidence.bytesPerRow = confidenceStride;
            confidence.bytes.assign(confidenceStride * depthHeight, padding);
            for (int y = 0; y < depthHeight; ++y)
                std::memcpy(confidence.row(y),
                            &p.confidence[static_cast<std::size_t>(y * depthWidth)], depthWidth);
            scene.confidence = std::move(confidence);
        }
        f->sceneDepth = std::move(scene);
    }
    return f;
}

} // namespace sorvane::testing
