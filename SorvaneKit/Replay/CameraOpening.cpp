/*
 * Opens the chosen camera, handing over a way to open captures for replay, and words the line that
 * describes it.
 */
#include "SorvaneKit/Replay/CameraOpening.h"

#include "platform/depth_session/replay/ReplayDepthSession.h"
#include "SorvaneKit/Replay/CaptureReplay.h"

namespace sorvane {

namespace {

std::string replayed(const std::string& capture) {
    return "Replayed capture · " + capture;
}

} // namespace

std::unique_ptr<platform::depth::DepthSession>
openCamera(const platform::depth::CameraChoice& choice, std::string_view builtInScene,
           bool steppedTime, std::uint64_t seed) {
    return platform::depth::openDepthSession(
        choice, builtInScene, steppedTime,
        [](const std::filesystem::path& capture) { return CaptureReplay::open(capture); }, seed);
}

std::string cameraDescription(const platform::depth::CameraChoice& choice,
                              std::string_view builtInScene) {
    // Tested first, so a replay choice is described by its capture even if a scene is set.
    if (choice.isReplay()) {
        const std::filesystem::path& capture = choice.capture;
        // A path ending in a slash has no filename: "clips/a/" takes "a" from its parent path.
        const std::filesystem::path name =
            capture.has_filename() ? capture.filename() : capture.parent_path().filename();
        return replayed(name.string());
    }
    if (choice.scene)
        return "Simulated camera · " + choice.scene->filename().string();
    return "Simulated camera · " + std::string(builtInScene) + " scene";
}

std::string cameraDescription(const platform::depth::DepthSession& camera, std::string chosen) {
    // The pointer form of the cast gives null for any other camera, which then keeps the
    // description passed in.
    if (const auto* replay = dynamic_cast<const platform::depth::ReplayDepthSession*>(&camera))
        return replayed(replay->captureName());
    return chosen;
}

} // namespace sorvane
