import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The house scan: a new house room by room, rooms added to a saved house,
// or one of its rooms recorded again. Once the session has started the live
// camera picture fills the screen behind the panels, with the elements
// recognised in the room being scanned drawn over it. With the simulated
// camera the screen says so plainly and lets the person walk the camera
// through its scene.
Rectangle {
    id: view
    objectName: "houseScanView"

    // Upper-case id of the saved house to continue (empty: a new house) and
    // of its room to record again. Read when the screen is made.
    property string existing: ""
    property string replacing: ""
    // The camera, as the command line names one; empty: the program's.
    property string camera: ""
    // With `camera`: frames come only from model.stepCamera().
    property bool steppedTime: false

    readonly property alias model: scan
    readonly property alias driver: driver
    // The close confirmation is showing.
    readonly property bool confirmDiscard: discardDialog.visible

    // The scan's house is saved; the host closes the screen.
    signal saved(string houseID)
    // The person left without saving.
    signal closed()

    color: "black"

    HouseScanModel {
        id: scan
        objectName: "houseScanModel"
        camera: view.camera
        steppedTime: view.steppedTime
        existing: view.existing
        replacing: view.replacing
        onSaved: houseID => view.saved(houseID)
    }

    SimulatedCameraDriver {
        id: driver
        model: scan
    }

    function takeFocus() {
        // The start button, where there is one to press.
        if (scan.showStartPanel && scan.canStart)
            startButton.forceActiveFocus(Qt.TabFocusReason)
        else
            close.forceActiveFocus(Qt.TabFocusReason)
    }

    // Close: at once before the session has started, after asking once it
    // has (what was scanned would be lost).
    function requestClose() {
        if (!scan.canClose)
            return
        if (scan.started)
            discardDialog.open()
        else
            view.closed()
    }
    function discardScan() {
        discardDialog.close()
        scan.discard()
        view.closed()
    }

    // Leaving the program pauses the capture; the rooms already scanned can
    // still be saved. A desktop window that only loses the keyboard focus
    // (a click into another window) stays in sight and keeps scanning, as the
    // motion tool's capture does; hiding, minimising or suspending leaves.
    Connections {
        target: Qt.application
        function onStateChanged() {
            const state = Qt.application.state
            if (state === Qt.ApplicationHidden || state === Qt.ApplicationSuspended)
                scan.handleBackground()
        }
    }
    Connections {
        target: view.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                scan.handleBackground()
        }
    }

    // Nothing under the screen may be reached while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    // The live picture and the room's outlines behind everything, once the
    // session has started. The picture takes the keyboard by Tab (or a
    // click) to drive the simulated camera.
    CameraPreview {
        id: preview
        objectName: "cameraPreview"
        anchors.fill: parent
        visible: scan.started
        model: scan
        activeFocusOnTab: visible && driver.active
        Accessible.role: Accessible.Graphic
        Accessible.name: scan.simulated ? "Simulated camera picture"
                         : scan.replayed ? "Replayed capture picture" : "Camera picture"
        Keys.onPressed: event => event.accepted = driver.press(event.key, event.modifiers)

        RoomOutlineItem {
            id: outlines
            objectName: "roomOutlines"
            anchors.fill: parent
            model: scan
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
        objectName: "previewFocusRing"
        anchors.fill: parent
        anchors.margins: 3
        visible: preview.activeFocus
        color: "transparent"
        border.color: HouseTheme.amber
        border.width: 3
        radius: 6
    }
    // Before the session the screen is the house tool's, not a black void.
    Rectangle {
        anchors.fill: parent
        visible: !scan.started
        color: HouseTheme.houseBackground
    }
    // Keeps the title and Close readable over a bright picture.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 140
        visible: scan.started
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

    // Whatever takes the keyboard on the panels scrolls into view.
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
    component ScanField: HouseTextField {
        Layout.fillWidth: true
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
                    objectName: "scanClose"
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
                    text: "Scan a house"
                    color: HouseTheme.primaryText
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                }
            }

            // Status capsule.
            Rectangle {
                objectName: "scanStatus"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                implicitWidth: statusRow.implicitWidth + 28
                implicitHeight: statusRow.implicitHeight + 16
                radius: height / 2
                color: Qt.rgba(0.08, 0.07, 0.05, 0.85)
                border.color: HouseTheme.panelBorder
                RowLayout {
                    id: statusRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.parent.width - 28)
                    spacing: 8
                    Glyph {
                        symbol: "viewfinder"
                        tint: HouseTheme.amber
                        side: 18
                    }
                    Label {
                        objectName: "scanMode"
                        text: scan.mode
                        color: HouseTheme.amber
                        font.pixelSize: 13
                        font.bold: true
                    }
                    Label {
                        objectName: "scanStatusLine"
                        Layout.fillWidth: true
                        text: scan.statusLine
                        color: HouseTheme.primaryText
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                }
            }

            // Said plainly when the pictures are made up or played back.
            CameraBanner {
                objectName: "simulatedBanner"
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

            // Start panel.
            HousePanel {
                objectName: "startPanel"
                visible: scan.showStartPanel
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
                        symbol: "house.and.flag.fill"
                        tint: HouseTheme.amber
                        side: 36
                    }
                    ScanLabel {
                        objectName: "startTitle"
                        text: scan.startTitle
                        font.pixelSize: 26
                        font.bold: true
                    }
                }
                ScanLabel {
                    objectName: "startSubtitle"
                    text: scan.startSubtitle
                    color: HouseTheme.secondaryText
                }
                ScanLabel {
                    objectName: "continuingNote"
                    visible: text.length > 0
                    text: scan.continuingNote
                    font.pixelSize: 13
                }
                ScanLabel {
                    visible: scan.showHouseName
                    text: "House name"
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanField {
                    id: houseNameField
                    objectName: "houseNameField"
                    visible: scan.showHouseName
                    placeholderText: "House name"
                    text: scan.houseName
                    onTextEdited: scan.houseName = text
                }
                ScanLabel {
                    text: scan.roomFieldLabel
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanField {
                    objectName: "firstRoomField"
                    placeholderText: scan.roomFieldLabel
                    enabled: scan.roomFieldEditable
                    text: scan.roomName
                    onTextEdited: scan.roomName = text
                }
                ScanLabel {
                    objectName: "replacingNote"
                    visible: text.length > 0
                    text: scan.replacingNote
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                Switch {
                    id: recordVideo
                    objectName: "recordVideo"
                    visible: scan.showRecordVideo
                    Layout.fillWidth: true
                    text: "Record reference video"
                    checked: scan.recordVideo
                    onToggled: scan.recordVideo = checked
                    Keys.onReturnPressed: toggle(), toggled()
                    Keys.onEnterPressed: toggle(), toggled()
                    contentItem: Label {
                        leftPadding: recordVideo.indicator.width + recordVideo.spacing
                        text: recordVideo.text
                        color: HouseTheme.primaryText
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                    }
                }
                ScanLabel {
                    visible: scan.showRecordVideo
                    text: "Silent video helps you identify what you tapped later. Landscape sensor orientation · 15 fps target · up to 30 minutes."
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanButton {
                    id: startButton
                    objectName: "startScanning"
                    visible: text.length > 0
                    text: scan.startButton
                    prominent: true
                    fontSize: 18
                    padding: 16
                    enabled: scan.canStart
                    onClicked: scan.start()
                }
                RowLayout {
                    objectName: "unsupportedNote"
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

            // Session panel.
            HousePanel {
                objectName: "sessionPanel"
                visible: !scan.showStartPanel
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 640
                color: Qt.rgba(0.06, 0.05, 0.04, 0.9)
                spacing: 10

                ScanLabel {
                    objectName: "scanInstruction"
                    text: scan.instruction
                    font.pixelSize: 16
                    font.bold: true
                }
                ScanLabel {
                    objectName: "scanRoomName"
                    visible: scan.phase === "scanning"
                    text: scan.roomName
                    color: HouseTheme.amber
                    font.bold: true
                }
                ScanLabel {
                    objectName: "scanningLine"
                    visible: text.length > 0
                    text: scan.scanningLine
                    color: HouseTheme.secondaryText
                    font.family: SorvaneTheme.monospaceFamily
                    font.pixelSize: 13
                }
                RowLayout {
                    objectName: "positionLabel"
                    visible: scan.positionLabel.length > 0
                    spacing: 8
                    Glyph {
                        symbol: scan.positionSymbol
                        tint: HouseTheme.amber
                        side: 20
                    }
                    Label {
                        text: scan.positionLabel
                        color: HouseTheme.amber
                        font.bold: true
                    }
                }
                RowLayout {
                    objectName: "scanProgress"
                    visible: scan.busy
                    Layout.fillWidth: true
                    spacing: 8
                    BusyIndicator {
                        running: scan.busy
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                    ScanLabel {
                        text: scan.progressLine
                    }
                }
                ScanLabel {
                    objectName: "keepOpen"
                    visible: scan.keepOpen
                    text: "Keep the app open while saving."
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanLabel {
                    objectName: "roomsCaptured"
                    visible: text.length > 0
                    text: scan.roomsCapturedLine
                    font.bold: true
                }
                ScanLabel {
                    objectName: "roomNames"
                    visible: scan.roomsCapturedLine.length > 0 && text.length > 0
                    text: scan.roomNames
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanField {
                    objectName: "nextRoomField"
                    visible: scan.canAddRoom
                    placeholderText: "Next room name"
                    text: scan.roomName
                    onTextEdited: scan.roomName = text
                }
                ScanLabel {
                    visible: scan.canAddRoom
                    text: "Add a room to check positioning before moving to its doorway."
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                }
                ScanButton {
                    objectName: "addRoom"
                    visible: scan.canAddRoom
                    text: "Add room"
                    symbol: "plus.viewfinder"
                    onClicked: scan.prepareNextRoom()
                }
                ScanButton {
                    objectName: "doorwayScan"
                    visible: scan.showDoorwayButton
                    text: "I'm at the doorway · Scan room"
                    symbol: "plus.viewfinder"
                    prominent: true
                    onClicked: scan.start()
                }
                ScanButton {
                    objectName: "finishRoom"
                    visible: scan.showFinishRoom
                    text: "Finish room"
                    symbol: "checkmark.circle"
                    onClicked: scan.finishRoom()
                }
                ScanButton {
                    objectName: "saveHouse"
                    visible: text.length > 0
                    text: scan.saveButton
                    symbol: "square.and.arrow.down"
                    prominent: true
                    onClicked: scan.finishHouse()
                }

                // Driving the simulated camera.
                RowLayout {
                    objectName: "simulatedControls"
                    visible: scan.simulated && scan.started
                    Layout.fillWidth: true
                    spacing: 10
                    Label {
                        objectName: "cameraDescription"
                        Layout.fillWidth: true
                        text: scan.cameraDescription
                        color: HouseTheme.primaryText
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                    SorvaneButton {
                        id: playPath
                        objectName: "playPath"
                        text: "Play path"
                        symbol: "play.rectangle"
                        tint: HouseTheme.amber
                        padding: 8
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: driver.playPath()
                    }
                }
                ScanLabel {
                    objectName: "keyHint"
                    visible: scan.simulated && scan.started
                    text: "Keys on the picture: WASD move · Q/E up, down · Shift+arrows or drag turn · P path"
                    color: HouseTheme.secondaryText
                    font.pixelSize: 12
                }
            }
        }
    }

    Dialog {
        id: discardDialog
        objectName: "discardConfirmation"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, view.width - 40)
        title: scan.discardQuestion
        closePolicy: Popup.CloseOnEscape
        // The question is all there is to read: no body under it.
        padding: 0
        onOpened: keepButton.forceActiveFocus(Qt.TabFocusReason)

        background: Rectangle {
            color: HouseTheme.houseBackground
            radius: 16
            border.color: HouseTheme.panelBorder
        }
        header: Label {
            objectName: "discardTitle"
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
                objectName: "keepScanning"
                text: "Cancel"
                tint: HouseTheme.amber
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            SorvaneButton {
                objectName: "discardScan"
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
        objectName: "scanAlert"
        title: "Scan notice"
        message: scan.error
        onDismissed: scan.error = ""
    }
}
