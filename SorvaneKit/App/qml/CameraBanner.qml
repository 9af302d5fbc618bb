import QtQuick
import QtQuick.Controls
import SorvaneKit

// Says plainly where the pictures come from when they are not a live
// device's: the simulated camera's synthetic scene, or a capture recorded
// earlier and played back as the camera.
Label {
    // The screen's camera feed (capture or scan model).
    required property var feed

    visible: feed.simulated || feed.replayed
    text: feed.simulated
          ? "Simulated camera — the scene is synthetic, not a real LiDAR capture."
          : feed.cameraDescription + " — recorded earlier and played back as the camera, not live."
    font.bold: true
    font.pixelSize: 12
    color: "black"
    padding: 8
    background: Rectangle { color: SorvaneTheme.orange; radius: 8 }
    wrapMode: Text.WordWrap
}
