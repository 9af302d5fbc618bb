#pragma once

#include <span>
#include <string_view>

namespace platform::depth::sim {

// A scene file compiled into the library (from simulated/scenes/*.json).
struct BuiltInScene {
    std::string_view name; // the file's name without ".json"
    std::string_view json;
};

// In the order the build lists them: "motion", "house", "object".
std::span<const BuiltInScene> builtInScenes();

} // namespace platform::depth::sim
