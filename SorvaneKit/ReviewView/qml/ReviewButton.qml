import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// A button of the review screen: an optional symbol before its title, or the
// symbol alone (then the title is its accessible name and its tooltip, which
// shows on hover and on keyboard focus, with the key that does the same).
Button {
    id: control

    property string symbol
    property bool symbolOnly: false
    // The key that does what the button does, named in the tooltip.
    property string keyHint
    readonly property string toolTipText: keyHint.length > 0 ? text + " (" + keyHint + ")" : text
    property color tint: control.destructive ? SorvaneTheme.red
                                             : (control.highlighted ? "black" : SorvaneTheme.primaryText)
    property bool destructive: false

    Accessible.name: text
    // A mouse pointer is always there on the desktop, whatever the platform
    // guesses; the tooltip and the hover shade need it.
    hoverEnabled: true
    display: symbolOnly ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
    padding: 8
    horizontalPadding: symbolOnly ? 10 : 14

    ToolTip {
        objectName: control.objectName + ".toolTip"
        text: control.toolTipText
        visible: control.symbolOnly && (control.hovered || control.visualFocus)
        delay: 500
    }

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
