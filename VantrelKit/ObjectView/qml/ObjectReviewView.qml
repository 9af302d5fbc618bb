import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The review of one object: what was measured, the surface (or its photo
// model) in 3D, the photo reconstruction, its exports through the share
// sheet and its notes. Escape (or the desktop's Back key) closes it like
// "Objects" once no sheet or alert is open and no reconstruction runs.
Rectangle {
    id: root
    objectName: "objectReviewView"

    required property ObjectReviewModel review

    signal closed()

    color: HouseTheme.houseBackground

    function takeFocus() {
        objectsButton.forceActiveFocus(Qt.TabFocusReason)
    }

    Component.onCompleted: review.load()

    // Keeps the item that took the keyboard focus in view on short windows.
    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y + column.y
        if (top < page.contentY)
            page.contentY = Math.max(0, top)
        else if (top + item.height > page.contentY + page.height)
            page.contentY = Math.max(0, Math.min(page.contentHeight - page.height,
                                                 top + item.height - page.height))
    }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: root.visible && !shareSheet.opened && !exportMenu.opened
                 && root.review.canClose
        onActivated: root.closed()
    }

    // Top bar.
    RowLayout {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        HouseButton {
            id: objectsButton
            objectName: "closeReview"
            text: "Objects"
            symbol: "chevron.left"
            enabled: root.review.canClose
            onClicked: root.closed()
        }
        Label {
            objectName: "reviewTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.review.name
            color: HouseTheme.primaryText
            font.pixelSize: 17
            font.bold: true
            elide: Text.ElideRight
        }
        BusyIndicator {
            objectName: "exportWorking"
            visible: root.review.exporting
            running: visible
            implicitWidth: 26
            implicitHeight: 26
        }
        HouseButton {
            id: exportButton
            objectName: "exportButton"
            text: "Export"
            symbol: "square.and.arrow.up"
            enabled: root.review.canExport
            onClicked: exportMenu.open()

            Menu {
                id: exportMenu
                objectName: "exportMenu"
                y: exportButton.height
                x: exportButton.width - width

                HouseMenuItem {
                    objectName: "exportModel"
                    text: "3D model (.usdz)"
                    symbol: "cube"
                    onTriggered: root.review.exportFile("model")
                }
                HouseMenuItem {
                    objectName: "exportSurface"
                    text: "LiDAR surface (.usdz)"
                    symbol: "square.3.layers.3d"
                    onTriggered: root.review.exportFile("surface")
                }
                HouseMenuItem {
                    objectName: "exportObj"
                    text: "LiDAR surface (.obj)"
                    symbol: "square.3.layers.3d"
                    onTriggered: root.review.exportFile("obj")
                }
                HouseMenuItem {
                    objectName: "exportPhotos"
                    text: "Source photos (.zip)"
                    symbol: "folder"
                    enabled: root.review.canExportPhotos
                    onTriggered: root.review.exportFile("photos")
                }
            }
        }
    }

    Flickable {
        id: page
        objectName: "reviewPage"
        anchors.top: bar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(16, (page.width - width) / 2)
            width: Math.min(page.width - 32, 1150)
            spacing: 12

            Label {
                objectName: "syntheticLabel"
                visible: root.review.isDemo
                text: "SYNTHETIC SCULPTURE · Not a LiDAR scan"
                color: "#ff9f0a"
                font.pixelSize: 13
                font.bold: true
                font.letterSpacing: 1
            }
            Label {
                objectName: "countsLine"
                Layout.fillWidth: true
                text: root.review.countsText
                color: HouseTheme.secondaryText
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            ObjectViewer {
                id: viewer
                objectName: "objectViewer"
                review: root.review
                Layout.fillWidth: true
                onActiveFocusChanged: if (activeFocus) root.reveal(viewer)
                // Most of the window, with room for the lines around it.
                Layout.preferredHeight: Math.max(240, Math.min(page.height - 110, width * 0.75))
            }
            Label {
                Layout.fillWidth: true
                text: "Drag to rotate · pinch to zoom"
                color: HouseTheme.secondaryText
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "photoModelNote"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.review.photoModelNote
                color: HouseTheme.primaryText
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            // The reconstruction area.
            ColumnLayout {
                objectName: "reconstructionProgress"
                Layout.fillWidth: true
                visible: root.review.reconstructing
                spacing: 8
                Label {
                    text: "Reconstructing photo model…"
                    color: HouseTheme.primaryText
                    font.pixelSize: 15
                    font.bold: true
                }
                ProgressBar {
                    objectName: "reconstructionBar"
                    Layout.fillWidth: true
                    from: 0
                    to: 1.0
                    value: root.review.reconstructionProgress
                }
                HouseButton {
                    id: cancelButton
                    objectName: "cancelReconstruction"
                    text: "Cancel reconstruction"
                    symbol: "xmark"
                    onClicked: root.review.cancelReconstruction()
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            root.keyboardInReconstruction = true
                            root.reveal(cancelButton)
                        } else if (root.review.reconstructing) {
                            root.keyboardInReconstruction = false
                        }
                    }
                }
            }
            HouseButton {
                id: buildButton
                objectName: "buildPhotoModel"
                visible: root.review.canBuildPhotoModel
                text: "Build textured photo model"
                symbol: "sparkles"
                prominent: true
                onClicked: {
                    root.review.buildPhotoModel()
                    // The button goes; the keyboard stays in the area, which
                    // scrolls the progress into view however it was pressed.
                    if (root.review.reconstructing)
                        cancelButton.forceActiveFocus(Qt.TabFocusReason)
                }
                onActiveFocusChanged: if (activeFocus) root.reveal(buildButton)
            }
            Label {
                objectName: "reconstructionNote"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.review.reconstructionNote
                color: HouseTheme.secondaryText
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Repeater {
                model: root.review.notes
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    MessageAlert {
        objectName: "reviewAlert"
        title: "Vantrel"
        message: root.review.error
        onDismissed: root.review.error = ""
    }

    ShareSheet {
        id: shareSheet
        objectName: "objectShareSheet"
        onDismissed: {
            if (root.review.share.length > 0)
                root.review.share = ""
        }
    }
    // When the reconstruction ends, the keyboard moves from "Cancel
    // reconstruction" to what the area shows now.
    property bool keyboardInReconstruction: false

    Connections {
        target: root.review
        function onReconstructionChanged() {
            if (root.review.reconstructing || !root.keyboardInReconstruction)
                return
            root.keyboardInReconstruction = false
            if (buildButton.visible)
                buildButton.forceActiveFocus(Qt.TabFocusReason)
            else
                objectsButton.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    Connections {
        target: root.review
        function onShareChanged() {
            if (root.review.share.length > 0)
                shareSheet.present(root.review.shareURL)
        }
    }
}
