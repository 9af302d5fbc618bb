import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The 3D map with its 2D controls: what it shows, which room, moving and
// fitting the view, and the marking of a new object on the surface mesh.
HousePanel {
    id: panel

    required property HouseReviewModel review
    required property HouseReviewPresenter screen
    // The most height the 3D view may take.
    property real maximumViewHeight: 620
    readonly property alias canvasArea: canvasArea

    GridLayout {
        Layout.fillWidth: true
        columns: panel.width > 620 ? 2 : 1
        columnSpacing: 14
        rowSpacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: "Map view"
                color: HouseTheme.secondaryText
                font.pixelSize: 12
            }
            HouseSegmented {
                objectName: "mapMode"
                Layout.fillWidth: true
                accessibleName: "Map view"
                titles: panel.screen.modeTitles
                currentIndex: panel.screen.modeIndex
                onActivated: index => panel.screen.modeIndex = index
            }
        }
        ColumnLayout {
            Layout.fillWidth: panel.width <= 620
            Layout.preferredWidth: 220
            spacing: 4
            Label {
                text: "Room"
                color: HouseTheme.secondaryText
                font.pixelSize: 12
            }
            ComboBox {
                objectName: "roomPicker"
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                model: panel.screen.roomTitles
                currentIndex: panel.screen.roomIndex
                Accessible.name: "Room"
                onActivated: index => panel.screen.roomIndex = index
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(220, Math.min(width * 0.62, panel.maximumViewHeight))
        radius: 14
        color: Qt.darker(HouseTheme.houseBackground, 1.4)
        border.color: HouseTheme.panelBorder
        clip: true
        Item {
            id: canvasArea
            objectName: "houseCanvasArea"
            anchors.fill: parent
            anchors.margins: 1

            HouseCanvas {
                objectName: "houseCanvas"
                anchors.fill: parent
                house: panel.review.house
                revision: panel.review.revision
                mode: panel.review.mode
                roomID: panel.review.selectedRoomID
                selectedID: panel.review.selectedID
                unit: panel.review.unit
                panning: panel.review.panning
                measuring: panel.review.measuring
                points: panel.review.points
                reset: panel.review.reset
                onSelectRequested: id => panel.review.select(id)
                onPointRequested: point => panel.review.addPoint(point)
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8
        HouseButton {
            objectName: "panningButton"
            text: panel.screen.panningTitle
            symbol: "hand.draw.fill"
            onClicked: panel.review.panning = !panel.review.panning
        }
        HouseButton {
            objectName: "fitButton"
            text: "Fit house in view"
            symbol: "arrow.up.left.and.arrow.down.right"
            onClicked: panel.review.fitInView()
        }
        HouseButton {
            objectName: "markObject"
            text: "Mark object on mesh"
            symbol: "plus.viewfinder"
            enabled: !panel.review.measuring
            onClicked: panel.review.beginMeasurement()
        }
    }
    Label {
        objectName: "mapHint"
        Layout.fillWidth: true
        text: panel.screen.mapHint
        color: HouseTheme.secondaryText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    HouseMeasuring {
        objectName: "measuring"
        visible: panel.review.measuring
        Layout.fillWidth: true
        review: panel.review
        screen: panel.screen
    }
}
