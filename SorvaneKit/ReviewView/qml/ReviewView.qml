import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// One recording: the exact frame with its marks, the inspector and the
// distance table. All state is the review model's; this screen shows it and
// calls its operations.
Page {
    id: root

    required property ReviewModel model
    signal library()

    readonly property bool wide: width >= 1000

    // The page scrolls, so its content sets no size of its own.
    implicitWidth: 1024
    implicitHeight: 768

    title: model.clipName
    background: Rectangle { color: SorvaneTheme.background }

    Component.onCompleted: model.load()
    Component.onDestruction: {
        if (model)
            model.stopWork()
    }

    ReviewPresenter {
        id: screen
        model: root.model
    }

    header: ToolBar {
        background: Rectangle { color: Qt.darker(SorvaneTheme.background, 1.3) }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 8

            ReviewButton {
                objectName: "libraryButton"
                text: "Library"
                symbol: "chevron.left"
                flat: true
                enabled: screen.canLeave
                onClicked: root.library()
            }
            // Escape and the desktop's Back key, under the button's rules.
            Shortcut {
                sequences: ["Esc", StandardKey.Back]
                enabled: root.visible && screen.canLeave
                onActivated: root.library()
            }
            Label {
                objectName: "titleLabel"
                text: root.model.clipName
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                color: SorvaneTheme.primaryText
                Layout.fillWidth: true
            }
            ReviewButton {
                objectName: "guideButton"
                text: "Guide"
                symbol: "questionmark.circle"
                symbolOnly: true
                flat: true
                onClicked: guide.open()
            }
            ReviewButton {
                objectName: "shareVideoButton"
                text: "Share video"
                symbol: "square.and.arrow.up"
                flat: true
                onClicked: shareSheet.present(root.model.movieURL)
            }
        }
    }

    ScrollView {
        id: scroller
        objectName: "reviewScroller"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            id: column
            width: scroller.availableWidth - 32
            x: 16
            spacing: 14

            Item { Layout.preferredHeight: 2 }

            Label {
                objectName: "demoBanner"
                visible: root.model.isDemo
                text: "SYNTHETIC DEMO · Simulated depth, not LiDAR measurements"
                font.bold: true
                font.pixelSize: 12
                color: "black"
                padding: 8
                background: Rectangle { color: SorvaneTheme.orange; radius: 8 }
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            Label {
                text: "Distances are to the selected surface point in metres. Always inspect the track before using its measurements."
                wrapMode: Text.WordWrap
                color: SorvaneTheme.secondaryText
                Layout.fillWidth: true
            }

            GridLayout {
                id: grid
                columns: root.wide ? 2 : 1
                columnSpacing: 14
                rowSpacing: 14
                Layout.fillWidth: true

                ReviewVideoPanel {
                    review: root.model
                    screen: screen
                    // Wrapped texts report their one-line width as their
                    // natural one, so the split is given outright.
                    Layout.preferredWidth: root.wide ? (column.width - grid.columnSpacing) * 0.6 : column.width
                    Layout.alignment: Qt.AlignTop
                }
                ReviewInspector {
                    review: root.model
                    screen: screen
                    Layout.preferredWidth: root.wide ? (column.width - grid.columnSpacing) * 0.4 : column.width
                    Layout.alignment: Qt.AlignTop
                    onAddObjectRequested: {
                        namePrompt.text = root.model.nextObjectName
                        namePrompt.open()
                    }
                    onRenameRequested: {
                        root.model.objectName = root.model.selectedTrackName
                        root.model.renaming = true
                    }
                    onDeleteRequested: deletePrompt.open()
                }
            }

            TablePanel {
                review: root.model
                screen: screen
                Layout.fillWidth: true
            }

            Item { Layout.preferredHeight: 16 }
        }
    }

    NamePrompt {
        id: namePrompt
        objectName: "namePrompt"
        title: "Name new object"
        message: "This name appears on the track and in distance exports."
        confirmText: "Add object"
        onConfirmed: name => root.model.addObject(name)
    }

    NamePrompt {
        id: renamePrompt
        objectName: "renamePrompt"
        title: "Rename object"
        confirmText: "Save"
        visible: root.model.renaming
        text: root.model.objectName
        onConfirmed: name => {
            root.model.objectName = name
            root.model.renameSelected()
        }
        onClosed: root.model.renaming = false
    }

    Dialog {
        id: deletePrompt
        objectName: "deletePrompt"
        title: "Delete the selected object’s track?"
        modal: true
        anchors.centerIn: Overlay.overlay
        footer: DialogButtonBox {
            Button {
                objectName: "deletePrompt.cancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deletePrompt.confirm"
                text: "Delete track"
                palette.buttonText: SorvaneTheme.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    root.model.deleteTrack()
                    deletePrompt.close()
                }
            }
        }
    }

    GuideView {
        id: guide
    }

    ShareSheet {
        id: shareSheet
        objectName: "shareSheet"
        onDismissed: {
            if (root.model.shareURL.toString().length > 0)
                root.model.shareURL = ""
        }
    }

    Connections {
        target: root.model
        function onShareURLChanged() {
            if (root.model.shareURL.toString().length > 0)
                shareSheet.present(root.model.shareURL)
        }
    }

    MessageAlert {
        id: errorAlert
        objectName: "errorAlert"
        title: "Sorvane"
        message: root.model.error
        onDismissed: root.model.error = ""
    }
}
