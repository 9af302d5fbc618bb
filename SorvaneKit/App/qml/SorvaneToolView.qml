import QtQuick
import QtQuick.Controls
import SorvaneKit

// The motion tool's entry screen: the library, with the capture and review
// screens opened over the whole window and the guide as a sheet.
Rectangle {
    id: tool

    // Back to the tool chooser.
    signal tools()

    readonly property LibraryModel library: LibraryModel {
        objectName: "sorvaneLibrary"
    }
    readonly property alias capture: captureCover.item
    readonly property alias reviewScreen: reviewCover.item

    anchors.fill: parent
    color: SorvaneTheme.background
    palette.highlight: SorvaneTheme.mint

    LibraryView {
        id: libraryView
        objectName: "libraryView"
        anchors.fill: parent
        library: tool.library
        visible: !tool.library.capturing && tool.library.review === null
        onTools: tool.tools()
    }

    Loader {
        id: captureCover
        objectName: "captureCover"
        anchors.fill: parent
        active: tool.library.capturing
        sourceComponent: CaptureView {
            onClosed: tool.library.capturing = false
            onReview: (clipID) => tool.library.captureSaved(clipID)
        }
    }

    // The review screen comes from its own file, loaded when a recording is
    // opened; the library works whether or not it can be loaded.
    Loader {
        id: reviewCover
        objectName: "reviewCover"
        anchors.fill: parent
    }

    function showReview() {
        if (library.review)
            reviewCover.setSource(Qt.resolvedUrl("ReviewView.qml"), { model: library.review })
        else
            reviewCover.source = ""
    }

    Connections {
        target: tool.library
        function onReviewChanged() { tool.showReview() }
        function onShowHelpChanged() {
            if (tool.library.showHelp)
                guide.open()
            else
                guide.close()
        }
    }

    Connections {
        target: reviewCover.item
        ignoreUnknownSignals: true
        function onLibrary() {
            reviewCover.source = ""
            Qt.callLater(tool.library.closeReview)
        }
    }

    GuideView {
        id: guide
        onClosed: tool.library.showHelp = false
    }
}
