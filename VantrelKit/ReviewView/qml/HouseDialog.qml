import QtQuick
import QtQuick.Controls
import VantrelKit

// The frame of the house review's sheets: a modal card over the window with
// the title in the card's own type; Escape closes it.
Dialog {
    id: dialog

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, (Overlay.overlay ? Overlay.overlay.width : 460) - 32)
    padding: 20
    topPadding: 10
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: HouseTheme.houseBackground
        radius: 16
        border.color: HouseTheme.panelBorder
    }
    header: Label {
        text: dialog.title
        color: HouseTheme.primaryText
        font.pixelSize: 17
        font.bold: true
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 0
    }
}
