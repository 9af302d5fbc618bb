import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The objects of the current room filter matching the search, with their
// dimensions; a row selects its object.
HousePanel {
    id: inventory

    required property HouseReviewModel review
    required property HouseReviewPresenter screen

    Label {
        text: "Object inventory"
        color: HouseTheme.primaryText
        font.pixelSize: 18
        font.bold: true
    }
    HouseTextField {
        objectName: "inventorySearch"
        Layout.fillWidth: true
        placeholderText: "Search names or categories"
        text: inventory.review.search
        leftPadding: 34
        onTextEdited: inventory.review.search = text
        Glyph {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            symbol: "magnifyingglass"
            tint: HouseTheme.secondaryText
            side: 16
        }
    }

    Column {
        Layout.fillWidth: true
        spacing: 4

        Repeater {
            model: inventory.screen.inventory
            delegate: ItemDelegate {
                id: row

                required property string itemID
                required property string name
                required property string category
                required property string dimensions
                required property bool selected
                required property int index

                objectName: "inventoryRow" + index
                width: parent ? parent.width : 0
                padding: 8
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: name + ", " + category + ", " + dimensions
                Accessible.selected: selected
                onClicked: inventory.review.select(itemID)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                background: Rectangle {
                    radius: 12
                    color: row.selected ? Qt.rgba(1, 0.7, 0.27, 0.14)
                                        : row.down ? Qt.rgba(1, 1, 1, 0.1)
                                                   : row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                    border.width: row.visualFocus ? 2 : 0
                    border.color: HouseTheme.amber
                }
                contentItem: RowLayout {
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Label {
                            objectName: "inventoryName"
                            Layout.fillWidth: true
                            text: row.name
                            color: HouseTheme.primaryText
                            font.pixelSize: 15
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.category
                            color: HouseTheme.secondaryText
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "inventoryDimensions"
                            Layout.fillWidth: true
                            text: row.dimensions
                            color: HouseTheme.primaryText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    Glyph {
                        objectName: "inventorySelected"
                        visible: row.selected
                        symbol: "checkmark.circle.fill"
                        tint: HouseTheme.amber
                        side: 22
                    }
                }
            }
        }
    }

    Label {
        objectName: "inventoryEmpty"
        visible: inventory.screen.inventory.count === 0
        Layout.fillWidth: true
        text: "No objects in this selection. Try another room or mark one on the mesh."
        color: HouseTheme.secondaryText
        wrapMode: Text.Wrap
    }
}
