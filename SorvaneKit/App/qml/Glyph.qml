import QtQuick

// A symbol of the program's set, tinted: the host registers the "symbol"
// image provider, which looks the name up in the shell's and the motion
// tool's artwork (SorvaneKit/*/symbols/NAME.svg).
Image {
    property string symbol
    property color tint: "white"
    property real side: 20

    width: side
    height: side
    sourceSize: Qt.size(side, side)
    fillMode: Image.PreserveAspectFit
    // "#" would start a URL fragment, so the colour goes as bare hex digits.
    source: symbol.length > 0 ? "image://symbol/" + symbol + "?color=" + String(tint).substring(1) : ""
    Accessible.ignored: true
}
