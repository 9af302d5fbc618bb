import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VantrelKit

// The name and notes of the selected item or of the house, saved together.
HouseDialog {
    id: sheet

    required property HouseReviewPresenter screen

    objectName: "editorSheet"
    title: screen.editTitle
    onOpened: {
        nameField.text = screen.editName
        notesField.text = screen.editNotes
        nameField.forceActiveFocus(Qt.TabFocusReason)
        nameField.selectAll()
    }
    onAccepted: screen.saveEdit(nameField.text, notesField.text)
    onRejected: screen.cancelEdit()

    Connections {
        target: sheet.screen
        function onEditChanged() {
            if (sheet.screen.editing)
                sheet.open()
            else
                sheet.close()
        }
    }

    contentItem: ColumnLayout {
        spacing: 10
        HouseTextField {
            id: nameField
            objectName: "editorName"
            Layout.fillWidth: true
            placeholderText: sheet.screen.editNameLabel
            onAccepted: sheet.accept()
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 110
            TextArea {
                id: notesField
                objectName: "editorNotes"
                placeholderText: "Notes"
                Accessible.name: "Notes"
                wrapMode: TextEdit.Wrap
                color: HouseTheme.primaryText
                placeholderTextColor: HouseTheme.secondaryText
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: saveButton
                background: Rectangle {
                    radius: 9
                    color: HouseTheme.panelFill
                    border.color: notesField.activeFocus ? HouseTheme.amber : HouseTheme.panelBorder
                    border.width: notesField.activeFocus ? 2 : 1
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: "Names appear in house files, 3D box models, and object inventory exports."
            color: HouseTheme.secondaryText
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtonBox {
        background: null
        padding: 16
        HouseButton {
            objectName: "editorCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        HouseButton {
            id: saveButton
            objectName: "editorSave"
            text: "Save"
            prominent: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
