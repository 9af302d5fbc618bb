#pragma once

#include "platform/depth_session/DepthSession.h"

#include <QObject>

namespace sorvane {

// Runs each task in `owner`'s thread's event queue, never at once (so that
// a session may hand one over from any thread or while publishing). Tasks
// for an owner that is gone, or goes before they run, are dropped with it.
platform::depth::Executor interfaceExecutor(QObject* owner);

} // namespace sorvane
