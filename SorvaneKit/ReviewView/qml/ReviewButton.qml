import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// A button of the review screen: an optional symbol before its title, or the
// symbol alone (then the title is only its accessible name).
Button {
    id: control

    property string symbol
    property bool symbolOnly: false
    property color tint: control.destructive ? SorvaneTheme.red
                                             : (control.highlighted ? "black" : SorvaneTheme.primaryText)
    property bool destructive: false

    Accessible.name: text
    display: symbolOnly ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
    padding: 8
    horizontalPadding: symbolOnly ? 10 : 14

    background: Rectangle {
        implicitHeight: 34
        implicitWidth: 34
        radius: 9
        visible: !control.flat || control.down || control.hovered
        opacity: control.enabled ? 1 : 0.5
        color: control.highlighted
               ? (control.down ? Qt.darker(SorvaneTheme.mint, 1.2) : SorvaneTheme.mint)
               : Qt.rgba(1, 1, 1, control.down ? 0.18 : (control.hovered ? 0.12 : 0.08))
        border.color: control.visualFocus ? SorvaneTheme.mint : "transparent"
    }

    contentItem: RowLayout {
        spacing: 6
        opacity: control.enabled ? 1 : 0.4

        Glyph {
            visible: control.symbol.length > 0
            symbol: control.symbol
            tint: control.tint
            side: 18
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            visible: !control.symbolOnly
            text: control.text
            color: control.tint
            font: control.font
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
