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

    // Side by side from the width at which the inspector's narrowest useful
    // column still leaves the frame some room; the window's width alone
    // decides, so nothing that appears in the panels switches the layout.
    readonly property bool wide: width >= 760
    // Below this the toolbar's buttons show only their symbols, leaving the
    // title room to be read.
    readonly property bool compactToolbar: width < 600
    readonly property real inspectorWidth: Math.max(320, (column.width - grid.columnSpacing) * 0.4)
    // The frame with its controls fits in the visible part of the page below
    // the texts above it, so the playback controls are on screen from the
    // start: the frame shrinks in short windows (down to a size that still
    // shows something, below which the page scrolls).
    readonly property real workspaceHeight: Math.max(280, scroller.height - grid.y - 16)

    // Scrolls the page so that `target` is in view (or its top, when it is
    // taller than the page), once the layouts have taken in what changed:
    // layouts settle when the next frame is prepared, so the page scrolls
    // just after it.
    function reveal(target) {
        revealTimer.target = target
        revealTimer.restart()
    }
    Timer {
        id: revealTimer
        property Item target
        interval: 20
        onTriggered: {
            if (!target)
                return
            const flick = scroller.contentItem
            const top = target.mapToItem(column, 0, 0).y + column.y
            flick.contentY = screen.revealOffset(flick.contentY, flick.height, top - 8,
                                                 target.height + 16, flick.contentHeight)
        }
    }
    // What a tap or a new queued object changes: the reading and the queue
    // beside the frame, or below it when the panels are stacked.
    function revealResults() {
        reveal(root.wide ? grid : inspector)
    }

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
                symbolOnly: root.compactToolbar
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
                symbolOnly: root.compactToolbar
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
                    id: videoPanel
                    review: root.model
                    screen: screen
                    maximumHeight: root.workspaceHeight
                    // Wrapped texts report their one-line width as their
                    // natural one, so the split is given outright.
                    Layout.preferredWidth: root.wide ? column.width - grid.columnSpacing - root.inspectorWidth
                                                     : column.width
                    Layout.alignment: Qt.AlignTop
                    onFrameTapped: root.revealResults()
                }
                ReviewInspector {
                    id: inspector
                    objectName: "reviewInspector"
                    review: root.model
                    screen: screen
                    // Beside the frame it keeps to the frame's height, so the
                    // track button stays on screen however long the queue.
                    maximumHeight: root.wide ? root.workspaceHeight : Infinity
                    Layout.preferredWidth: root.wide ? root.inspectorWidth : column.width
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
        parent: videoPanel
        screen: screen
        title: "Name new object"
        message: "This name appears on the track and in distance exports."
        confirmText: "Add object"
        onConfirmed: name => {
            root.model.addObject(name)
            root.revealResults()
        }
    }

    NamePrompt {
        id: renamePrompt
        objectName: "renamePrompt"
        parent: videoPanel
        screen: screen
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

    ReviewDialog {
        id: deletePrompt
        objectName: "deletePrompt"
        parent: videoPanel
        title: "Delete the selected object’s track?"
        footer: DialogButtonBox {
            background: null
            padding: 16
            SorvaneButton {
                objectName: "deletePrompt.cancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            SorvaneButton {
                objectName: "deletePrompt.confirm"
                text: "Delete track"
                tint: SorvaneTheme.red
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
