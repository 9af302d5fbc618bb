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
    palette.button: highlighted ? SorvaneTheme.mint : Qt.rgba(1, 1, 1, 0.08)
    palette.buttonText: tint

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
