import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VantrelKit

// A choice of one among a few titles, shown side by side: the chosen one
// filled with amber. Each title is a button of its own (Tab, Space, Enter);
// choosing one emits activated(index).
RowLayout {
    id: control

    property var titles: []
    property int currentIndex: 0
    property string accessibleName
    signal activated(int index)

    spacing: 4

    Repeater {
        model: control.titles
        delegate: Button {
            id: segment

            required property string modelData
            required property int index
            readonly property bool chosen: index === control.currentIndex

            objectName: control.objectName + "." + index
            Layout.fillWidth: true
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            padding: 8
            text: modelData
            Accessible.role: Accessible.RadioButton
            Accessible.name: control.accessibleName + ": " + modelData
            Accessible.checked: chosen
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: control.activated(index)

            contentItem: Label {
                text: segment.text
                color: segment.chosen ? HouseTheme.onAmber : HouseTheme.primaryText
                font.pixelSize: 14
                font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                implicitHeight: 34
                radius: 10
                color: segment.chosen ? HouseTheme.amber
                                      : segment.hovered ? Qt.rgba(1, 1, 1, 0.11) : Qt.rgba(1, 1, 1, 0.06)
                border.width: segment.visualFocus ? 2 : 0
                border.color: "white"
            }
        }
    }
}
