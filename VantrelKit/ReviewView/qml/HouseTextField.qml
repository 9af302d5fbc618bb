import QtQuick
import QtQuick.Controls
import VantrelKit

// A text field of the house review, named by its placeholder for screen
// readers.
TextField {
    id: field

    selectByMouse: true
    color: HouseTheme.primaryText
    placeholderTextColor: HouseTheme.secondaryText
    Accessible.name: placeholderText
    background: Rectangle {
        implicitHeight: 36
        implicitWidth: 160
        radius: 9
        color: HouseTheme.panelFill
        border.color: field.activeFocus ? HouseTheme.amber : HouseTheme.panelBorder
        border.width: field.activeFocus ? 2 : 1
    }
}
