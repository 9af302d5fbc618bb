#include "SorvaneKit/Replay/CameraOpening.h"

#include "SorvaneKit/Replay/CaptureReplay.h"

namespace sorvane {

std::unique_ptr<platform::depth::DepthSession>
openCamera(const platform::depth::CameraChoice& choice, std::string_view builtInScene,
           bool steppedTime, std::uint64_t seed) {
    return platform::depth::openDepthSession(
        choice, builtInScene, steppedTime,
        [](const std::filesystem::path& capture) { return CaptureReplay::open(capture); }, seed);
}

std::string cameraDescription(const platform::depth::CameraChoice& choice,
                              std::string_view builtInScene) {
    if (choice.isReplay()) {
        const std::filesystem::path& capture = choice.capture;
        const std::filesystem::path name =
            capture.has_filename() ? capture.filename() : capture.parent_path().filename();
        return "Replayed capture · " + name.string();
    }
    if (choice.scene)
        return "Simulated camera · " + choice.scene->filename().string();
    return "Simulated camera · " + std::string(builtInScene) + " scene";
}

} // namespace sorvane
