pragma Singleton
import QtQuick

// Colours and faces shared by the shell's screens.
QtObject {
    // Very dark blue behind everything (sRGB 0.035, 0.065, 0.09).
    readonly property color background: Qt.rgba(0.035, 0.065, 0.09, 1)
    readonly property color primaryText: "#f2f5f7"
    readonly property color secondaryText: Qt.rgba(0.93, 0.95, 0.97, 0.62)
    readonly property color cardFill: Qt.rgba(1, 1, 1, 0.035)
    // Rounded face for titles; a plain one stands in where it is missing.
    readonly property string roundedFamily: "Quicksand"
}
