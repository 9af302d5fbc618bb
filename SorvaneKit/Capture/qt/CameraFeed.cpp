/*
 * Recognises a camera that plays a recorded capture by its runtime type, and chooses the text
 * describing a camera.
 */
#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include "platform/depth_session/replay/ReplayDepthSession.h"
#include "SorvaneKit/Replay/CameraOpening.h"

namespace sorvane {

bool CameraFeed::replayed() const {
    // Without a camera the cast yields null, so this is false.
    return dynamic_cast<const platform::depth::ReplayDepthSession*>(depthCamera()) != nullptr;
}

QString CameraFeed::describe(const platform::depth::DepthSession* camera,
                             const QString& description) {
    if (!camera)
        return description;
    return QString::fromStdString(cameraDescription(*camera, description.toStdString()));
}

} // namespace sorvane
