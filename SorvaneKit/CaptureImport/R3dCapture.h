#pragma once

#include "platform/base/Bytes.h"
#include "platform/zip/ZipReader.h"
#include "SorvaneKit/CaptureImport/CaptureSource.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

// A ".r3d" capture: a ZIP archive with a "metadata" JSON and, per frame i,
// "rgbd/i.jpg" (colour), "rgbd/i.depth" (LZFSE stream of 32-bit float metres)
// and optionally "rgbd/i.conf" (LZFSE stream of confidence bytes 0…2).
//
// How it maps onto a recording:
// - frames are the consecutive "rgbd/i.jpg" entries from 0; their times are
//   "frameTimestamps" when present, else i / fps;
// - the colour image (w × h) and the depth (dw × dh) are each turned to
//   landscape when stored upright (see CaptureOrientation.h), which handles
//   portrait colour with landscape depth and the reverse alike;
// - intrinsics are "perFrameIntrinsicCoeffs" when present, else "K" (the
//   first frame's), in colour pixels, turned with the colour image;
// - depth keeps every float exactly, NaN (no depth) included; frames without
//   a ".conf" entry get confidence 255 (not available);
// - "poses" are already in our axes and are passed on as they are; a
//   recording stores no poses.
// Old files with only w, h, fps, K and poses are read too: their depth is
// taken as landscape with the colour's aspect ratio, its size following from
// the amount of depth data.
//
// Works on the archive's bytes, so a fuzzer can feed it directly.
class R3dCapture : public CaptureSource {
public:
    struct Metadata {
        std::int64_t width = 0; // colour image
        std::int64_t height = 0;
        std::optional<std::int64_t> depthWidth;
        std::optional<std::int64_t> depthHeight;
        double fps = 0;
        std::array<double, 9> K{};                             // column-major
        std::vector<std::array<double, 4>> perFrameIntrinsics; // fx, fy, cx, cy
        std::vector<std::array<double, 7>> poses;              // qx, qy, qz, qw, tx, ty, tz
        std::vector<double> frameTimestamps;
        std::optional<std::int64_t> cameraType;
    };

    // `label` names the capture in messages (usually its path).
    R3dCapture(platform::Bytes archive, std::string label);
    static std::unique_ptr<R3dCapture> open(const std::filesystem::path& file);

    const Metadata& metadata() const { return metadata_; }

    std::size_t frameCount() const override { return frameCount_; }
    std::int64_t nominalFPS() const override;
    std::string device() const override;
    CaptureFrame nextFrame() override;

    // The largest colour, depth or metadata entry read.
    static constexpr std::uint64_t maximumEntrySize = 256'000'000;

private:
    platform::Bytes entry(const std::string& name, bool required, bool* present = nullptr) const;
    [[noreturn]] void fail(const std::string& entryName, const std::string& fault) const;
    void readMetadata();
    DepthPlane depth(std::size_t index) const;

    platform::Bytes archive_;
    std::string label_;
    std::unique_ptr<platform::ZipReader> zip_;
    Metadata metadata_;
    std::size_t frameCount_ = 0;
    std::size_t next_ = 0;
};

} // namespace sorvane
