import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// The alert that shows one failure: a title, the message as it came, and
// "OK". It opens by itself when a message arrives; closing it emits
// dismissed(), upon which the owner clears its error.
Dialog {
    id: alert

    property string message

    signal dismissed()

    objectName: "messageAlert"
    title: "Sorvane"
    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (Overlay.overlay ? Overlay.overlay.width : 420) - 40)
    padding: 20
    topPadding: 8

    onMessageChanged: if (message.length > 0 && !opened) open()
    Component.onCompleted: if (message.length > 0) open()
    onClosed: dismissed()

    background: Rectangle {
        color: SorvaneTheme.background
        radius: 16
        border.color: SorvaneTheme.panelBorder
    }
    header: Label {
        text: alert.title
        color: SorvaneTheme.primaryText
        font.pixelSize: 17
        font.bold: true
        wrapMode: Text.Wrap
        padding: 20
    topPadding: 8
        bottomPadding: 0
    }

    Label {
        objectName: "alertMessage"
        width: parent ? parent.width : implicitWidth
        text: alert.message
        wrapMode: Text.Wrap
        color: SorvaneTheme.primaryText
    }

    footer: DialogButtonBox {
        background: null
        SorvaneButton {
            objectName: "alertOK"
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
