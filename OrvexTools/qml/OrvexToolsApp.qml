import QtQuick
import QtQuick.Controls
import OrvexTools

// The program's one window, always in the dark scheme.
ApplicationWindow {
    id: window

    required property ToolChooserModel chooser

    width: 1280
    height: 860
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Orvex Tools"
    color: Theme.background

    // Fusion takes its colours from here; the desktop's own scheme is not used.
    palette.window: Theme.background
    palette.windowText: Theme.primaryText
    palette.base: "#0f1b24"
    palette.alternateBase: "#142330"
    palette.text: Theme.primaryText
    palette.button: "#172631"
    palette.buttonText: Theme.primaryText
    palette.brightText: "#ffffff"
    palette.highlight: "#1f8a70"
    palette.highlightedText: "#ffffff"
    palette.light: "#2a3b47"
    palette.midlight: "#22313c"
    palette.mid: "#15222b"
    palette.dark: "#05090c"
    palette.shadow: "#000000"
    palette.placeholderText: Theme.secondaryText
    palette.toolTipBase: "#172631"
    palette.toolTipText: Theme.primaryText
    palette.link: window.chooser.mint

    ToolChooserView {
        anchors.fill: parent
        chooser: window.chooser
    }
}
