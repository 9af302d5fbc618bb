import QtQuick
import SorvaneKit
import VantrelKit

// The live camera picture of an object scan with the region's box drawn
// over it (orange while it follows the camera, green once locked). With the
// simulated camera the picture takes the keyboard by Tab (or a click) and a
// mouse drag to walk the camera round the scene.
Item {
    id: surface

    required property ObjectScanModel model
    readonly property alias driver: driver
    readonly property alias preview: preview
    readonly property alias region: region

    SimulatedCameraDriver {
        id: driver
        model: surface.model
    }

    CameraPreview {
        id: preview
        objectName: "objectCameraPreview"
        anchors.fill: parent
        model: surface.model
        activeFocusOnTab: surface.visible && driver.active
        Accessible.role: Accessible.Graphic
        Accessible.name: surface.model.simulated ? "Simulated camera picture" : "Camera picture"
        Keys.onPressed: event => event.accepted = driver.press(event.key, event.modifiers)

        ObjectRegionItem {
            id: region
            objectName: "objectRegion"
            anchors.fill: parent
            model: surface.model
        }
        MouseArea {
            anchors.fill: parent
            enabled: driver.active
            property point last
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressed: mouse => {
                preview.forceActiveFocus(Qt.MouseFocusReason)
                last = Qt.point(mouse.x, mouse.y)
            }
            onPositionChanged: mouse => {
                driver.drag(mouse.x - last.x, mouse.y - last.y)
                last = Qt.point(mouse.x, mouse.y)
            }
        }
    }
    Rectangle {
        objectName: "objectPreviewFocusRing"
        anchors.fill: parent
        anchors.margins: 3
        visible: preview.activeFocus
        color: "transparent"
        border.color: HouseTheme.amber
        border.width: 3
        radius: 6
    }
}
