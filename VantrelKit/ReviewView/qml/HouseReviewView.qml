import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// One saved house under review: the map or the reference video, the
// inspector of the selected item, the rooms and the object inventory, with
// the sheets that edit, remove, rename, export and share. Everything shown
// comes from the review model through its presenter; every action is a
// call on them.
Rectangle {
    id: root

    required property HouseReviewModel review
    // Back to the library (the owner saves and closes the review).
    signal library()

    // Side by side from the width at which the inspector's column still
    // leaves the map a useful size; the window's width alone decides.
    readonly property bool wide: width >= 900
    readonly property alias screen: presenter

    objectName: "houseReviewView"
    color: HouseTheme.houseBackground

    HouseReviewPresenter {
        id: presenter
        model: root.review
    }

    Component.onCompleted: review.loadVideo()
    Component.onDestruction: {
        if (review)
            review.stop()
    }

    // The keyboard starts on the way back, as on every screen of the tool.
    function takeFocus() {
        toolbar.libraryButton.forceActiveFocus(Qt.TabFocusReason)
    }

    function goBack() {
        if (!root.review.working)
            root.library()
    }

    // Escape and the desktop's Back key, under the Library button's rule; an
    // open sheet or menu takes Escape first.
    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: root.visible && !root.review.working && !presenter.scanning
        onActivated: root.goBack()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // Out of the keyboard's way (and not drawn) under the scan screen.
        visible: !presenter.scanning

        HouseReviewToolbar {
            id: toolbar
            Layout.fillWidth: true
            review: root.review
            screen: presenter
            compact: root.width < 560
            onLibrary: root.goBack()
            onGuide: guide.open()
        }

        ScrollView {
            id: scroller
            objectName: "reviewScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                id: column
                x: 16
                width: scroller.availableWidth - 32
                spacing: 14

                Item { Layout.preferredHeight: 2 }

                HouseReviewHeader {
                    Layout.fillWidth: true
                    review: root.review
                    screen: presenter
                }

                GridLayout {
                    id: grid
                    Layout.fillWidth: true
                    columns: root.wide ? 2 : 1
                    columnSpacing: 14
                    rowSpacing: 14

                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: root.wide ? (column.width - grid.columnSpacing) * 0.58
                                                         : column.width
                        spacing: 10

                        HouseSegmented {
                            objectName: "reviewPanelChoice"
                            Layout.fillWidth: true
                            Layout.maximumWidth: 360
                            accessibleName: "Show"
                            titles: ["Map", "Video"]
                            currentIndex: presenter.view === "Video" ? 1 : 0
                            onActivated: index => presenter.view = index === 1 ? "Video" : "Map"
                        }
                        HouseMapPanel {
                            id: mapPanel
                            objectName: "mapPanel"
                            visible: presenter.view === "Map"
                            Layout.fillWidth: true
                            review: root.review
                            screen: presenter
                            maximumViewHeight: Math.max(260, scroller.height - 260)
                        }
                        HouseVideoPanel {
                            objectName: "videoPanel"
                            visible: presenter.view === "Video"
                            Layout.fillWidth: true
                            review: root.review
                            screen: presenter
                            maximumPictureHeight: Math.max(220, scroller.height - 200)
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: root.wide ? (column.width - grid.columnSpacing) * 0.42
                                                         : column.width
                        spacing: 14

                        HouseInspector {
                            objectName: "inspector"
                            Layout.fillWidth: true
                            review: root.review
                            screen: presenter
                        }
                        HouseRooms {
                            objectName: "rooms"
                            Layout.fillWidth: true
                            review: root.review
                            screen: presenter
                        }
                        HouseInventory {
                            objectName: "inventory"
                            Layout.fillWidth: true
                            review: root.review
                            screen: presenter
                        }
                    }
                }

                Item { Layout.preferredHeight: 16 }
            }
        }
    }

    HouseEditorSheet {
        screen: presenter
    }

    HouseDialog {
        id: removeSheet
        objectName: "removeConfirmation"
        title: presenter.removeTitle
        onOpened: cancelRemove.forceActiveFocus(Qt.TabFocusReason)
        onRejected: presenter.cancelRemove()

        Label {
            width: parent ? parent.width : implicitWidth
            text: "Removes the editable object from the map and inventory. The original surface mesh and reference video are kept."
            color: HouseTheme.secondaryText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            background: null
            padding: 16
            HouseButton {
                id: cancelRemove
                objectName: "cancelRemove"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            HouseButton {
                objectName: "confirmRemove"
                text: "Remove object"
                tint: HouseTheme.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: presenter.confirmRemove()
            }
        }
    }

    HouseDialog {
        id: renameSheet
        objectName: "renameRoom"
        title: "Rename room"
        onOpened: {
            roomNameField.text = presenter.roomName
            roomNameField.forceActiveFocus(Qt.TabFocusReason)
            roomNameField.selectAll()
        }
        onAccepted: presenter.saveRoomName(roomNameField.text)
        onRejected: presenter.cancelRoomRename()

        HouseTextField {
            id: roomNameField
            objectName: "roomNameField"
            width: parent ? parent.width : implicitWidth
            placeholderText: "Room name"
            onAccepted: renameSheet.accept()
        }
        footer: DialogButtonBox {
            background: null
            padding: 16
            HouseButton {
                objectName: "cancelRoomName"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            HouseButton {
                objectName: "saveRoomName"
                text: "Save"
                prominent: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    // The sheets follow the presenter's state; closing one by Escape or
    // Cancel rejects it, which clears that state.
    Connections {
        target: presenter
        function onRemovingChanged() {
            if (presenter.removingID.length > 0)
                removeSheet.open()
            else
                removeSheet.close()
        }
        function onRenamingChanged() {
            if (presenter.renamingRoomID.length > 0)
                renameSheet.open()
            else
                renameSheet.close()
        }
    }

    MessageAlert {
        objectName: "reviewAlert"
        title: "Nestorvale"
        message: root.review.error
        onDismissed: root.review.error = ""
    }

    ShareSheet {
        id: shareSheet
        objectName: "reviewShareSheet"
        onDismissed: {
            if (root.review.share.length > 0)
                root.review.share = ""
        }
    }
    Connections {
        target: presenter
        function onShareChanged() {
            if (presenter.shareURL.toString().length > 0)
                shareSheet.present(presenter.shareURL)
        }
    }

    HouseGuideView {
        id: guide
        objectName: "reviewGuide"
    }

    // Adding rooms to this house or recording one again, over the review
    // until the scan closes; a saved scan replaces the house shown.
    Loader {
        id: scanScreen
        objectName: "scanScreen"
        anchors.fill: parent
        active: presenter.scanning
        visible: active
        sourceComponent: HouseScanView {
            existing: presenter.scanHouseID
            replacing: presenter.scanRoomID
            onSaved: {
                presenter.scanSaved(model)
                Qt.callLater(presenter.closeScan)
            }
            onClosed: Qt.callLater(presenter.closeScan)
        }
        onLoaded: item.takeFocus()
        onActiveChanged: if (!active) root.takeFocus()
    }
}
