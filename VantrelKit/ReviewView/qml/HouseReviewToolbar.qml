import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VantrelKit

// The review's toolbar: back to the library, the guide and the exports of
// the whole house.
Rectangle {
    id: bar

    required property HouseReviewModel review
    required property HouseReviewPresenter screen
    // Below this width the buttons show only their symbols.
    property bool compact: false

    readonly property alias libraryButton: libraryButton

    signal library()
    signal guide()

    implicitHeight: row.implicitHeight + 16
    color: Qt.darker(HouseTheme.houseBackground, 1.3)

    function exportFile(kind) {
        bar.screen.exportFile(kind, "")
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8

        HouseButton {
            id: libraryButton
            objectName: "reviewLibraryButton"
            text: "Library"
            symbol: "chevron.left"
            symbolOnly: bar.compact
            enabled: !bar.review.working
            onClicked: bar.library()
        }
        Label {
            Layout.fillWidth: true
            text: "Nestorvale"
            color: HouseTheme.primaryText
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
        BusyIndicator {
            objectName: "reviewWorking"
            visible: bar.review.working
            running: visible
            implicitWidth: 26
            implicitHeight: 26
        }
        HouseButton {
            objectName: "reviewGuideButton"
            text: "Guide"
            symbol: "questionmark.circle"
            symbolOnly: true
            enabled: !bar.review.working && !bar.review.measuring
            onClicked: bar.guide()
        }
        HouseButton {
            id: exportButton
            objectName: "reviewExportButton"
            text: "Export"
            symbol: "square.and.arrow.up"
            symbolOnly: bar.compact
            enabled: !bar.review.working
            onClicked: exportMenu.open()

            Menu {
                id: exportMenu
                objectName: "exportMenu"
                y: exportButton.height
                x: exportButton.width - width

                HouseMenuItem {
                    objectName: "exportHouse"
                    text: "House file (.nestorvale)"
                    symbol: "house"
                    onTriggered: bar.exportFile("house")
                }
                HouseMenuItem {
                    objectName: "exportModel"
                    text: "3D box model (.usdz)"
                    symbol: "cube"
                    onTriggered: bar.exportFile("model")
                }
                HouseMenuItem {
                    objectName: "exportMesh"
                    text: "LiDAR mesh (.obj)"
                    symbol: "square.3.layers.3d"
                    enabled: bar.screen.hasMesh
                    onTriggered: bar.exportFile("mesh")
                }
                HouseMenuItem {
                    objectName: "exportInventory"
                    text: "Object inventory (.csv)"
                    symbol: "tablecells"
                    onTriggered: bar.exportFile("inventory")
                }
                HouseMenuItem {
                    objectName: "exportVideo"
                    text: "Reference video (.mov)"
                    symbol: "video"
                    enabled: bar.screen.hasVideo
                    onTriggered: bar.exportFile("video")
                }
            }
        }
    }
}
