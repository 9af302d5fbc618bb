#pragma once

#include "platform/depth_session/DepthSession.h"
#include "platform/depth_session/replay/ReplaySource.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::depth {

// Which camera a tool captures with, as given on the command line
// (`--camera simulated`, `--camera simulated:SCENE.json`,
// `--camera replay:CAPTURE`).
struct CameraChoice {
    enum class Kind { simulated, replay };
    Kind kind = Kind::simulated;
    // Simulated: a scene file; none: the tool's built-in scene.
    std::optional<std::filesystem::path> scene;
    // Replay: the recorded capture to play.
    std::filesystem::path capture;

    // Throws std::invalid_argument with a message for the person on a text
    // that names no camera.
    static CameraChoice parse(std::string_view text);
    std::string text() const;
    bool isSimulated() const { return kind == Kind::simulated; }
    bool isReplay() const { return kind == Kind::replay; }
};

// Reads a recorded capture for replay; throws with a message for the person
// when it cannot.
using ReplaySourceOpener =
    std::function<std::unique_ptr<ReplaySource>(const std::filesystem::path& capture)>;

// Opens the chosen camera. `builtInScene` names the scene a simulated
// camera films when the choice names no file ("motion", "house", "object");
// `openReplay` reads the capture a replaying camera plays (the tools know
// the capture formats). Stepped time for the command line and tests, real
// time in the program. Throws what reading the scene or capture throws.
std::unique_ptr<DepthSession> openDepthSession(const CameraChoice& choice,
                                               std::string_view builtInScene, bool steppedTime,
                                               const ReplaySourceOpener& openReplay,
                                               std::uint64_t seed = 1);

} // namespace platform::depth
