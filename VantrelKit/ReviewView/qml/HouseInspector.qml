import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The selected item's measured dimensions in the chosen unit, where it
// belongs and where its box came from, with what can be done to it; and
// the house's capture notes.
HousePanel {
    id: inspector

    required property HouseReviewModel review
    required property HouseReviewPresenter screen

    RowLayout {
        spacing: 6
        Glyph {
            symbol: "ruler"
            tint: HouseTheme.amber
            side: 16
        }
        Label {
            text: "DIMENSIONS"
            color: HouseTheme.amber
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1
        }
    }

    ColumnLayout {
        objectName: "inspectorEmpty"
        visible: !inspector.screen.hasSelection
        Layout.fillWidth: true
        spacing: 6
        Glyph {
            symbol: "hand.tap"
            tint: HouseTheme.secondaryText
            side: 32
        }
        Label {
            Layout.fillWidth: true
            text: "Get to know your space."
            color: HouseTheme.primaryText
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "Tap furniture in the model, video, or object inventory to see its measured dimensions."
            color: HouseTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }

    ColumnLayout {
        objectName: "inspectorItem"
        visible: inspector.screen.hasSelection
        Layout.fillWidth: true
        spacing: 6
        Label {
            objectName: "inspectorName"
            Layout.fillWidth: true
            text: inspector.screen.selectedName
            color: HouseTheme.primaryText
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "inspectorCategory"
            Layout.fillWidth: true
            text: inspector.screen.selectedCategory
            color: HouseTheme.secondaryText
            wrapMode: Text.Wrap
        }
        Column {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: inspector.screen.dimensionRows
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    width: parent ? parent.width : 0
                    spacing: 12
                    Label {
                        objectName: "dimensionLabel" + parent.index
                        text: parent.modelData.label
                        color: HouseTheme.secondaryText
                        font.pixelSize: 15
                    }
                    Label {
                        objectName: "dimensionValue" + parent.index
                        Layout.fillWidth: true
                        text: parent.modelData.value
                        color: HouseTheme.primaryText
                        font.pixelSize: 17
                        font.bold: true
                        horizontalAlignment: Text.AlignRight
                    }
                }
            }
        }
        RowLayout {
            visible: inspector.screen.selectedRoomName.length > 0
            spacing: 6
            Glyph {
                symbol: "door.left.hand.open"
                tint: HouseTheme.secondaryText
                side: 16
            }
            Label {
                objectName: "inspectorRoom"
                text: inspector.screen.selectedRoomName
                color: HouseTheme.primaryText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Label {
            objectName: "inspectorOrigin"
            Layout.fillWidth: true
            text: inspector.screen.originText
            color: HouseTheme.secondaryText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            HouseButton {
                objectName: "findInVideo"
                visible: inspector.screen.hasVideo
                text: "Find in video"
                symbol: "video"
                enabled: !inspector.review.findingVideo
                onClicked: {
                    inspector.screen.view = "Video"
                    inspector.review.findInVideo()
                }
            }
            HouseButton {
                objectName: "editItem"
                text: "Edit name and notes"
                symbol: "square.and.pencil"
                onClicked: inspector.screen.editItem(inspector.review.selectedID)
            }
            HouseButton {
                objectName: "removeItem"
                visible: inspector.screen.selectedIsObject
                text: "Remove"
                symbol: "trash"
                tint: HouseTheme.red
                onClicked: inspector.screen.requestRemove(inspector.review.selectedID)
            }
        }
    }

    Label {
        Layout.fillWidth: true
        text: "Bounding-box dimensions are estimates. Check important measurements with a tape measure."
        color: HouseTheme.secondaryText
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        objectName: "captureNotes"
        visible: inspector.screen.captureNotes.length > 0
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            spacing: 6
            Glyph {
                symbol: "info.circle"
                tint: HouseTheme.amber
                side: 16
            }
            Label {
                text: "Capture notes"
                color: HouseTheme.primaryText
                font.bold: true
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Repeater {
                model: inspector.screen.captureNotes
                delegate: Label {
                    required property string modelData
                    width: parent ? parent.width : 0
                    text: "· " + modelData
                    color: HouseTheme.secondaryText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
