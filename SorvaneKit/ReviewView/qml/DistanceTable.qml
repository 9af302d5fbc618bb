import QtQuick
import QtQuick.Controls
import SorvaneKit

// The selected object's rows under a fixed header; wider than the panel on
// small screens, so it scrolls sideways as a whole.
Flickable {
    id: table

    required property ReviewModel review
    readonly property var columns: [
        { title: "Frame", width: 70 },
        { title: "Time (s)", width: 95 },
        { title: "Distance (m)", width: 115 },
        { title: "Axial (m)", width: 115 },
        { title: "Depth quality", width: 100 },
        { title: "Track", width: 95 },
        { title: "Status", width: 215 }
    ]
    readonly property real rowWidth: 805
    property alias list: rowList

    clip: true
    contentWidth: rowWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.horizontal: ScrollBar { policy: table.width < table.rowWidth ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    Rectangle {
        id: header
        width: table.rowWidth
        height: 30
        color: SorvaneTheme.tableHeader

        Row {
            anchors.fill: parent
            Repeater {
                model: table.columns
                Label {
                    required property var modelData
                    width: modelData.width
                    height: header.height
                    leftPadding: 8
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.title
                    font.pixelSize: 12
                    font.bold: true
                    color: SorvaneTheme.primaryText
                }
            }
        }
    }

    ListView {
        id: rowList
        objectName: "distanceTable"
        y: header.height
        width: table.rowWidth
        height: table.height - header.height
        clip: true
        model: table.review.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // The current frame's row stays in view while stepping or playing.
        function showCurrentFrame() {
            const index = table.review.rows.indexOfFrame(table.review.frameIndex)
            if (index >= 0)
                positionViewAtIndex(index, ListView.Contain)
        }
        Connections {
            target: table.review
            function onFrameIndexChanged() { rowList.showCurrentFrame() }
        }
        Connections {
            target: table.review.rows
            function onCountChanged() { rowList.showCurrentFrame() }
        }

        delegate: AbstractButton {
            id: row

            required property int index
            required property int frame
            required property string frameText
            required property string timeText
            required property bool hasDistance
            required property string distanceText
            required property string axialText
            required property string qualityText
            required property string trackText
            required property string status
            required property bool statusOk

            objectName: "distanceRow." + frame
            width: table.rowWidth
            height: 26
            Accessible.name: "Frame " + frameText
            onClicked: {
                table.review.playing = false
                table.review.seek(frame)
            }

            background: Rectangle {
                color: row.frame === table.review.frameIndex ? Qt.rgba(SorvaneTheme.mint.r, SorvaneTheme.mint.g, SorvaneTheme.mint.b, 0.12)
                     : row.frame % 2 === 0 ? Qt.rgba(1, 1, 1, 0.02) : "transparent"
            }

            contentItem: Row {
                Repeater {
                    model: [
                        { text: row.frameText, color: SorvaneTheme.primaryText },
                        { text: row.timeText, color: SorvaneTheme.primaryText },
                        { text: row.distanceText, color: row.hasDistance ? SorvaneTheme.mint : SorvaneTheme.secondaryText },
                        { text: row.axialText, color: SorvaneTheme.primaryText },
                        { text: row.qualityText, color: SorvaneTheme.primaryText },
                        { text: row.trackText, color: SorvaneTheme.primaryText },
                        { text: row.status, color: row.statusOk ? SorvaneTheme.secondaryText : SorvaneTheme.orange }
                    ]
                    Label {
                        required property int index
                        required property var modelData
                        width: table.columns[index].width
                        height: row.height
                        leftPadding: 8
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: modelData.text
                        color: modelData.color
                        font.family: SorvaneTheme.monospaceFamily
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
