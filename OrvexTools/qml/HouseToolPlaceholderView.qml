import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvexTools

// Stand-in for the house tool's entry screen. Like the real one it takes
// each house file handed to it through incomingURL exactly once (it clears
// the binding), and lists what it received.
ToolPlaceholderView {
    id: house

    // Shared both ways with the chooser's incomingHouseURL.
    property url incomingURL
    readonly property alias received: receivedFiles

    objectName: "toolPlaceholder.house"
    availability: "The house library, scanning and review are not in this version of Orvex "
                  + "Tools yet. House files you open with Orvex Tools arrive here, but they are "
                  + "not imported or changed: nothing is saved."

    function takeIncoming() {
        if (incomingURL.toString() === "")
            return
        const url = incomingURL
        incomingURL = ""
        receivedFiles.receive(url)
    }

    Component.onCompleted: takeIncoming()
    onIncomingURLChanged: takeIncoming()

    ReceivedHouseFiles {
        id: receivedFiles
    }

    Label {
        objectName: "receivedHeading"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: receivedFiles.count === 0 ? "No house file received."
                                        : "Received house files"
        color: receivedFiles.count === 0 ? Theme.secondaryText : Theme.primaryText
        font.pixelSize: 17
        font.bold: receivedFiles.count > 0
    }
    Repeater {
        model: receivedFiles

        delegate: RowLayout {
            required property string name
            required property string folder

            Layout.fillWidth: true
            spacing: 12

            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "doc"
                color: house.accent
                size: 24
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "receivedName"
                    Layout.fillWidth: true
                    text: name
                    color: Theme.primaryText
                    font.pixelSize: 16
                    elide: Text.ElideMiddle
                }
                Label {
                    Layout.fillWidth: true
                    text: folder
                    color: Theme.secondaryText
                    font.pixelSize: 13
                    elide: Text.ElideMiddle
                }
            }
        }
    }
}
