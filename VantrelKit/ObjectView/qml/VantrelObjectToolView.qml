import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The object tool's entry screen: the stored objects, the demo, and the
// object opened from them in review (over the library until it closes).
Rectangle {
    id: view
    objectName: "vantrelObjectToolView"

    property ObjectLibraryModel library: ObjectLibraryModel {
        objectName: "objectLibrary"
    }

    // The way back to the tool chooser.
    signal tools()

    color: HouseTheme.houseBackground
    palette.highlight: HouseTheme.amber

    Component.onCompleted: library.reload()

    // Keeps the item that took the keyboard focus in view on short windows.
    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y + column.y
        if (top < page.contentY)
            page.contentY = Math.max(0, top - 16)
        else if (top + item.height > page.contentY + page.height)
            page.contentY = Math.min(page.contentHeight - page.height,
                                     top + item.height - page.height + 16)
    }
    // Objects added meanwhile appear when the program becomes active.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                view.library.reload()
        }
    }

    Flickable {
        id: page
        objectName: "objectPage"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        visible: view.library.review === null && !view.library.scanning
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
                // button while the library is in view; an open alert takes
                // Escape first.
                Shortcut {
                    sequences: ["Esc", StandardKey.Back]
                    enabled: view.visible && page.visible
                    onActivated: view.tools()
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "objectToolTitle"
                    text: "Vantrel"
                    color: HouseTheme.primaryText
                    font.pixelSize: 17
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                // Balances the back button so that the title stays centred.
                Item { implicitWidth: 120 }
            }

            // Introduction.
            HousePanel {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            spacing: 6
                            Glyph {
                                symbol: "cube"
                                tint: HouseTheme.amber
                                side: 16
                            }
                            Label {
                                text: "SINGLE OBJECT · REAL SURFACES"
                                color: HouseTheme.amber
                                font.pixelSize: 12
                                font.bold: true
                                font.letterSpacing: 1
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Every angle of an object."
                            color: HouseTheme.primaryText
                            font.pixelSize: 30
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Fit a region around one object, then walk around it at several heights. Capture its actual surface as a 3D model."
                            color: HouseTheme.primaryText
                            font.pixelSize: 16
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Choose Colored or Pure LiDAR before scanning. Visible details depend on the sensor, light, surface, distance, and coverage."
                            color: HouseTheme.secondaryText
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "deviceNote"
                            Layout.fillWidth: true
                            text: view.library.deviceNote
                            color: HouseTheme.secondaryText
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                    }
                    Glyph {
                        Layout.alignment: Qt.AlignTop
                        visible: column.width > 420
                        symbol: "cube.transparent"
                        tint: HouseTheme.amber
                        side: 64
                    }
                }
            }

            // The ways to an object.
            HousePanel {
                Layout.fillWidth: true
                SorvaneButton {
                    id: scanButton
                    objectName: "scanObject"
                    Layout.fillWidth: true
                    text: "Scan an object"
                    symbol: "viewfinder"
                    tint: HouseTheme.amber
                    prominent: true
                    fontSize: 18
                    onClicked: view.library.scan()
                }
                SorvaneButton {
                    objectName: "tryDemo"
                    Layout.fillWidth: true
                    text: "Try a sculpture demo"
                    symbol: "cube.transparent"
                    tint: HouseTheme.amber
                    enabled: !view.library.working
                    onClicked: view.library.demo()
                }
            }

            // The objects.
            HousePanel {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: "Your objects"
                        color: HouseTheme.primaryText
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        objectName: "objectWorking"
                        visible: view.library.working
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                }

                ColumnLayout {
                    objectName: "emptyObjects"
                    visible: view.library.loaded && view.library.count === 0
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 8
                    Glyph {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "cube.transparent"
                        tint: HouseTheme.secondaryText
                        side: 40
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Scan your first object"
                        color: HouseTheme.primaryText
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "Choose colored or pure LiDAR, capture all sides, then review and export the model."
                        color: HouseTheme.secondaryText
                        wrapMode: Text.Wrap
                    }
                }

                Repeater {
                    model: view.library.objects
                    delegate: ItemDelegate {
                        id: row

                        required property var modelData
                        required property int index

                        objectName: "object" + index
                        Layout.fillWidth: true
                        padding: 10
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        enabled: !view.library.working
                        Accessible.name: modelData.name
                        onClicked: view.library.open(modelData.id)
                        onActiveFocusChanged: if (activeFocus) view.reveal(row)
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
                                symbol: "cube"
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
                                    objectName: "objectDetail"
                                    Layout.fillWidth: true
                                    text: row.modelData.detail
                                    color: HouseTheme.secondaryText
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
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
            }
        }
    }

    // The scan, over the library until it closes; a saved object then
    // opens in review.
    Loader {
        id: scanning
        objectName: "objectScanning"
        anchors.fill: parent
        active: view.library.scanning
        visible: active
        sourceComponent: ObjectScanView {
            onSaved: {
                view.library.scanSaved(model)
                Qt.callLater(view.library.closeScan)
            }
            onClosed: Qt.callLater(view.library.closeScan)
        }
        onLoaded: item.takeFocus()
        // The keys go back to the button that opened it (a saved object's
        // review then takes them).
        onActiveChanged: if (!active) scanButton.forceActiveFocus(Qt.TabFocusReason)
    }

    // The opened object's review, over the library until it closes.
    Loader {
        id: opened
        objectName: "openedObject"
        anchors.fill: parent
        active: view.library.review !== null
        visible: active
        sourceComponent: ObjectReviewView {
            review: view.library.review
            onClosed: view.library.closeReview()
        }
        onLoaded: item.takeFocus()
    }

    MessageAlert {
        objectName: "objectAlert"
        title: "Vantrel"
        message: view.library.error
        onDismissed: view.library.error = ""
    }
}
