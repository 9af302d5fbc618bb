import QtQuick
import QtQuick.Controls
import VantrelKit

// The house tool's entry screen handed to the app shell: its library, in
// the dark scheme with the amber accent.
Rectangle {
    id: tool

    // Back to the tool chooser.
    signal tools()
    // A house file handed over by the app shell, shared both ways with it:
    // the library empties it when it takes the file.
    property alias incomingURL: libraryView.incomingURL

    readonly property alias library: libraryView.library

    anchors.fill: parent
    color: HouseTheme.houseBackground
    palette.highlight: HouseTheme.amber

    HouseLibraryView {
        id: libraryView
        anchors.fill: parent
        onTools: tool.tools()
    }
}
