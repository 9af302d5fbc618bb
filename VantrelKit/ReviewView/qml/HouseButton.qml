import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// A button of the house review: an optional symbol before its title, plain
// or prominent (filled with amber), or the symbol alone (the title then
// names it for screen readers and in a tooltip shown on hover and on
// keyboard focus). Space and Enter press it.
Button {
    id: button

    property string symbol
    property bool symbolOnly: false
    property bool prominent: false
    property color tint: HouseTheme.amber
    property real fontSize: 15

    readonly property color foreground: !enabled ? HouseTheme.secondaryText
                                                 : prominent ? HouseTheme.onAmber : tint

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 9
    horizontalPadding: symbolOnly ? 9 : 13
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    ToolTip.text: text
    ToolTip.visible: symbolOnly && (hovered || visualFocus)
    ToolTip.delay: 500

    contentItem: RowLayout {
        spacing: 7
        Glyph {
            visible: button.symbol.length > 0
            symbol: button.symbol
            tint: button.foreground
            side: 18
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            visible: !button.symbolOnly
            text: button.text
            color: button.foreground
            font.pixelSize: button.fontSize
            font.weight: button.prominent ? Font.DemiBold : Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        implicitWidth: 36
        implicitHeight: 36
        radius: 11
        color: {
            if (button.prominent)
                return button.enabled ? (button.down ? Qt.darker(HouseTheme.amber, 1.2) : HouseTheme.amber)
                                      : Qt.rgba(1, 1, 1, 0.12)
            return button.down ? Qt.rgba(1, 1, 1, 0.16)
                               : button.hovered ? Qt.rgba(1, 1, 1, 0.11) : Qt.rgba(1, 1, 1, 0.06)
        }
        border.width: button.visualFocus ? 2 : 0
        border.color: "white"
    }
}
