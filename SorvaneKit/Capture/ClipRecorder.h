#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace sorvane {

// Free bytes of the volume holding `folder`; none when the file system does
// not say. Throws platform::PlatformError when the question fails.
using FreeSpaceProvider =
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)>;

// The volume's own answer (statvfs).
FreeSpaceProvider systemFreeSpace();

struct RecorderSettings {
    std::string device;          // the manifest's device model name
    FreeSpaceProvider freeSpace; // empty: systemFreeSpace()
};

// Writes one recording folder while the camera runs: the video, the depth of
// every accepted frame through the depth codec into "depth.bin", and the
// manifest with one FrameRecord per accepted frame. The folder is
// "ID.partial" inside the storage's recordings folder until finish() renames
// it to the id. Used from one thread at a time (the capture queue).
class ClipRecorder {
public:
    // The result of finishing: the saved recording or the failure's message.
    using Outcome = std::variant<Clip, std::string>;

    // Prepares the folder and the writers for a recording whose first frame
    // is `first` (its image gives the video's size). Throws SorvaneError with
    // the user-facing message ("Cannot configure the video encoder.",
    // "Cannot start the video encoder.", "Cannot create the depth file.") or
    // platform::PlatformError.
    ClipRecorder(const platform::depth::DepthFrame& first, int fps, const ClipStorage& storage,
                 RecorderSettings settings);
    ~ClipRecorder(); // abandons an unfinished recording's writers (its folder stays, unlisted)
    ClipRecorder(const ClipRecorder&) = delete;
    ClipRecorder& operator=(const ClipRecorder&) = delete;

    // Records `frame`, or skips it (video input busy: counted as dropped; a
    // time not after the previous frame's: not counted). Throws SorvaneError
    // or platform::PlatformError on a failure; the frames so far stay
    // recorded and finish() saves them.
    void append(const platform::depth::DepthFrame& frame);

    // Finalises on a worker thread of the recorder and hands the outcome to
    // `completion` there. Call once; the recorder must outlive the
    // completion.
    void finish(std::function<void(Outcome)> completion);

    // True when append() would hand the frame to the video encoder rather
    // than count it as dropped; also true once the writer has stopped, so
    // that the next append() reports why. For drivers that step time and
    // must not drop frames by chance.
    bool isReadyForMoreData() const;

    const ClipManifest& manifest() const;
    const std::filesystem::path& folder() const; // "ID.partial"

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sorvane
