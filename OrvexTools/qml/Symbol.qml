import QtQuick

// One symbol of the shell's set ("arrow.up.right", "chevron.left", "doc"),
// drawn in one colour.
Image {
    id: symbol

    property string name
    property color color: "white"
    property real size: 22

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    fillMode: Image.PreserveAspectFit
    // The colour travels as hex digits: "#" would start a URL fragment.
    source: name === "" ? "" : "image://symbol/" + name + "?color=" + String(color).substring(1)
    Accessible.ignored: true
}
