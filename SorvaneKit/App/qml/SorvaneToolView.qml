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
    // How long a newly opened review ignores the mouse (the desktop's
    // double-click interval).
    property alias openingClickInterval: openingClickGuard.interval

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

    // A row opens on its first click, so the second click of a double click
    // would land on the new screen (on the video: a measurement). The screen
    // ignores the mouse for one double-click interval after it appears.
    MouseArea {
        objectName: "openingClickShield"
        anchors.fill: parent
        z: 1
        enabled: openingClickGuard.running && reviewCover.item !== null
        acceptedButtons: Qt.AllButtons
        hoverEnabled: enabled
        onWheel: wheel => wheel.accepted = true
    }
    Timer {
        id: openingClickGuard
        interval: Qt.styleHints.mouseDoubleClickInterval
    }

    function showReview() {
        if (library.review) {
            openingClickGuard.restart()
            reviewCover.setSource(Qt.resolvedUrl("ReviewView.qml"), { model: library.review })
        } else {
            openingClickGuard.stop()
            reviewCover.source = ""
        }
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
            openingClickGuard.stop()
            reviewCover.source = ""
            Qt.callLater(tool.library.closeReview)
        }
    }

    GuideView {
        id: guide
        onClosed: tool.library.showHelp = false
    }
}
