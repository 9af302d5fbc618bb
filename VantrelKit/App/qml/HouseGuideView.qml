import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// How the house tool is meant to be used, as a sheet with "Done".
Popup {
    id: guide

    readonly property var sections: [
        ["1 · Scan room by room",
         "Start with one room. Move slowly and see furniture from several sides. Finish the room and choose Add room. Walk a little in the scanned area until positioning is confirmed, then stand at the new room doorway and start it. You can also add rooms from review when a saved positioning map is available. Keep the same scanning screen open so rooms share their position. Single-floor scans are the best starting point."],
        ["2 · Keep the reference video",
         "Video is on by default and records silently at a target 15 frames per second. It includes movement between rooms and ends when you save. It uses the sensor's landscape orientation to match the saved camera coordinates. A 30-minute reference-video limit helps control storage use."],
        ["3 · Explore and measure",
         "Use the original rotate-and-zoom controls with the hand button off, or fill the hand button to drag across the floor at a fixed height, and tap an object in the 3D model or inventory. Width, height, and depth come from its oriented bounding box, not from an exact reconstruction of its shape. Change between metres, centimetres, and feet. Top view provides an overhead layout."],
        ["4 · Recognize items in the video",
         "Switch to Video, scrub or play, then tap a surface. Vantrel casts a ray using that frame's saved camera position and picks the nearest mapped item. Find in video looks for a clear recorded view of the selected item. This is geometric matching to the final map, not visual object tracking: moving furniture, drift, occlusion, and limited camera tracking can make the match wrong."],
        ["5 · Add an unrecognized object",
         "Choose Mark object on mesh. Select four visible corners: lower front-left, lower front-right, directly above the first, then directly behind the first. Rotate the mesh between taps. Vantrel fits an upright rectangular box. Inspect your points and the resulting dimensions. Curved, slanted, hidden, transparent, and very small objects may not support this method."],
        ["6 · Save a whole house",
         "Your library automatically retains the house, raw surface mesh, recognized dimensions, native RoomPlan data, notes, and video. Export House file creates one .nestorvale file with everything, including reference video. Open that file later or import it on another compatible device. Imports create copies."],
        ["7 · Export for other tools",
         "USDZ contains the selectable box model including marked objects. OBJ contains the captured, untextured LiDAR mesh. CSV contains object names, IDs, dimensions in metres, confidence, source, and notes. Share reference video exports the silent movie alone; it does not include the house model."],
        ["Know the limits",
         "RoomPlan recognizes major furniture and fixtures, not every object. LiDAR captures visible surfaces, not hidden interiors, and does not create a textured photo model here. Moveable objects should stay still throughout scanning. Treat dimensions as estimates and verify critical sizes with a tape measure. Live scanning and accuracy require testing on your LiDAR-equipped iPad."],
        ["Files and privacy",
         "All capture and processing stay on this device. Files → On My iPad → Vantrel contains Houses and Exports. Export a complete .nestorvale file before deleting the app. Uninstalling removes its local library. Large captures can consume substantial storage; errors during capture are reported in the saved house's capture notes."]
    ]

    objectName: "houseGuide"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(680, (Overlay.overlay ? Overlay.overlay.width : 680) - 32)
    height: Math.min(820, (Overlay.overlay ? Overlay.overlay.height : 820) - 32)
    padding: 0

    onOpened: done.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        color: HouseTheme.houseBackground
        radius: 22
        border.color: HouseTheme.panelBorder
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Item { Layout.preferredWidth: done.implicitWidth }
            Label {
                objectName: "guideTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Using Nestorvale"
                color: HouseTheme.primaryText
                font.pixelSize: 18
                font.bold: true
            }
            SorvaneButton {
                id: done
                objectName: "guideDone"
                text: "Done"
                tint: HouseTheme.amber
                onClicked: guide.close()
            }
        }

        ScrollView {
            id: scroller
            objectName: "guideScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 12

                Repeater {
                    model: guide.sections
                    delegate: HousePanel {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Label {
                            Layout.fillWidth: true
                            text: modelData[0]
                            color: HouseTheme.primaryText
                            font.pixelSize: 16
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData[1]
                            color: HouseTheme.secondaryText
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Item { Layout.preferredHeight: 8 }
            }
        }
    }
}
