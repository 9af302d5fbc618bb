#pragma once

#include "SorvaneKit/CaptureImport/CaptureSource.h"
#include "SorvaneKit/Models/ClipManifest.h"

#include <filesystem>
#include <memory>

namespace platform::video {
class FrameReader;
}

namespace sorvane {

class DepthReader;

// One of our own recording folders read frame by frame like a capture made
// elsewhere: the movie's picture at each frame's ticks, the frame's
// calibration and its depth ("missing" depth gives an empty plane). A
// recording keeps no poses.
class RecordingCapture : public CaptureSource {
public:
    // Reads the manifest; SorvaneError when it is not a usable recording.
    explicit RecordingCapture(const std::filesystem::path& folder);
    ~RecordingCapture() override;

    const ClipManifest& manifest() const { return manifest_; }

    std::size_t frameCount() const override { return manifest_.frames.size(); }
    std::int64_t nominalFPS() const override { return manifest_.nominalFPS; }
    std::string device() const override { return manifest_.device; }
    CaptureFrame nextFrame() override;

private:
    std::filesystem::path folder_;
    ClipManifest manifest_;
    std::unique_ptr<platform::video::FrameReader> movie_;
    std::unique_ptr<DepthReader> depth_;
    std::size_t next_ = 0;
};

} // namespace sorvane
