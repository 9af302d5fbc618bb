import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvexTools
import SorvaneKit
import VantrelKit

// The start screen: the three tools as cards. A chosen tool covers the whole
// screen; the chooser stays underneath until the tool asks to go back.
Item {
    id: root

    required property ToolChooserModel chooser

    // The tools' entry screens. Every one declares `signal tools()`, its way
    // back to the chooser; the house tool's also declares
    // `property url incomingURL`, which the chooser keeps equal to
    // incomingHouseURL in both directions.
    property Component motionToolView: SorvaneToolView {
        objectName: "sorvaneToolView"
    }
    property Component houseToolView: VantrelToolView {
        objectName: "vantrelToolView"
    }
    property Component objectToolView: VantrelObjectToolView {
        objectName: "vantrelObjectToolView"
    }

    readonly property bool toolOpen: chooser.selectedTool !== ""
    readonly property alias notice: notice
    readonly property alias openTool: cover.item

    function entryScreen(rawValue) {
        switch (rawValue) {
        case "motion": return motionToolView
        case "house": return houseToolView
        case "object": return objectToolView
        }
        return null
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // Glow of mint at 7.5 % opacity, clear at 750 points from the centre.
    Canvas {
        id: glow
        anchors.fill: parent
        visible: !root.toolOpen
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            const mint = root.chooser.mint
            const cx = width / 2
            const cy = height / 2
            const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, 750)
            gradient.addColorStop(0, Qt.rgba(mint.r, mint.g, mint.b, 0.075))
            gradient.addColorStop(1, Qt.rgba(mint.r, mint.g, mint.b, 0))
            ctx.clearRect(0, 0, width, height)
            ctx.fillStyle = gradient
            ctx.fillRect(0, 0, width, height)
        }
    }

    Flickable {
        id: page
        objectName: "chooserPage"
        anchors.fill: parent
        // Hidden under a tool, so that nothing here takes its clicks or focus.
        visible: !root.toolOpen
        contentWidth: width
        contentHeight: content.implicitHeight + 2 * margin
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        readonly property real margin: width >= 700 ? 40 : 20

        ColumnLayout {
            id: content
            width: Math.min(1180, page.width - 2 * page.margin)
            x: (page.width - width) / 2
            y: Math.max(page.margin, (page.height - implicitHeight) / 2)
            spacing: 36

            RowLayout {
                Layout.fillWidth: true
                spacing: 20

                Image {
                    objectName: "toolsIcon"
                    source: "icons/ToolsIcon.svg"
                    sourceSize: Qt.size(62, 62)
                    Layout.preferredWidth: 62
                    Layout.preferredHeight: 62
                    Layout.alignment: Qt.AlignTop
                    Accessible.ignored: true
                }
                Label {
                    objectName: "chooserTitle"
                    Layout.fillWidth: true
                    text: "Which Orvex Tool do you want to use?"
                    color: Theme.primaryText
                    font.family: Theme.roundedFamily
                    font.bold: true
                    font.pixelSize: page.width >= 700 ? 46 : 36
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            GridLayout {
                id: grid
                objectName: "toolGrid"
                Layout.fillWidth: true
                // As many columns of at least 280 points as fit, 24 apart.
                columns: Math.max(1, Math.floor((width + columnSpacing) / (280 + columnSpacing)))
                columnSpacing: 24
                rowSpacing: 24

                Repeater {
                    model: root.chooser.tools

                    delegate: ToolCard {
                        mint: root.chooser.mint
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: (grid.width - (grid.columns - 1) * grid.columnSpacing)
                                               / grid.columns
                        onClicked: root.chooser.choose(rawValue)
                    }
                }
            }

            Label {
                objectName: "chooserFootnote"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Camera + LiDAR · on-device processing"
                color: Theme.secondaryText
                font.pixelSize: 15
            }
        }
    }

    // The open tool, over the whole screen.
    Loader {
        id: cover
        objectName: "toolCover"
        anchors.fill: parent
        z: 1
        active: root.toolOpen
        sourceComponent: root.entryScreen(root.chooser.selectedTool)
        onLoaded: {
            root.handIncomingURL()
            item.forceActiveFocus()
        }
    }
    Connections {
        target: cover.item
        ignoreUnknownSignals: true
        function onTools() { root.chooser.closeTool() }
    }
    // The house file binding, both ways: the chooser's URL goes to the house
    // tool, and the tool's clearing it (once it has taken the file) comes back.
    function handIncomingURL() {
        if (chooser.selectedTool === "house" && cover.item)
            cover.item.incomingURL = chooser.incomingHouseURL
    }
    Connections {
        target: root.chooser
        function onIncomingHouseURLChanged() { root.handIncomingURL() }
    }
    Connections {
        target: root.chooser.selectedTool === "house" ? cover.item : null
        ignoreUnknownSignals: true
        function onIncomingURLChanged() { root.chooser.incomingHouseURL = cover.item.incomingURL }
    }

    HouseFileNotice {
        id: notice
        parent: Overlay.overlay
        accent: root.chooser.mint
        onClosed: root.chooser.dismissQueuedNotice()
    }
    Connections {
        target: root.chooser
        function onShowQueuedNoticeChanged() {
            if (root.chooser.showQueuedNotice)
                notice.open()
            else
                notice.close()
        }
    }
    Component.onCompleted: {
        if (chooser.showQueuedNotice)
            notice.open()
    }
}
