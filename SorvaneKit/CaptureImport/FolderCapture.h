#pragma once

#include "platform/base/Bytes.h"
#include "SorvaneKit/CaptureImport/CaptureSource.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::video {
class FrameReader;
}

namespace sorvane {

// A capture folder of the Stray Scanner kind: "rgb.mp4", "depth/NNNNNN.png"
// (16-bit millimetres), optionally "confidence/NNNNNN.png" (0…2),
// "camera_matrix.csv" (intrinsics in video pixels) and "odometry.csv" (one
// row per frame: timestamp, frame number, position and quaternion, newer
// exports also per-frame fx, fy, cx, cy).
//
// How it maps onto a recording:
// - one recording frame per row of "odometry.csv", in its order; the
//   picture is the video frame of the row's number (the movie's own times
//   are ignored: they are a fixed 60 per second), the time the row's
//   timestamp;
// - depth is the millimetres / 1000 as 32-bit floats; 0 stays 0, which the
//   review reads as no depth, like NaN; without a "confidence" folder every
//   confidence is 255 (not available);
// - a video or depth map stored upright is turned to landscape as described
//   in CaptureOrientation.h, intrinsics with the video;
// - poses are OpenCV-style (y down, looking along +z) and are turned into
//   our axes by multiplying the rotation on the right by diag(1, −1, −1); a
//   recording stores no poses. "imu.csv" and "distortion/" are not used.
class FolderCapture : public CaptureSource {
public:
    struct Row {
        double timestamp = 0;
        std::int64_t frame = 0;
        std::array<double, 3> position{};
        std::array<double, 4> rotation{};                // x, y, z, w
        std::optional<std::array<double, 4>> intrinsics; // fx, fy, cx, cy
    };

    explicit FolderCapture(const std::filesystem::path& folder);
    ~FolderCapture() override;

    const std::vector<Row>& rows() const { return rows_; }

    std::size_t frameCount() const override { return rows_.size(); }
    std::int64_t nominalFPS() const override;
    std::string device() const override;
    CaptureFrame nextFrame() override;

    // A pose of the capture's axes in ours.
    static CapturePose ourAxes(const Row& row);

    // The parsers of the folder's small files, on their content, so that
    // they can be checked without a folder or a movie. `file` names the
    // file in messages; each throws SorvaneError naming it and the fault.
    // "camera_matrix.csv" as fx, fy, cx, cy:
    static std::array<double, 4> parseCameraMatrix(std::string_view content,
                                                   const std::string& file);
    static std::vector<Row> parseOdometry(std::string_view content, const std::string& file);
    // A frame's depth from its 16-bit PNG and, when the capture has them, its
    // confidence PNG, turned to landscape.
    static DepthPlane parseDepth(platform::ByteView depthPng, const std::string& depthFile,
                                 std::optional<platform::ByteView> confidencePng,
                                 const std::string& confidenceFile);

private:
    DepthPlane depth(std::int64_t frame) const;

    std::filesystem::path folder_;
    std::array<double, 4> matrix_{}; // fx, fy, cx, cy
    std::vector<Row> rows_;
    std::unique_ptr<platform::video::FrameReader> video_;
    std::int64_t videoFrame_ = -1; // number of the last video frame read
    std::size_t next_ = 0;
};

} // namespace sorvane
