import QtQuick
import QtQuick.Controls
import SorvaneKit

// The heading of a group of menu entries; takes no room while hidden.
Item {
    property alias text: label.text

    implicitWidth: label.implicitWidth
    implicitHeight: visible ? label.implicitHeight : 0

    Label {
        id: label
        leftPadding: 12
        topPadding: 6
        bottomPadding: 4
        font.pixelSize: 11
        font.bold: true
        color: SorvaneTheme.secondaryText
    }
}
