import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// A modal prompt for an object's name: a title, an optional message, the
// "Object name" field, "Cancel" and a confirming button.
Dialog {
    id: prompt

    property string message
    property string confirmText
    property alias text: nameField.text
    signal confirmed(string name)

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 40)
    closePolicy: Popup.CloseOnEscape

    onAccepted: confirmed(nameField.text)
    onOpened: {
        nameField.forceActiveFocus()
        nameField.selectAll()
    }

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            visible: prompt.message.length > 0
            text: prompt.message
            wrapMode: Text.WordWrap
            color: SorvaneTheme.secondaryText
            Layout.fillWidth: true
        }
        TextField {
            id: nameField
            objectName: prompt.objectName + ".field"
            placeholderText: "Object name"
            Accessible.name: "Object name"
            selectByMouse: true
            Layout.fillWidth: true
            onAccepted: prompt.accept()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: prompt.objectName + ".cancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: prompt.objectName + ".confirm"
            text: prompt.confirmText
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
