import QtQuick
import QtQuick.Layouts
import SorvaneKit

// The card that holds each piece of a motion screen: inner spacing and a
// translucent background.
Rectangle {
    id: panel

    default property alias content: column.data
    property real padding: 18
    property alias spacing: column.spacing

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 18
    color: SorvaneTheme.panelFill
    border.color: SorvaneTheme.panelBorder
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: panel.padding
        spacing: 10
    }
}
