/*
 * Turns a camera text into a choice, turns a choice back into the same form of text, and opens the
 * session it describes. The simulated camera may carry a scene file after a colon; the replaying
 * one must carry a capture. Opening takes the capture from the caller's reader, or a scene from
 * the file or the built-in set.
 */
#include "platform/depth_session/CameraChoice.h"

#include "platform/depth_session/replay/ReplayDepthSession.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"

#include <stdexcept>

namespace platform::depth {

namespace {

constexpr std::string_view simulatedName = "simulated";
constexpr std::string_view replayName = "replay";

// The text after "NAME:" when `text` has that form with something after it.
std::optional<std::string_view> argumentOf(std::string_view text, std::string_view name) {
    // Requiring more than the name plus one character refuses an empty argument and keeps the
    // index of the colon in range. "simulated:" has 10 characters, not more than 9 + 1, so it
    // gives none. Later colons stay in the argument.
    if (text.size() > name.size() + 1 && text.starts_with(name) && text[name.size()] == ':')
        return text.substr(name.size() + 1);
    return std::nullopt;
}

} // namespace

CameraChoice CameraChoice::parse(std::string_view text) {
    CameraChoice choice;
    if (text == simulatedName)
        return choice;
    if (const auto scene = argumentOf(text, simulatedName)) {
        choice.scene = std::filesystem::path(std::string(*scene));
        return choice;
    }
    if (const auto capture = argumentOf(text, replayName)) {
        choice.kind = Kind::replay;
        choice.capture = std::filesystem::path(std::string(*capture));
        return choice;
    }
    // A bare "replay" also ends here, since only the simulated camera works without an argument.
    throw std::invalid_argument("Unknown camera “" + std::string(text) +
                                "”. Use simulated, simulated:SCENE.json or replay:CAPTURE.");
}

std::string CameraChoice::text() const {
    if (isReplay())
        return std::string(replayName) + ":" + capture.string();
    std::string result(simulatedName);
    if (scene)
        result += ":" + scene->string();
    return result;
}

std::unique_ptr<DepthSession> openDepthSession(const CameraChoice& choice,
                                               std::string_view builtInScene, bool steppedTime,
                                               const ReplaySourceOpener& openReplay,
                                               std::uint64_t seed) {
    // A replay uses neither the built-in scene name nor the seed.
    if (choice.isReplay()) {
        ReplayOptions options;
        options.steppedTime = steppedTime;
        return std::make_unique<ReplayDepthSession>(openReplay(choice.capture), options);
    }
    sim::Scene scene =
        choice.scene ? sim::Scene::read(*choice.scene) : sim::Scene::builtIn(builtInScene);
    sim::SimulationOptions options;
    options.steppedTime = steppedTime;
    options.seed = seed;
    return std::make_unique<sim::SimulatedDepthSession>(std::move(scene), options);
}

} // namespace platform::depth
