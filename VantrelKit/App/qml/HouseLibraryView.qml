import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The house library: the saved houses, the ways to a house (scan, open a
// house file, the demo) and the way back to the tool chooser.
Rectangle {
    id: view
    objectName: "houseLibraryView"

    property HouseLibraryModel library: HouseLibraryModel {
        objectName: "houseLibrary"
    }
    // A house file handed over by the app shell; emptied once it is taken.
    property url incomingURL

    // The way back to the tool chooser.
    signal tools()

    color: HouseTheme.houseBackground

    onIncomingURLChanged: library.incomingURL = incomingURL
    Component.onCompleted: {
        library.incomingURL = incomingURL
        library.appear()
    }
    Connections {
        target: view.library
        function onIncomingURLChanged() {
            if (view.incomingURL !== view.library.incomingURL)
                view.incomingURL = view.library.incomingURL
        }
        function onDeletingChanged() {
            if (view.library.deletingID.length > 0)
                confirmDelete.open()
            else
                confirmDelete.close()
        }
        function onShowGuideChanged() {
            if (view.library.showGuide)
                guide.open()
            else
                guide.close()
        }
    }
    // Houses copied in meanwhile appear when the program becomes active.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                view.library.reload()
        }
    }

    // The desktop's own file dialog where it has one (the same platform
    // choice as its folder dialog); otherwise our own picker rather than
    // Qt's stand-in, which cannot be driven by keyboard alone.
    function chooseHouseFile() {
        if (DesktopDialogs.nativeFolderDialog)
            fileDialog.open()
        else
            filePicker.open()
    }
    FileDialog {
        id: fileDialog
        objectName: "openHouseDialog"
        title: "Open house file"
        nameFilters: ["Nestorvale house (*.nestorvale)"]
        fileMode: FileDialog.OpenFile
        onAccepted: view.library.importHouse(selectedFile)
    }
    FolderPicker {
        id: filePicker
        objectName: "openHousePicker"
        title: "Open house file"
        fileSuffix: ".nestorvale"
        startFolder: view.library.openStartFolder
        onFileChosen: file => view.library.importHouse(file)
    }

    Flickable {
        id: page
        objectName: "housePage"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        visible: !view.library.hasSelected && !view.library.scanning
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(16, (page.width - width) / 2)
            y: 16
            width: Math.min(page.width - 32, 1150)
            spacing: 14

            // Toolbar.
            RowLayout {
                Layout.fillWidth: true
                SorvaneButton {
                    objectName: "returnToTools"
                    text: "Orvex Tools"
                    symbol: "chevron.left"
                    tint: HouseTheme.amber
                    background: null
                    onClicked: view.tools()
                }
                // Escape and the desktop's Back key lead back like the
                // button while the library is in view; an open dialog takes
                // Escape first.
                Shortcut {
                    sequences: ["Esc", StandardKey.Back]
                    enabled: view.visible && !view.library.hasSelected && !view.library.scanning
                    onActivated: view.tools()
                }
                Item { Layout.fillWidth: true }
                Label {
                    text: "Nestorvale"
                    color: HouseTheme.primaryText
                    font.pixelSize: 17
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                SorvaneButton {
                    objectName: "guideButton"
                    text: "Guide"
                    symbol: "questionmark.circle"
                    tint: HouseTheme.amber
                    background: null
                    onClicked: view.library.showGuide = true
                }
            }

            // Header.
            HousePanel {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            text: "LIDAR · ROOMS · OBJECTS"
                            color: HouseTheme.amber
                            font.pixelSize: 12
                            font.bold: true
                            font.letterSpacing: 1
                        }
                        Label {
                            objectName: "houseTitle"
                            Layout.fillWidth: true
                            text: "A place for\nevery dimension."
                            color: HouseTheme.primaryText
                            font.pixelSize: 30
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Walk through your home. Keep a map, its objects, and a video to return to."
                            color: HouseTheme.primaryText
                            font.pixelSize: 16
                            wrapMode: Text.Wrap
                        }
                    }
                    Glyph {
                        Layout.alignment: Qt.AlignTop
                        visible: column.width > 420
                        symbol: "house.lodge.fill"
                        tint: HouseTheme.amber
                        side: 64
                    }
                }
            }

            // The ways to a house.
            HousePanel {
                Layout.fillWidth: true
                SorvaneButton {
                    objectName: "scanHouse"
                    Layout.fillWidth: true
                    text: "Scan a house"
                    symbol: "viewfinder"
                    tint: HouseTheme.amber
                    prominent: true
                    fontSize: 18
                    enabled: !view.library.working
                    onClicked: view.library.scan()
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: column.width > 560 ? 3 : 1
                    columnSpacing: 10
                    rowSpacing: 10
                    SorvaneButton {
                        objectName: "openHouseFile"
                        Layout.fillWidth: true
                        text: "Open house file"
                        symbol: "folder"
                        tint: HouseTheme.amber
                        enabled: !view.library.working
                        onClicked: view.chooseHouseFile()
                    }
                    SorvaneButton {
                        objectName: "tryDemo"
                        Layout.fillWidth: true
                        text: "Try demo"
                        symbol: "cube.transparent"
                        tint: HouseTheme.amber
                        enabled: !view.library.working
                        onClicked: view.library.demo()
                    }
                    SorvaneButton {
                        objectName: "tryDemoWithVideo"
                        Layout.fillWidth: true
                        text: "Try demo with video"
                        symbol: "cube.transparent"
                        tint: HouseTheme.amber
                        enabled: !view.library.working
                        onClicked: view.library.demoWithVideo()
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: "On-device processing · no account · iPad with LiDAR"
                color: HouseTheme.secondaryText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            // The houses.
            HousePanel {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: "Your houses"
                        color: HouseTheme.primaryText
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        objectName: "houseWorking"
                        visible: view.library.working
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                    Label {
                        objectName: "houseCount"
                        visible: !view.library.working
                        text: view.library.countText
                        color: HouseTheme.secondaryText
                        font.pixelSize: 14
                    }
                }

                ColumnLayout {
                    objectName: "emptyHouses"
                    visible: view.library.loaded && view.library.count === 0
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 8
                    Glyph {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "house.and.flag"
                        tint: HouseTheme.secondaryText
                        side: 40
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Make yourself at home"
                        color: HouseTheme.primaryText
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "Start a house scan, open a saved .nestorvale file, or explore the clearly labelled demo."
                        color: HouseTheme.secondaryText
                        wrapMode: Text.Wrap
                    }
                }

                Repeater {
                    model: view.library.houses
                    delegate: ItemDelegate {
                        id: row

                        required property var modelData
                        required property int index

                        objectName: "house" + index
                        Layout.fillWidth: true
                        padding: 10
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        enabled: !view.library.working
                        Accessible.name: modelData.name
                        onClicked: view.library.open(modelData.id)
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()

                        background: Rectangle {
                            radius: 14
                            color: row.down ? Qt.rgba(1, 1, 1, 0.1)
                                            : row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                            border.width: row.visualFocus ? 2 : 0
                            border.color: HouseTheme.amber
                        }

                        contentItem: RowLayout {
                            spacing: 12
                            Glyph {
                                symbol: row.modelData.isDemo ? "cube.transparent" : "house.fill"
                                tint: HouseTheme.amber
                                side: 26
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    color: HouseTheme.primaryText
                                    font.pixelSize: 16
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "houseDetail"
                                    Layout.fillWidth: true
                                    text: row.modelData.detail
                                    color: HouseTheme.secondaryText
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "houseDate"
                                    Layout.fillWidth: true
                                    text: row.modelData.date
                                    color: HouseTheme.secondaryText
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                }
                            }
                            ToolButton {
                                objectName: "deleteHouse"
                                Accessible.name: "Delete " + row.modelData.name
                                ToolTip.text: Accessible.name
                                ToolTip.visible: hovered || visualFocus
                                ToolTip.delay: 600
                                hoverEnabled: true
                                focusPolicy: Qt.StrongFocus
                                onClicked: view.library.requestDelete(row.modelData.id)
                                contentItem: Glyph {
                                    symbol: "trash"
                                    tint: HouseTheme.secondaryText
                                    side: 18
                                }
                            }
                            Glyph {
                                symbol: "chevron.right"
                                tint: HouseTheme.secondaryText
                                side: 16
                            }
                        }
                    }
                }

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: view.library.count > 0
                    text: "RoomPlan identifies major furniture and fixtures. The LiDAR mesh keeps additional visible surfaces; mark other objects yourself. Measurements are estimates."
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // The opened house's review, over the library until it leads back.
    Loader {
        id: opened
        objectName: "openedHouse"
        anchors.fill: parent
        active: view.library.review !== null
        visible: active
        sourceComponent: HouseReviewView {
            review: view.library.review
            onLibrary: view.library.closeHouse()
        }
        onLoaded: item.takeFocus()
    }

    // The scan of a new house, over the library until it closes; the house it
    // saved then opens in review.
    Loader {
        id: scanScreen
        objectName: "scanScreen"
        anchors.fill: parent
        active: view.library.scanning
        visible: active
        sourceComponent: HouseScanView {
            onSaved: {
                view.library.scanSaved(model)
                Qt.callLater(view.library.closeScan)
            }
            onClosed: Qt.callLater(view.library.closeScan)
        }
        onLoaded: item.takeFocus()
    }

    Dialog {
        id: confirmDelete
        objectName: "deleteConfirmation"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, view.width - 40)
        title: "Delete this house, its mesh, and reference video?"
        closePolicy: Popup.CloseOnEscape
        padding: 20
        topPadding: 8
        onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)
        onRejected: view.library.cancelDelete()
        onClosed: if (view.library.deletingID.length > 0) view.library.cancelDelete()

        background: Rectangle {
            color: HouseTheme.houseBackground
            radius: 16
            border.color: HouseTheme.panelBorder
        }
        header: Label {
            text: confirmDelete.title
            color: HouseTheme.primaryText
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.Wrap
            padding: 20
            bottomPadding: 0
        }

        Label {
            width: parent ? parent.width : implicitWidth
            text: view.library.deletingName
            color: HouseTheme.secondaryText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            background: null
            SorvaneButton {
                id: cancelButton
                objectName: "cancelDelete"
                text: "Cancel"
                tint: HouseTheme.amber
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            SorvaneButton {
                objectName: "confirmDelete"
                text: "Delete house"
                tint: HouseTheme.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: view.library.confirmDelete()
            }
        }
    }

    MessageAlert {
        objectName: "houseAlert"
        title: "Nestorvale"
        message: view.library.error
        onDismissed: view.library.error = ""
    }

    HouseGuideView {
        id: guide
        onClosed: view.library.showGuide = false
    }
}
