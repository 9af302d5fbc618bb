import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvexTools

// One tool on the chooser: icon, title, description and the arrow badge.
Button {
    id: card

    required property string rawValue
    required property string title
    required property string iconAsset
    required property string description
    required property string accessibilityLabel
    required property string identifier
    property color mint: "white"

    objectName: identifier
    text: title
    padding: 24
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    // Desktop users open a focused card with Enter as well as Space.
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    background: Rectangle {
        radius: 30
        color: card.down ? Qt.rgba(1, 1, 1, 0.09)
                         : card.hovered ? Qt.rgba(1, 1, 1, 0.06) : Theme.cardFill
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? card.mint
                                       : Qt.rgba(card.mint.r, card.mint.g, card.mint.b, 0.22)
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 8

            Image {
                objectName: "toolIcon"
                source: "icons/" + card.iconAsset + ".svg"
                sourceSize: Qt.size(124, 124)
                Layout.preferredWidth: 124
                Layout.preferredHeight: 124
                Accessible.ignored: true
            }
            Item {
                Layout.fillWidth: true
            }
            Rectangle {
                objectName: "arrowBadge"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 48
                implicitHeight: 48
                radius: width / 2
                color: Qt.rgba(card.mint.r, card.mint.g, card.mint.b, 0.08)

                Symbol {
                    anchors.centerIn: parent
                    name: "arrow.up.right"
                    color: card.mint
                    size: 22
                }
            }
        }
        Label {
            objectName: "toolTitle"
            Layout.fillWidth: true
            text: card.title
            color: Theme.primaryText
            font.family: Theme.roundedFamily
            font.pixelSize: 30
            font.bold: true
            elide: Text.ElideRight
        }
        Label {
            objectName: "toolDescription"
            Layout.fillWidth: true
            text: card.description
            color: Theme.secondaryText
            font.pixelSize: 17
            wrapMode: Text.WordWrap
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
