#pragma once

#include "SorvaneKit/CaptureImport/CaptureSource.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane {

// The one way into the library from outside: a recording folder of ours, a
// ".r3d" capture file or a capture folder with "rgb.mp4" and "odometry.csv",
// told apart by their content rather than their names.
class CaptureImport {
public:
    enum class Kind { recordingFolder, r3dFile, captureFolder };

    // What `path` holds. A folder that is neither kind of capture, and a
    // path that does not exist, count as a recording folder, whose import
    // then says what such a folder needs. SorvaneError for a file that is no
    // ".r3d" capture.
    static Kind kindOf(const std::filesystem::path& path);

    // Imports `path` as a new recording into `destination` ("Recordings"
    // when none is given) and returns it. A recording folder goes through
    // ClipStorage::importRecording; a capture is converted: its pictures
    // become "video.mov" at ticks taken from its own frame times, its depth
    // "depth.bin", its intrinsics the frames' calibration. Like the
    // recording import, the new recording is built in a working folder that
    // is renamed into place only when complete, so a failure at any frame
    // leaves nothing in the destination.
    static Clip importPath(const std::filesystem::path& path, const ClipStorage& storage,
                           const std::optional<std::filesystem::path>& destination = {});

    // Writes the frames of `source` as a new recording named `name`.
    static Clip importCapture(CaptureSource& source, const std::string& name,
                              const ClipStorage& storage,
                              const std::optional<std::filesystem::path>& destination = {});
};

} // namespace sorvane
