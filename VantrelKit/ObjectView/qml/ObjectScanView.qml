import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The object scan: a setup panel, then the live camera picture with the
// region's box over it and the control panel for fitting, locking, walking
// round and saving. With the simulated camera the screen says so plainly and
// lets the person walk the camera round its scene.
Rectangle {
    id: view
    objectName: "objectScanView"

    // The camera, as the command line names one; empty: the program's.
    property string camera: ""
    // With `camera`: frames come only from model.stepCamera().
    property bool steppedTime: false

    readonly property alias model: scan
    readonly property alias driver: surface.driver
    // The close confirmation is showing.
    readonly property bool confirmDiscard: discardDialog.visible

    // The object is saved in the library; the host closes the screen.
    signal saved(string objectID)
    // The person left without saving.
    signal closed()

    color: "black"

    ObjectScanModel {
        id: scan
        objectName: "objectScanModel"
        camera: view.camera
        steppedTime: view.steppedTime
        onSaved: objectID => view.saved(objectID)
    }

    // The panel that had the keyboard may have gone with the phase; the
    // picture keeps it while the person drives the camera.
    readonly property string phase: scan.phase
    onPhaseChanged: Qt.callLater(() => {
        if (view.visible && !surface.preview.activeFocus && !discardDialog.visible
                && !alert.visible)
            view.takeFocus()
    })

    // The main button of the panel in view takes the keyboard.
    function takeFocus() {
        if (scan.showSetup)
            (scan.canStart ? startButton : nameField).forceActiveFocus(Qt.TabFocusReason)
        else if (scan.showPositioning)
            (scan.canLockBox ? lockButton : distanceRow.control).forceActiveFocus(Qt.TabFocusReason)
        else if (scan.showFinish && scan.canFinish)
            finishButton.forceActiveFocus(Qt.TabFocusReason)
        else
            close.forceActiveFocus(Qt.TabFocusReason)
    }

    // Close: at once before the camera has started, after asking once it
    // has (what was scanned would be lost).
    function requestClose() {
        if (!scan.canClose)
            return
        if (scan.closeAsks)
            discardDialog.open()
        else
            view.closed()
    }
    function discardScan() {
        discardDialog.close()
        scan.discard()
        view.closed()
    }

    // Leaving the program pauses the capture (or, while the box is being
    // fitted, goes back to the setup panel). A desktop window that only
    // loses the keyboard focus stays in sight and keeps scanning, as the
    // house scan does; hiding, minimising or suspending leaves.
    Connections {
        target: Qt.application
        function onStateChanged() {
            const state = Qt.application.state
            if (state === Qt.ApplicationHidden || state === Qt.ApplicationSuspended)
                scan.interrupt()
        }
    }
    Connections {
        target: view.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                scan.interrupt()
        }
    }

    // Nothing under the screen may be reached while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    ObjectCameraSurface {
        id: surface
        objectName: "objectCameraSurface"
        anchors.fill: parent
        visible: scan.captureView
        model: scan
    }
    // Before the camera starts the screen is the object tool's.
    Rectangle {
        anchors.fill: parent
        visible: !scan.captureView
        color: HouseTheme.houseBackground
    }
    // Keeps the title and Close readable over a bright picture.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 140
        visible: scan.captureView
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
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            const item = view.Window.activeFocusItem
            for (let up = item; up; up = up.parent) {
                if (up === page.contentItem) {
                    view.reveal(item)
                    return
                }
            }
        }
    }

    // The screen's buttons: Enter presses them like Space.
    component ScanButton: SorvaneButton {
        tint: HouseTheme.amber
        Layout.fillWidth: true
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
    }
    component ScanLabel: Label {
        Layout.fillWidth: true
        color: HouseTheme.primaryText
        wrapMode: Text.Wrap
    }
    // A size of the region: its name and value on one line, the slider
    // under them (arrow keys move it by a centimetre).
    component SizeSlider: ColumnLayout {
        id: row
        property string label
        property string valueText
        property real value
        property real from
        property real to
        signal moved(real value)
        readonly property alias control: slider
        Layout.fillWidth: true
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: row.label
                color: HouseTheme.primaryText
                font.pixelSize: 14
            }
            Label {
                objectName: row.objectName + "Value"
                text: row.valueText
                color: HouseTheme.amber
                font.family: SorvaneTheme.monospaceFamily
                font.pixelSize: 14
            }
        }
        Slider {
            id: slider
            objectName: row.objectName + "Slider"
            Layout.fillWidth: true
            from: row.from
            to: row.to
            stepSize: 0.01
            value: row.value
            focusPolicy: Qt.StrongFocus
            Accessible.name: row.label
            onMoved: row.moved(value)
        }
    }

    // The panels fill the window and scroll only when it is too short.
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
                    objectName: "objectScanClose"
                    anchors.left: parent.left
                    text: "Close"
                    tint: HouseTheme.amber
                    enabled: scan.canClose
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: view.requestClose()
                }
                // Escape and the desktop's Back key close like the button,
                // and only while it could be clicked; an open dialog takes
                // Escape first.
                Shortcut {
                    sequences: ["Esc", StandardKey.Back]
                    enabled: view.visible && close.enabled && !discardDialog.visible
                             && !alert.visible
                    onActivated: close.clicked()
                }
                Label {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 2 * close.width - 16)
                    text: "Scan an object"
                    color: HouseTheme.primaryText
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                }
            }

            // Said plainly when the pictures are made up or played back.
            CameraBanner {
                objectName: "objectSimulatedBanner"
                feed: scan
                Layout.fillWidth: true
                Layout.maximumWidth: 640
                Layout.alignment: Qt.AlignHCenter
            }

            // The picture shows through here.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 24
            }

            // Setup panel.
            HousePanel {
                objectName: "objectSetupPanel"
                visible: scan.showSetup
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 640
                color: Qt.rgba(0.06, 0.05, 0.04, 0.92)
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Glyph {
                        Layout.alignment: Qt.AlignTop
                        symbol: "cube"
                        tint: HouseTheme.amber
                        side: 32
                    }
                    ScanLabel {
                        text: "Scan one object."
                        font.pixelSize: 26
                        font.bold: true
                    }
                }
                ScanLabel {
                    text: "Object name"
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                HouseTextField {
                    id: nameField
                    objectName: "objectNameField"
                    Layout.fillWidth: true
                    placeholderText: "Object name"
                    text: scan.name
                    onTextEdited: scan.name = text
                    Keys.onReturnPressed: if (scan.canStart) scan.start()
                    Keys.onEnterPressed: if (scan.canStart) scan.start()
                }
                ScanLabel {
                    text: "Capture mode"
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                HouseSegmented {
                    objectName: "objectCaptureMode"
                    Layout.fillWidth: true
                    accessibleName: "Capture mode"
                    titles: ["Colored", "Pure LiDAR"]
                    currentIndex: scan.colored ? 0 : 1
                    onActivated: index => scan.colored = index === 0
                }
                ScanLabel {
                    text: "Keep the object still in even light. Leave space to walk all around it. Smooth, shiny, transparent, thin, and hidden surfaces may be incomplete."
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanButton {
                    id: startButton
                    objectName: "setObjectRegion"
                    text: "Set object region"
                    symbol: "viewfinder"
                    prominent: true
                    fontSize: 18
                    padding: 16
                    enabled: scan.canStart
                    onClicked: scan.start()
                }
                RowLayout {
                    objectName: "objectUnsupportedNote"
                    visible: scan.unsupportedNote.length > 0
                    Layout.fillWidth: true
                    spacing: 10
                    Glyph {
                        Layout.alignment: Qt.AlignTop
                        symbol: "sensor"
                        tint: HouseTheme.secondaryText
                        side: 28
                    }
                    ScanLabel {
                        text: scan.unsupportedNote
                        color: HouseTheme.secondaryText
                    }
                }
            }

            // Control panel over the picture: at the side of a wide window,
            // so that the object in the middle of the picture stays in view.
            HousePanel {
                objectName: "objectControlPanel"
                readonly property bool aside: view.width >= 1000
                visible: !scan.showSetup
                Layout.alignment: aside ? Qt.AlignLeft : Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: aside ? 420 : 640
                color: Qt.rgba(0.06, 0.05, 0.04, 0.9)
                spacing: 10

                Flow {
                    Layout.fillWidth: true
                    spacing: 12
                    RowLayout {
                        spacing: 6
                        Glyph {
                            symbol: "cube"
                            tint: HouseTheme.amber
                            side: 18
                        }
                        Label {
                            objectName: "objectModeLabel"
                            text: scan.modeLabel
                            color: HouseTheme.amber
                            font.pixelSize: 13
                            font.bold: true
                            font.letterSpacing: 1
                        }
                    }
                    Label {
                        objectName: "objectCounts"
                        text: scan.countsLine
                        color: HouseTheme.primaryText
                        font.family: SorvaneTheme.monospaceFamily
                        font.pixelSize: 13
                    }
                }
                ScanLabel {
                    objectName: "objectStatus"
                    visible: !scan.showSaving
                    text: scan.status
                    font.pixelSize: 15
                    font.bold: true
                }

                // Fitting the box.
                ColumnLayout {
                    objectName: "objectPositioning"
                    visible: scan.showPositioning
                    Layout.fillWidth: true
                    spacing: 6
                    SizeSlider {
                        id: distanceRow
                        objectName: "objectDistance"
                        label: "Distance to centre"
                        valueText: scan.distanceText
                        value: scan.distance
                        from: scan.minimumDistance
                        to: scan.maximumDistance
                        onMoved: v => scan.distance = v
                    }
                    SizeSlider {
                        objectName: "objectWidth"
                        label: "Width"
                        valueText: scan.widthText
                        value: scan.width
                        from: scan.minimumSize
                        to: scan.maximumSize
                        onMoved: v => scan.width = v
                    }
                    SizeSlider {
                        objectName: "objectHeight"
                        label: "Height"
                        valueText: scan.heightText
                        value: scan.height
                        from: scan.minimumSize
                        to: scan.maximumSize
                        onMoved: v => scan.height = v
                    }
                    SizeSlider {
                        objectName: "objectDepth"
                        label: "Depth"
                        valueText: scan.depthText
                        value: scan.depth
                        from: scan.minimumSize
                        to: scan.maximumSize
                        onMoved: v => scan.depth = v
                    }
                    ScanButton {
                        id: lockButton
                        objectName: "lockBox"
                        text: "Lock box & scan"
                        symbol: "viewfinder"
                        prominent: true
                        enabled: scan.canLockBox
                        onClicked: scan.beginCapture()
                    }
                }

                // Saving.
                ColumnLayout {
                    objectName: "objectSaving"
                    visible: scan.showSaving
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        BusyIndicator {
                            running: scan.showSaving
                            implicitWidth: 24
                            implicitHeight: 24
                        }
                        ScanLabel {
                            text: "Saving object surface and colors…"
                            font.bold: true
                        }
                    }
                    ScanLabel {
                        text: "Keep the app open. The scan and source photos are saved together."
                        color: HouseTheme.secondaryText
                        font.pixelSize: 13
                    }
                }

                // Walking round and saving.
                ColumnLayout {
                    objectName: "objectCapturing"
                    visible: scan.showFinish
                    Layout.fillWidth: true
                    spacing: 6
                    ScanLabel {
                        text: "The direction count is a coverage guide; it does not guarantee all surfaces were captured."
                        color: HouseTheme.secondaryText
                        font.pixelSize: 13
                    }
                    ScanButton {
                        id: finishButton
                        objectName: "finishObject"
                        text: "Finish & save object"
                        symbol: "checkmark.circle"
                        prominent: true
                        enabled: scan.canFinish
                        onClicked: scan.finish()
                    }
                }

                // Driving the simulated camera.
                RowLayout {
                    objectName: "objectSimulatedControls"
                    visible: scan.simulated && scan.captureView
                    Layout.fillWidth: true
                    spacing: 10
                    Label {
                        objectName: "objectCameraDescription"
                        Layout.fillWidth: true
                        text: scan.cameraDescription
                        color: HouseTheme.primaryText
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                    SorvaneButton {
                        objectName: "objectPlayPath"
                        text: "Play path"
                        symbol: "play.rectangle"
                        tint: HouseTheme.amber
                        padding: 8
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: surface.driver.playPath()
                    }
                }
                ScanLabel {
                    visible: scan.simulated && scan.captureView
                    text: "Keys on the picture: WASD move · Q/E up, down · Shift+arrows or drag turn · P path"
                    color: HouseTheme.secondaryText
                    font.pixelSize: 12
                }
            }
        }
    }

    Dialog {
        id: discardDialog
        objectName: "objectDiscardConfirmation"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, view.width - 40)
        title: "Discard this object scan?"
        closePolicy: Popup.CloseOnEscape
        // The question is all there is to read: no body under it.
        padding: 0
        onOpened: keepButton.forceActiveFocus(Qt.TabFocusReason)
        onClosed: if (view.visible) view.takeFocus()

        background: Rectangle {
            color: HouseTheme.houseBackground
            radius: 16
            border.color: HouseTheme.panelBorder
        }
        header: Label {
            objectName: "objectDiscardTitle"
            text: discardDialog.title
            color: HouseTheme.primaryText
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.Wrap
            padding: 20
            bottomPadding: 4
        }

        footer: DialogButtonBox {
            background: null
            SorvaneButton {
                id: keepButton
                objectName: "objectKeepScanning"
                text: "Cancel"
                tint: HouseTheme.amber
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            SorvaneButton {
                objectName: "objectDiscardScan"
                text: "Discard scan"
                tint: HouseTheme.red
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: view.discardScan()
            }
        }
    }

    MessageAlert {
        id: alert
        objectName: "objectScanAlert"
        title: "Object scan"
        message: scan.error
        onDismissed: {
            scan.error = ""
            if (view.visible)
                view.takeFocus()
        }
    }
}
