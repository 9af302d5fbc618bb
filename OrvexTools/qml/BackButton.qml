import QtQuick
import QtQuick.Controls
import OrvexTools

// The way from a tool back to the chooser.
Button {
    id: back

    property color accent: "white"

    objectName: "backToTools"
    text: "Orvex Tools"
    flat: true
    hoverEnabled: true
    leftPadding: 8
    rightPadding: 14
    Accessible.name: text

    contentItem: Row {
        spacing: 4
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.left"
            color: back.accent
            size: 22
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: back.text
            color: back.accent
            font.pixelSize: 18
        }
    }
    background: Rectangle {
        radius: 10
        color: back.down ? Qt.rgba(1, 1, 1, 0.1) : back.hovered ? Qt.rgba(1, 1, 1, 0.06)
                                                             : "transparent"
        border.width: back.visualFocus ? 2 : 0
        border.color: back.accent
    }
}
