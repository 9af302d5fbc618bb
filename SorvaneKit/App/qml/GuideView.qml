import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// How the motion tool is meant to be used, as a sheet with "Done".
Popup {
    id: guide

    // The documents folder carries the program's display name, so the guide
    // names the folder people will actually find; a host without one (the
    // tool on its own) keeps the tool's name.
    property string displayName: Qt.application.displayName.length > 0
                                 ? Qt.application.displayName : "Sorvane"

    readonly property var sections: [
        ["1. Record with depth",
         "Use New recording, wait for LiDAR ready, then Start recording. The app saves the rear video with a depth map and camera calibration for each accepted frame. It targets 30 fps when supported; timestamps show the actual timing."],
        ["2. Tap any saved frame",
         "Move the frame slider or use the arrow buttons. Tap inside the image to read the distance to that surface at that instant. The image uses the camera sensor’s landscape orientation, including when the iPad was held vertically, to keep coordinates aligned."],
        ["3. Follow moving objects",
         "Tap a textured part of an object and adjust the patch to fit. Choose Add object and give it a name. Repeat on this frame or another frame, then tap Track objects. Vision follows each patch in both directions from its starting frame. Each object has its own colour and ID. Scrub the recording to check the overlays."],
        ["4. Fix a missed track",
         "Select an object, tap the correct surface, and choose Correct this frame to update that frame. Continue selected from tap starts a new segment and retains earlier valid segments. Overlapping patches leave blank distances until you restart the tracks beyond the crossing."],
        ["5. Export named objects",
         "Choose the first and last frames and the spacing for the table. Export the selected object or all tracked objects as CSV or Excel. Every row includes the object name and ID, distance, timestamp, and measurement status. Missing distances stay blank."],
        ["Understand the distance",
         "Distance is the straight-line range from the rear camera’s optical center to the sampled surface, computed using the frame’s intrinsics. Axial depth is ARKit’s camera-plane depth. Neither is distance from the iPad’s screen or an object’s center of mass."],
        ["Understand the quality",
         "Depth confidence is Apple’s low/medium/high category, not an error bar. Medium or high is required by default. A 3×3 depth-pixel neighborhood uses the median of values close to the center depth. Uncertain centers stay blank. Depth has much less resolution than video; thin edges, fast movement, glass, reflections and occlusion can give wrong or missing values. The app adds no temporal smoothing."],
        ["Files & privacy",
         "Processing stays on this iPad. Find Recordings and Exports in Files → On My iPad → " + displayName + ", or through Finder file sharing. Back up entire recording folders to preserve the depth and tracks alongside the video. Recordings are excluded from automatic iCloud backup because they can be large. Video is silent."],
        ["Before collecting data",
         "Try a short clip of a textured object at tape-measured distances. Verify image taps and the track, compare values across the image, and check the exported timestamps. This app has no certified accuracy speci\u0066ication. The demo is explicitly synthetic and does not test LiDAR hardware."]
    ]

    objectName: "guide"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(680, (Overlay.overlay ? Overlay.overlay.width : 680) - 32)
    height: Math.min(820, (Overlay.overlay ? Overlay.overlay.height : 820) - 32)
    padding: 0

    background: Rectangle {
        color: SorvaneTheme.background
        radius: 18
        border.color: SorvaneTheme.panelBorder
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Item { Layout.preferredWidth: done.implicitWidth }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Using Sorvane"
                color: SorvaneTheme.primaryText
                font.pixelSize: 18
                font.bold: true
            }
            SorvaneButton {
                id: done
                objectName: "guideDone"
                text: "Done"
                onClicked: guide.close()
            }
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 12

                Repeater {
                    model: guide.sections
                    delegate: Panel {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Label {
                            Layout.fillWidth: true
                            text: modelData[0]
                            color: SorvaneTheme.primaryText
                            font.pixelSize: 16
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData[1]
                            color: SorvaneTheme.secondaryText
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
