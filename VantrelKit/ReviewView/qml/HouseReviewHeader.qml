import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The house's name with its editor, its counts, what it was captured with,
// the unit of every length on the screen and, for the demo, the banner that
// says it is synthetic.
HousePanel {
    id: header

    required property HouseReviewModel review
    required property HouseReviewPresenter screen

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            objectName: "reviewHouseName"
            Layout.fillWidth: true
            text: header.screen.houseName
            color: HouseTheme.primaryText
            font.pixelSize: 26
            font.bold: true
            wrapMode: Text.Wrap
        }
        HouseButton {
            objectName: "editHouse"
            Layout.alignment: Qt.AlignTop
            text: "Edit house name and notes"
            symbol: "square.and.pencil"
            symbolOnly: true
            onClicked: header.screen.editHouse()
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 18
        RowLayout {
            spacing: 6
            Glyph {
                symbol: "house"
                tint: HouseTheme.amber
                side: 18
            }
            Label {
                objectName: "reviewCounts"
                text: header.screen.countsText
                color: HouseTheme.primaryText
                font.pixelSize: 14
            }
        }
        Label {
            objectName: "reviewVideoText"
            text: header.screen.videoText
            color: HouseTheme.secondaryText
            font.pixelSize: 14
            topPadding: 1
        }
    }

    RowLayout {
        spacing: 10
        Label {
            text: "Units"
            color: HouseTheme.secondaryText
            font.pixelSize: 14
        }
        ComboBox {
            objectName: "unitPicker"
            Layout.preferredWidth: 170
            model: header.screen.unitTitles
            currentIndex: header.screen.unitIndex
            Accessible.name: "Units"
            onActivated: index => header.screen.unitIndex = index
        }
    }

    Label {
        objectName: "demoBanner"
        visible: header.screen.isDemo
        Layout.fillWidth: true
        text: "SYNTHETIC DEMO · This is not a LiDAR scan"
        color: HouseTheme.onAmber
        font.pixelSize: 13
        font.bold: true
        wrapMode: Text.Wrap
        padding: 8
        leftPadding: 36
        background: Rectangle {
            color: HouseTheme.amber
            radius: 8
            Glyph {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                symbol: "cube.transparent"
                tint: HouseTheme.onAmber
                side: 18
            }
        }
    }
}
