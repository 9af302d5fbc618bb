import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// A button of the motion screens: optional symbol before the text, plain or
// prominent (filled with the tint), with a busy indicator in place of its
// content while `busy`.
Button {
    id: button

    property string symbol
    property color tint: SorvaneTheme.mint
    property bool prominent: false
    property bool busy: false
    property real fontSize: 16

    hoverEnabled: true
    padding: 12
    Accessible.name: text

    readonly property color foreground: !enabled ? SorvaneTheme.secondaryText
                                                 : prominent ? "#06231c" : tint

    contentItem: Item {
        implicitWidth: busy ? indicator.implicitWidth : row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, 24)
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy
            Glyph {
                visible: button.symbol.length > 0
                symbol: button.symbol
                tint: button.foreground
                side: 20
            }
            Label {
                text: button.text
                color: button.foreground
                font.pixelSize: button.fontSize
                font.weight: button.prominent ? Font.DemiBold : Font.Medium
            }
        }
        BusyIndicator {
            id: indicator
            anchors.centerIn: parent
            running: button.busy
            visible: button.busy
            implicitWidth: 28
            implicitHeight: 28
        }
    }
    background: Rectangle {
        radius: 12
        color: {
            if (button.prominent)
                return button.enabled ? (button.down ? Qt.darker(button.tint, 1.2) : button.tint)
                                      : Qt.rgba(1, 1, 1, 0.12)
            return button.down ? Qt.rgba(1, 1, 1, 0.14)
                               : button.hovered ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(1, 1, 1, 0.06)
        }
        border.width: button.visualFocus ? 2 : 0
        border.color: "white"
    }
}
