import QtQuick
import QtQuick.Controls
import OrvexTools

// The alert shown when a house file arrives while another tool is open.
Dialog {
    id: notice

    property color accent: "white"

    objectName: "houseFileReadyNotice"
    title: "House file ready"
    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    leftPadding: 24
    rightPadding: 24
    topPadding: 8
    bottomPadding: 20

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    background: Rectangle {
        radius: 20
        color: "#17232c"
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    header: Label {
        text: notice.title
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
        horizontalAlignment: Text.AlignHCenter
        // One line, neither wrapped nor elided: either makes the header's
        // height follow the width that the dialog gives it from its own size,
        // and the two never settle while the window is resized. The title
        // fits the narrowest window.
        color: Theme.primaryText
        font.pixelSize: 19
        font.bold: true
    }
    contentItem: Label {
        objectName: "houseFileReadyMessage"
        text: "After finishing with the current tool, return to Orvex Tools to open this house in Nestorvale."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.primaryText
        font.pixelSize: 15
        lineHeight: 1.15
    }
    footer: DialogButtonBox {
        alignment: Qt.AlignHCenter
        bottomPadding: 16
        background: null

        Button {
            id: ok
            objectName: "houseFileReadyOK"
            text: "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            implicitWidth: 160
            implicitHeight: 40
            contentItem: Label {
                text: ok.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: notice.accent
                font.pixelSize: 16
                font.bold: true
            }
            background: Rectangle {
                radius: 12
                color: ok.down ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(1, 1, 1, ok.hovered ? 0.1 : 0.06)
                border.width: ok.visualFocus ? 2 : 0
                border.color: notice.accent
            }
        }
    }
}
