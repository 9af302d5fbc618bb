import QtQuick
import QtQuick.Controls
import SorvaneKit

// The frame of the review screen's dialogs, drawn like the program's alerts:
// the dark rounded card, the title in the card's own type, and room to
// breathe. It centres on its parent and keeps inside the window.
Dialog {
    id: dialog

    modal: true
    anchors.centerIn: parent
    margins: 12
    width: Math.min(420, (Overlay.overlay ? Overlay.overlay.width : 420) - 40)
    padding: 20
    topPadding: 8
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: SorvaneTheme.background
        radius: 16
        border.color: SorvaneTheme.panelBorder
    }
    header: Label {
        text: dialog.title
        color: SorvaneTheme.primaryText
        font.pixelSize: 17
        font.bold: true
        wrapMode: Text.Wrap
        padding: 20
        topPadding: 18
        bottomPadding: 0
    }
}
