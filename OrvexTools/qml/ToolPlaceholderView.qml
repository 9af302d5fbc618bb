import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvexTools

// Entry screen of a tool whose own screens are not in this version yet: it
// says so plainly and leads back to the chooser.
Rectangle {
    id: view

    // The way back to the chooser (the chooser connects it as onTools).
    signal tools()

    property string title
    property string description
    property string iconAsset
    property color accent: "white"
    // What this version of the tool can and cannot do yet.
    property string availability
    // Further content below the availability text.
    default property alias extraContent: extra.data

    color: Theme.background

    BackButton {
        id: back
        x: 16
        y: 16
        accent: view.accent
        onClicked: view.tools()
    }
    // Escape and the desktop's Back key (Alt+Left) do what the back button
    // does, whenever it could be clicked; an open popup takes Escape first.
    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: view.visible && back.enabled
        onActivated: back.clicked()
    }

    Flickable {
        id: page
        anchors.fill: parent
        anchors.topMargin: back.y + back.height + 8
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(640, page.width - 48)
            x: (page.width - width) / 2
            y: Math.max(32, (page.height - implicitHeight) / 2 - 40)
            spacing: 16

            Image {
                Layout.alignment: Qt.AlignHCenter
                source: view.iconAsset === "" ? "" : "icons/" + view.iconAsset + ".svg"
                sourceSize: Qt.size(96, 96)
                Layout.preferredWidth: 96
                Layout.preferredHeight: 96
                Accessible.ignored: true
            }
            Label {
                objectName: "placeholderTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: view.title
                color: Theme.primaryText
                font.family: Theme.roundedFamily
                font.pixelSize: 36
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: view.description
                color: Theme.secondaryText
                font.pixelSize: 17
                wrapMode: Text.WordWrap
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: availabilityText.implicitHeight + 36
                radius: 18
                color: Theme.cardFill
                border.color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.3)

                Label {
                    id: availabilityText
                    objectName: "placeholderAvailability"
                    anchors.fill: parent
                    anchors.margins: 18
                    text: view.availability
                    color: Theme.primaryText
                    font.pixelSize: 16
                    lineHeight: 1.15
                    wrapMode: Text.WordWrap
                }
            }
            ColumnLayout {
                id: extra
                Layout.fillWidth: true
                spacing: 10
            }
        }
    }
}
