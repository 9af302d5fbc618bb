import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// The capture screen: the live camera picture, readiness of depth, the
// running counters, start/stop, and after saving the way into the new
// recording. With the simulated camera it says so plainly and lets the
// person walk the camera through its scene.
Rectangle {
    id: view

    // The user wants to review the recording just saved.
    signal review(string clipID)
    // The user closed the screen.
    signal closed()

    // The camera, as the command line names one ("simulated:SCENE.json");
    // empty: the program's camera. Read when the screen is made.
    property string camera: ""
    // With `camera`: frames come only from model.stepCamera().
    property bool steppedTime: false

    readonly property alias model: capture
    readonly property alias driver: driver

    color: "black"

    CaptureModel {
        id: capture
        objectName: "captureModel"
        camera: view.camera
        steppedTime: view.steppedTime
    }

    SimulatedCameraDriver {
        id: driver
        model: capture
    }

    function leave() {
        if (capture.recording)
            capture.stopRecording()
        capture.pauseSession()
    }

    // The program went out of sight: what was recorded is saved and the
    // camera rests until the program is back.
    property bool suspended: false
    function suspend() {
        if (suspended)
            return
        suspended = true
        leave()
    }
    function resume() {
        if (!suspended)
            return
        suspended = false
        capture.startSession()
    }

    Component.onCompleted: capture.startSession()
    Component.onDestruction: leave()

    // A desktop window that only loses the keyboard focus stays in sight and
    // keeps recording; hiding, minimising or suspending the program stops.
    Connections {
        target: Qt.application
        function onStateChanged() {
            const state = Qt.application.state
            if (state === Qt.ApplicationActive)
                view.resume()
            else if (state === Qt.ApplicationHidden || state === Qt.ApplicationSuspended)
                view.suspend()
        }
    }
    Connections {
        target: view.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                view.suspend()
        }
    }

    // Nothing under the screen may be reached while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    // The live picture behind everything. It takes the keyboard by Tab (or a
    // click) to drive the simulated camera.
    CameraPreview {
        id: preview
        objectName: "cameraPreview"
        anchors.fill: parent
        visible: capture.supported
        model: capture
        activeFocusOnTab: visible
        KeyNavigation.tab: playPath
        KeyNavigation.backtab: close
        Accessible.role: Accessible.Graphic
        Accessible.name: capture.simulated ? "Simulated camera picture"
                         : capture.replayed ? "Replayed capture picture" : "Camera picture"
        Keys.onPressed: (event) => event.accepted = driver.press(event.key, event.modifiers)

        MouseArea {
            anchors.fill: parent
            enabled: driver.active
            property point last
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressed: (mouse) => {
                preview.forceActiveFocus(Qt.MouseFocusReason)
                last = Qt.point(mouse.x, mouse.y)
            }
            onPositionChanged: (mouse) => {
                driver.drag(mouse.x - last.x, mouse.y - last.y)
                last = Qt.point(mouse.x, mouse.y)
            }
        }
    }
    Rectangle {
        objectName: "previewFocusRing"
        anchors.fill: parent
        anchors.margins: 3
        visible: preview.activeFocus
        color: "transparent"
        border.color: SorvaneTheme.mint
        border.width: 3
        radius: 6
    }

    // Keeps the title and Close readable over a bright picture.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 140
        visible: capture.supported
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.6) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    // Brings a control that has just taken the keyboard into view when the
    // window is too short for the whole screen.
    function reveal(item) {
        const top = item.mapToItem(page.contentItem, 0, 0).y
        if (top < page.contentY)
            page.contentY = Math.max(0, top - 8)
        else if (top + item.height > page.contentY + page.height)
            page.contentY = Math.min(page.contentHeight - page.height,
                                     top + item.height - page.height + 8)
    }

    // The overlay fills the window and scrolls only when the window is too
    // short for it.
    Flickable {
        id: page
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * column.anchors.margins)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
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
                    KeyNavigation.tab: preview
                    KeyNavigation.backtab: review.visible ? review : record
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onActiveFocusChanged: if (activeFocus) view.reveal(close)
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

            // Said plainly when the pictures are made up or played back.
            CameraBanner {
                objectName: "simulatedBanner"
                feed: capture
                Layout.fillWidth: true
            }

            // Middle: the notice without a depth camera, else the picture
            // shows through.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: capture.supported ? 40 : notice.implicitHeight
                ColumnLayout {
                    id: notice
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

            // Bottom panel; darker than elsewhere, so that it reads over the
            // picture.
            Panel {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 640
                color: Qt.rgba(0.035, 0.065, 0.09, 0.9)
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
                    id: review
                    objectName: "reviewRecording"
                    visible: capture.savedClipID.length > 0
                    Layout.fillWidth: true
                    text: "Review recording"
                    symbol: "arrow.right"
                    KeyNavigation.tab: close
                    KeyNavigation.backtab: record
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onActiveFocusChanged: if (activeFocus) view.reveal(review)
                    onClicked: view.review(capture.savedClipID)
                }
                // Driving the simulated camera.
                RowLayout {
                    objectName: "simulatedControls"
                    visible: capture.simulated
                    Layout.fillWidth: true
                    spacing: 10
                    Label {
                        objectName: "cameraDescription"
                        Layout.fillWidth: true
                        text: capture.cameraDescription
                        color: SorvaneTheme.primaryText
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                    SorvaneButton {
                        id: playPath
                        objectName: "playPath"
                        text: "Play path"
                        symbol: "play.rectangle"
                        padding: 8
                        KeyNavigation.tab: record
                        KeyNavigation.backtab: preview
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onActiveFocusChanged: if (activeFocus) view.reveal(playPath)
                        onClicked: driver.playPath()
                    }
                }
                Label {
                    objectName: "keyHint"
                    visible: capture.simulated
                    Layout.fillWidth: true
                    text: "Keys on the picture: WASD move · Q/E up, down · Shift+arrows or drag turn · P path"
                    color: SorvaneTheme.secondaryText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                SorvaneButton {
                    id: record
                    objectName: "recordButton"
                    Layout.fillWidth: true
                    text: capture.recording ? "Stop & save" : "Start recording"
                    prominent: true
                    fontSize: 18
                    padding: 16
                    tint: capture.recording ? SorvaneTheme.red : SorvaneTheme.mint
                    enabled: capture.canStart
                    KeyNavigation.tab: review.visible ? review : close
                    KeyNavigation.backtab: playPath.visible ? playPath : preview
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onActiveFocusChanged: if (activeFocus) view.reveal(record)
                    onClicked: capture.recording ? capture.stopRecording() : capture.beginRecording()
                }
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
