import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import SorvaneKit

// The motion library: the saved recordings and the ways to get a new one.
Rectangle {
    id: view
    objectName: "libraryView"

    required property LibraryModel library

    // The way back to the tool chooser.
    signal tools()

    color: SorvaneTheme.background

    // Lists again whenever the library comes back into view or the program
    // becomes active, so that recordings copied in meanwhile appear.
    Component.onCompleted: library.reload()
    onVisibleChanged: if (visible) library.reload()
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                view.library.reload()
        }
    }

    // The desktop's own folder dialog where it has one; otherwise our own
    // picker rather than Qt's stand-in, which cannot be driven by keyboard
    // alone. Either hands the chosen folder to the same import.
    signal importChosen(url folder)
    onImportChosen: folder => view.library.importFolder(folder)
    function chooseImportFolder() {
        if (DesktopDialogs.nativeFolderDialog)
            importDialog.open()
        else
            folderPicker.open()
    }
    FolderPicker {
        id: folderPicker
        objectName: "importPicker"
        title: "Import recording folder"
        startFolder: view.library.importStartFolder
        onChosen: folder => view.importChosen(folder)
    }
    // An .r3d capture is a file, so it has a picker of its own; what it
    // chooses goes to the same import, which tells the kinds apart.
    function chooseCaptureFile() {
        if (DesktopDialogs.nativeFolderDialog)
            captureDialog.open()
        else
            capturePicker.open()
    }
    FolderPicker {
        id: capturePicker
        objectName: "capturePicker"
        title: "Import .r3d capture"
        fileSuffix: ".r3d"
        startFolder: view.library.importStartFolder
        onFileChosen: file => view.importChosen(file)
    }
    FileDialog {
        id: captureDialog
        objectName: "captureDialog"
        title: "Import .r3d capture"
        nameFilters: ["Depth capture (*.r3d)"]
        fileMode: FileDialog.OpenFile
        currentFolder: view.library.importStartFolder
        onAccepted: view.importChosen(selectedFile)
    }
    FolderDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Import recording folder"
        currentFolder: view.library.importStartFolder
        onAccepted: view.importChosen(selectedFolder)
    }

    Flickable {
        id: page
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(16, (page.width - width) / 2)
            y: 16
            width: Math.min(page.width - 32, 720)
            spacing: 14

            // Toolbar.
            RowLayout {
                Layout.fillWidth: true
                SorvaneButton {
                    objectName: "returnToTools"
                    text: "Orvex Tools"
                    symbol: "chevron.left"
                    Accessible.name: "Orvex Tools"
                    background: null
                    onClicked: view.tools()
                }
                // Escape and the desktop's Back key lead back like the
                // button, while the library is the screen in view; an open
                // menu or dialog takes Escape first.
                Shortcut {
                    sequences: ["Esc", StandardKey.Back]
                    enabled: view.visible
                    onActivated: view.tools()
                }
                Item { Layout.fillWidth: true }
                SorvaneButton {
                    objectName: "guideButton"
                    text: "Guide"
                    symbol: "questionmark.circle"
                    background: null
                    onClicked: view.library.showHelp = true
                }
            }

            // Header.
            Panel {
                Layout.fillWidth: true
                RowLayout {
                    spacing: 6
                    Glyph {
                        symbol: "viewfinder"
                        tint: SorvaneTheme.mint
                        side: 16
                    }
                    Label {
                        text: "VIDEO + LIDAR"
                        color: SorvaneTheme.mint
                        font.pixelSize: 12
                        font.bold: true
                        font.letterSpacing: 1
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Motion, measured."
                    color: SorvaneTheme.primaryText
                    font.family: SorvaneTheme.roundedFamily
                    font.pixelSize: 30
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: "Record first. Choose any frame, tap a surface, and follow its distance over time."
                    color: SorvaneTheme.primaryText
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: "Rear LiDAR · on-device processing · no account required"
                    color: SorvaneTheme.secondaryText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }

            // Ways to a recording.
            Panel {
                Layout.fillWidth: true
                SorvaneButton {
                    objectName: "newRecording"
                    Layout.fillWidth: true
                    text: "New recording"
                    symbol: "record.circle"
                    prominent: true
                    fontSize: 17
                    onClicked: view.library.capturing = true
                }
                SorvaneButton {
                    objectName: "tryDemo"
                    Layout.fillWidth: true
                    text: "Try a demo"
                    symbol: "play.rectangle"
                    busy: view.library.creatingDemo
                    enabled: !view.library.creatingDemo
                    onClicked: view.library.createDemo()
                }
                SorvaneButton {
                    objectName: "importRecording"
                    visible: !view.library.importWorking
                    Layout.fillWidth: true
                    text: "Import recording folder"
                    symbol: "folder.badge.plus"
                    onClicked: view.chooseImportFolder()
                }
                SorvaneButton {
                    objectName: "importCapture"
                    visible: !view.library.importWorking
                    Layout.fillWidth: true
                    text: "Import .r3d capture"
                    symbol: "video"
                    onClicked: view.chooseCaptureFile()
                }
                RowLayout {
                    objectName: "importing"
                    visible: view.library.importWorking
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 48
                    spacing: 8
                    BusyIndicator {
                        running: view.library.importWorking
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                    Label {
                        text: "Importing recording…"
                        color: SorvaneTheme.primaryText
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: "Best for visible surfaces within 5 m. LiDAR depth and visual tracking are estimates; inspect the track before exporting."
                color: SorvaneTheme.secondaryText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            // The recordings.
            Panel {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: "Recordings"
                        color: SorvaneTheme.primaryText
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "recordingCount"
                        text: view.library.countText
                        color: SorvaneTheme.secondaryText
                        font.pixelSize: 14
                    }
                }

                ColumnLayout {
                    objectName: "emptyLibrary"
                    visible: view.library.count === 0
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 8
                    Glyph {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "gauge"
                        tint: SorvaneTheme.secondaryText
                        side: 40
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Ready when you are"
                        color: SorvaneTheme.primaryText
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "Your video and synchronized depth stay together on this iPad. Start a recording or explore the synthetic demo."
                        color: SorvaneTheme.secondaryText
                        wrapMode: Text.Wrap
                    }
                }

                Repeater {
                    model: view.library.clips
                    delegate: ItemDelegate {
                        id: row

                        required property var modelData
                        required property int index

                        objectName: "recording" + index
                        Layout.fillWidth: true
                        padding: 10
                        hoverEnabled: true
                        Accessible.name: modelData.name
                        onClicked: view.library.open(modelData.id)
                        onPressAndHold: rowMenu.show(modelData)

                        // Takes the right button, which would otherwise
                        // also click the row and open its review.
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            onClicked: rowMenu.show(row.modelData)
                        }

                        background: Rectangle {
                            radius: 12
                            color: row.down ? Qt.rgba(1, 1, 1, 0.1)
                                            : row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                        }

                        contentItem: RowLayout {
                            spacing: 12
                            Glyph {
                                symbol: row.modelData.isDemo ? "cube" : "video"
                                tint: SorvaneTheme.mint
                                side: 26
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    color: SorvaneTheme.primaryText
                                    font.pixelSize: 16
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "recordingDetail"
                                    Layout.fillWidth: true
                                    text: row.modelData.detail
                                    color: SorvaneTheme.secondaryText
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
                                }
                            }
                            ToolButton {
                                objectName: "deleteRecording"
                                Accessible.name: "Delete " + row.modelData.name
                                ToolTip.text: Accessible.name
                                ToolTip.visible: hovered
                                ToolTip.delay: 600
                                hoverEnabled: true
                                onClicked: view.library.requestDelete(row.modelData.id)
                                contentItem: Glyph {
                                    symbol: "trash"
                                    tint: SorvaneTheme.secondaryText
                                    side: 18
                                }
                            }
                            Glyph {
                                symbol: "chevron.right"
                                tint: SorvaneTheme.secondaryText
                                side: 16
                            }
                        }
                    }
                }
            }
        }
    }

    // The context menu of a recording's row.
    Menu {
        id: rowMenu

        property var entry: ({})

        function show(recording) {
            entry = recording
            popup()
        }

        objectName: "rowMenu"
        MenuItem {
            objectName: "deleteMenuItem"
            text: "Delete " + (rowMenu.entry.name || "")
            onTriggered: view.library.requestDelete(rowMenu.entry.id)
        }
    }

    Connections {
        target: view.library
        function onDeletingChanged() {
            if (view.library.deletingID.length > 0)
                confirmDelete.open()
            else
                confirmDelete.close()
        }
    }

    Dialog {
        id: confirmDelete
        objectName: "deleteConfirmation"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, view.width - 40)
        title: "Delete this recording and its depth data?"
        closePolicy: Popup.CloseOnEscape
        padding: 20
        topPadding: 8
        onRejected: view.library.cancelDelete()
        onClosed: if (view.library.deletingID.length > 0) view.library.cancelDelete()

        background: Rectangle {
            color: SorvaneTheme.background
            radius: 16
            border.color: SorvaneTheme.panelBorder
        }
        header: Label {
            text: confirmDelete.title
            color: SorvaneTheme.primaryText
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.Wrap
            padding: 20
            bottomPadding: 0
        }

        Label {
            width: parent ? parent.width : implicitWidth
            text: view.library.deletingName
            color: SorvaneTheme.secondaryText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            background: null
            SorvaneButton {
                objectName: "cancelDelete"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            SorvaneButton {
                objectName: "confirmDelete"
                text: "Delete recording"
                tint: SorvaneTheme.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: view.library.confirmDelete()
            }
        }
    }

    MessageAlert {
        title: "Sorvane"
        message: view.library.error
        onDismissed: view.library.error = ""
    }
}
