#pragma once

#include "platform/depth_session/DepthSession.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::depth {

// Which camera a tool captures with, as given on the command line
// (`--camera simulated`, `--camera simulated:SCENE.json`).
struct CameraChoice {
    enum class Kind { simulated };
    Kind kind = Kind::simulated;
    // A scene file; none: the tool's built-in scene.
    std::optional<std::filesystem::path> scene;

    // Throws std::invalid_argument with a message for the person on a text
    // that names no camera.
    static CameraChoice parse(std::string_view text);
    std::string text() const;
    bool isSimulated() const { return kind == Kind::simulated; }
};

// Opens the chosen camera. `builtInScene` names the scene a simulated
// camera films when the choice names no file ("motion", "house", "object").
// Stepped time for the command line and tests, real time in the program.
// Throws what reading the scene file throws.
std::unique_ptr<DepthSession> openDepthSession(const CameraChoice& choice,
                                               std::string_view builtInScene, bool steppedTime,
                                               std::uint64_t seed = 1);

} // namespace platform::depth
