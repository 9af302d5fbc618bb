import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// The capture screen: readiness of the rear depth camera, the running
// counters, start/stop, and after saving the way into the new recording.
Rectangle {
    id: view

    // The user wants to review the recording just saved.
    signal review(string clipID)
    // The user closed the screen.
    signal closed()

    readonly property alias model: capture

    color: "black"

    CaptureModel {
        id: capture
    }

    function leave() {
        if (capture.recording)
            capture.stopRecording()
        capture.pauseSession()
    }

    Component.onCompleted: capture.startSession()
    Component.onDestruction: leave()

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                capture.startSession()
            else
                view.leave()
        }
    }

    // Nothing under the screen may be reached while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        // Navigation bar.
        Item {
            Layout.fillWidth: true
            implicitHeight: close.implicitHeight
            SorvaneButton {
                id: close
                objectName: "captureClose"
                anchors.left: parent.left
                text: "Close"
                enabled: capture.canClose
                onClicked: view.closed()
            }
            // Escape and the desktop's Back key close like the button, and
            // only while it could be clicked (never during a recording).
            Shortcut {
                sequences: ["Esc", StandardKey.Back]
                enabled: view.visible && close.enabled
                onActivated: close.clicked()
            }
            Label {
                anchors.centerIn: parent
                text: "Capture"
                color: SorvaneTheme.primaryText
                font.pixelSize: 18
                font.bold: true
            }
        }

        // Status bar.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: statusRow.implicitHeight + 20
            radius: 12
            color: Qt.rgba(0.12, 0.14, 0.16, 0.85)
            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                Glyph {
                    symbol: capture.recording ? "record.circle.fill" : "viewfinder"
                    tint: capture.recording ? SorvaneTheme.red : SorvaneTheme.mint
                    side: 18
                }
                Label {
                    objectName: "captureMode"
                    text: capture.recording ? "RECORDING" : "RGB + DEPTH"
                    color: capture.recording ? SorvaneTheme.red : SorvaneTheme.mint
                    font.pixelSize: 13
                    font.bold: true
                }
                Label {
                    objectName: "captureSeconds"
                    text: capture.secondsText
                    color: SorvaneTheme.primaryText
                    font.family: SorvaneTheme.monospaceFamily
                    font.pixelSize: 13
                }
                Label {
                    objectName: "captureStatus"
                    Layout.fillWidth: true
                    text: capture.status
                    color: SorvaneTheme.secondaryText
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
        }

        // Middle: the notice without a depth camera, else room for the image.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                objectName: "lidarNotice"
                visible: !capture.supported
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                spacing: 10
                Glyph {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "sensor"
                    tint: SorvaneTheme.secondaryText
                    side: 44
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "LiDAR required"
                    color: SorvaneTheme.primaryText
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Use the rear camera of your LiDAR-equipped iPad Pro. You can review the synthetic demo without a scanner."
                    color: SorvaneTheme.secondaryText
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
            }
        }

        // Bottom panel.
        Panel {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 640
            Label {
                objectName: "captureCounters"
                visible: capture.recording
                text: capture.countersText
                color: SorvaneTheme.primaryText
                font.family: SorvaneTheme.monospaceFamily
            }
            Label {
                Layout.fillWidth: true
                text: "Keep the object visible and within 5 m. Hold the iPad steady for best results. Video records without sound."
                color: SorvaneTheme.secondaryText
                wrapMode: Text.Wrap
            }
            RowLayout {
                objectName: "captureSaving"
                visible: capture.saving
                spacing: 8
                BusyIndicator {
                    running: capture.saving
                    implicitWidth: 24
                    implicitHeight: 24
                }
                Label {
                    text: "Saving video and depth…"
                    color: SorvaneTheme.primaryText
                }
            }
            SorvaneButton {
                objectName: "reviewRecording"
                visible: capture.savedClipID.length > 0
                Layout.fillWidth: true
                text: "Review recording"
                symbol: "arrow.right"
                onClicked: view.review(capture.savedClipID)
            }
            SorvaneButton {
                objectName: "recordButton"
                Layout.fillWidth: true
                text: capture.recording ? "Stop & save" : "Start recording"
                prominent: true
                fontSize: 18
                padding: 16
                tint: capture.recording ? SorvaneTheme.red : SorvaneTheme.mint
                enabled: capture.canStart
                onClicked: capture.recording ? capture.stopRecording() : capture.beginRecording()
            }
        }
    }

    MessageAlert {
        objectName: "recordingNotice"
        title: "Recording notice"
        message: capture.error
        onDismissed: capture.error = ""
    }
}
