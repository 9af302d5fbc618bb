/*
 * Turns map modes into labels and back, both directions sharing one switch.
 */
#include "VantrelKit/Scene/MapMode.h"

namespace vantrel::scene {

std::string_view rawValue(MapMode mode) {
    switch (mode) {
    case MapMode::model:
        return "3D model";
    case MapMode::mesh:
        return "LiDAR mesh";
    case MapMode::plan:
        return "Top view";
    }
    // Only a value outside the enumerators gets here.
    return "3D model";
}

std::optional<MapMode> mapModeFromRaw(std::string_view raw) {
    for (MapMode mode : allMapModes)
        if (rawValue(mode) == raw)
            return mode;
    // Matching is exact, so "top view" ends here.
    return std::nullopt;
}

} // namespace vantrel::scene
