#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include "platform/depth_session/replay/ReplayDepthSession.h"

namespace sorvane {

bool CameraFeed::replayed() const {
    return dynamic_cast<const platform::depth::ReplayDepthSession*>(depthCamera()) != nullptr;
}

} // namespace sorvane
