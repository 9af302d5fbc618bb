#pragma once

#include "platform/depth_session/replay/ReplaySource.h"
#include "SorvaneKit/CaptureImport/CaptureSource.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane {

// Any capture the motion tool can import (our recording folder, an ".r3d"
// file, a capture folder) as frames for the replaying camera. Starting over
// opens the capture again, so a long capture is never held in memory.
//
// What the camera gets: the picture with intrinsics scaled to its size,
// depth with 0 for every pixel without a measurement (NaN included), the
// confidence when the capture has one (none when every pixel says "not
// available"), and the pose when the capture has poses.
class CaptureReplay : public platform::depth::ReplaySource {
public:
    using Opener = std::function<std::unique_ptr<CaptureSource>()>;

    // Opens the capture and reads its first frame; throws what the capture's
    // reader throws.
    CaptureReplay(Opener open, std::string name);
    // The capture at `path`, told apart by content as the import does.
    static std::unique_ptr<CaptureReplay> open(const std::filesystem::path& path);

    std::string name() const override { return name_; }
    std::size_t frameCount() const override { return frameCount_; }
    platform::depth::VideoFormat format() const override { return format_; }
    platform::depth::ReplayFrame nextFrame() override;
    void rewind() override;

    // One frame of a capture in the camera's terms.
    static platform::depth::ReplayFrame convert(CaptureFrame frame);

private:
    Opener open_;
    std::string name_;
    std::unique_ptr<CaptureSource> source_;
    std::size_t frameCount_ = 0;
    platform::depth::VideoFormat format_;
    std::optional<CaptureFrame> first_; // read ahead to learn the size
};

} // namespace sorvane
