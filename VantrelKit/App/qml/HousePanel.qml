import QtQuick
import QtQuick.Layouts
import VantrelKit

// The container of every block of a house screen: inner spacing on a faint
// white card with a fine outline.
Rectangle {
    id: panel

    default property alias content: column.data
    property real padding: 18
    property alias spacing: column.spacing

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 22
    color: HouseTheme.panelFill
    border.color: HouseTheme.panelBorder
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: panel.padding
        spacing: 10
    }
}
