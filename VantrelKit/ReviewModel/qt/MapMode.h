#pragma once

#include "VantrelKit/Scene/MapMode.h"

#include <QObject>

namespace vantrel::review {
Q_NAMESPACE

// What the house review's 3D view shows: the item boxes, the surface mesh or
// the floor plan. The core's enum is the one source: these are its values
// under names QML can see.
enum class MapMode {
    model = static_cast<int>(scene::MapMode::model),
    mesh = static_cast<int>(scene::MapMode::mesh),
    plan = static_cast<int>(scene::MapMode::plan),
};
Q_ENUM_NS(MapMode)
static_assert(scene::allMapModes.size() == 3, "every core map mode has a QML name");

constexpr scene::MapMode sceneMode(MapMode mode) {
    return static_cast<scene::MapMode>(mode);
}

} // namespace vantrel::review

namespace vantrel {
using review::MapMode;
} // namespace vantrel
