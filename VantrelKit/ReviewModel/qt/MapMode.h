#pragma once

#include <QObject>

namespace vantrel::review {
Q_NAMESPACE

// What the house review's 3D view shows: the item boxes, the surface mesh or
// the floor plan.
enum class MapMode { model, mesh, plan };
Q_ENUM_NS(MapMode)

} // namespace vantrel::review

namespace vantrel {
using review::MapMode;
} // namespace vantrel
