#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include "platform/depth_session/replay/ReplayDepthSession.h"

namespace sorvane {

bool CameraFeed::replayed() const {
    return dynamic_cast<const platform::depth::ReplayDepthSession*>(depthCamera()) != nullptr;
}

QString CameraFeed::describe(const platform::depth::DepthSession* camera,
                             const QString& description) {
    if (const auto* replay = dynamic_cast<const platform::depth::ReplayDepthSession*>(camera))
        return QStringLiteral("Replayed capture · ") +
               QString::fromStdString(replay->captureName());
    return description;
}

} // namespace sorvane
