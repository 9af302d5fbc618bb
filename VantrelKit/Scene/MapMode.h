#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantrel::scene {

// What the house review's 3D map shows: the item boxes, the surface mesh
// with objects as wireframes, or the floor plan from above. Its raw value is
// also its label and identity. The review model's QML-visible enum takes its
// values from this one.
enum class MapMode { model, mesh, plan };

inline constexpr std::array<MapMode, 3> allMapModes{MapMode::model, MapMode::mesh, MapMode::plan};

// "3D model", "LiDAR mesh", "Top view".
std::string_view rawValue(MapMode mode);
std::optional<MapMode> mapModeFromRaw(std::string_view raw);

} // namespace vantrel::scene
