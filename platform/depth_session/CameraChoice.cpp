#include "platform/depth_session/CameraChoice.h"

#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"

#include <stdexcept>

namespace platform::depth {

namespace {
constexpr std::string_view simulatedName = "simulated";
}

CameraChoice CameraChoice::parse(std::string_view text) {
    CameraChoice choice;
    if (text == simulatedName)
        return choice;
    if (text.starts_with(simulatedName) && text.size() > simulatedName.size() + 1 &&
        text[simulatedName.size()] == ':') {
        choice.scene = std::filesystem::path(std::string(text.substr(simulatedName.size() + 1)));
        return choice;
    }
    throw std::invalid_argument("Unknown camera “" + std::string(text) +
                                "”. Use simulated or simulated:SCENE.json.");
}

std::string CameraChoice::text() const {
    std::string result(simulatedName);
    if (scene)
        result += ":" + scene->string();
    return result;
}

std::unique_ptr<DepthSession> openDepthSession(const CameraChoice& choice,
                                               std::string_view builtInScene, bool steppedTime,
                                               std::uint64_t seed) {
    sim::Scene scene =
        choice.scene ? sim::Scene::read(*choice.scene) : sim::Scene::builtIn(builtInScene);
    sim::SimulationOptions options;
    options.steppedTime = steppedTime;
    options.seed = seed;
    return std::make_unique<sim::SimulatedDepthSession>(std::move(scene), options);
}

} // namespace platform::depth
