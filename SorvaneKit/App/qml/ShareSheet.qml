import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// Hands one file to the desktop: open it, show it in its folder, or copy its
// path. present(url) opens the sheet; closing it emits dismissed().
Popup {
    id: sheet

    readonly property alias item: share
    // What the last action came to, from the share item: a confirmation or
    // the reason it failed.
    readonly property alias notice: share.notice

    signal dismissed()

    function present(url) {
        share.url = url
        share.clearNotice()
        open()
    }

    objectName: "shareSheet"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, (Overlay.overlay ? Overlay.overlay.width : 440) - 32)
    padding: 20

    onClosed: dismissed()

    ShareItem {
        id: share
    }

    background: Rectangle {
        color: SorvaneTheme.background
        radius: 18
        border.color: SorvaneTheme.panelBorder
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Glyph {
                symbol: "doc"
                tint: SorvaneTheme.mint
                side: 26
            }
            Label {
                objectName: "shareFileName"
                Layout.fillWidth: true
                text: share.fileName
                color: SorvaneTheme.primaryText
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideMiddle
            }
        }
        SorvaneButton {
            objectName: "shareOpen"
            Layout.fillWidth: true
            text: "Open"
            enabled: share.valid
            onClicked: share.openFile()
        }
        SorvaneButton {
            objectName: "shareShowInFolder"
            Layout.fillWidth: true
            text: "Show in Folder"
            enabled: share.valid
            onClicked: share.showInFolder()
        }
        SorvaneButton {
            objectName: "shareCopyPath"
            Layout.fillWidth: true
            text: "Copy Path"
            enabled: share.valid
            onClicked: share.copyPath()
        }
        Label {
            objectName: "shareNotice"
            Layout.fillWidth: true
            visible: sheet.notice.length > 0
            text: sheet.notice
            color: share.failed ? SorvaneTheme.orange : SorvaneTheme.mint
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        SorvaneButton {
            objectName: "shareDone"
            Layout.fillWidth: true
            text: "Done"
            prominent: true
            onClicked: sheet.close()
        }
    }
}
