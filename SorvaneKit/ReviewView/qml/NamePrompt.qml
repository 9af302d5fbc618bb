import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// A modal prompt for an object's name: a title, an optional message, the
// "Object name" field, "Cancel" and a confirming button. The owner puts it
// over the frame, so the inspector stays readable.
// A name that trims to nothing cannot be confirmed, by button or by Enter.
ReviewDialog {
    id: prompt

    property string message
    property string confirmText
    property alias text: nameField.text
    required property ReviewPresenter screen
    readonly property bool acceptable: screen.isUsableName(nameField.text)
    signal confirmed(string name)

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
            color: SorvaneTheme.primaryText
            placeholderTextColor: SorvaneTheme.secondaryText
            Layout.fillWidth: true
            onAccepted: {
                if (prompt.acceptable)
                    prompt.accept()
            }
            background: Rectangle {
                implicitHeight: 36
                radius: 9
                color: SorvaneTheme.panelFill
                border.color: nameField.activeFocus ? SorvaneTheme.mint : SorvaneTheme.panelBorder
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        padding: 16
        SorvaneButton {
            objectName: prompt.objectName + ".cancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        SorvaneButton {
            objectName: prompt.objectName + ".confirm"
            text: prompt.confirmText
            prominent: true
            enabled: prompt.acceptable
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
