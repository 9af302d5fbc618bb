import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The reference video: the exact recorded frame, where a tap selects the
// mapped item under it and a marker shows the selected one, the messages
// about the frame, and stepping, playing and scrubbing.
HousePanel {
    id: panel

    required property HouseReviewModel review
    required property HouseReviewPresenter screen
    // The most height the picture may take.
    property real maximumPictureHeight: 620

    // Every way of moving to a frame stops playback first.
    function goTo(index) {
        review.playing = false
        review.seekVideo(index)
    }

    ColumnLayout {
        objectName: "noVideo"
        visible: !panel.screen.hasVideo
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.bottomMargin: 16
        spacing: 8
        Glyph {
            Layout.alignment: Qt.AlignHCenter
            symbol: "video.slash"
            tint: HouseTheme.secondaryText
            side: 40
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "No reference video"
            color: HouseTheme.primaryText
            font.pixelSize: 18
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: panel.screen.isDemo
                  ? "The synthetic demo shows the map and measurement tools. Scan a real house with reference video enabled to review footage here."
                  : "Enable reference video before starting your next house scan."
            color: HouseTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }

    // The picture at the frame's own aspect ratio, as wide as the panel
    // allows within the height it may take.
    Item {
        visible: panel.screen.hasVideo
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(width / picture.aspectRatio, panel.maximumPictureHeight)

        HouseVideoPicture {
            id: picture
            objectName: "videoPicture"
            anchors.centerIn: parent
            height: parent.height
            width: Math.min(parent.width, height * aspectRatio)
            image: panel.review.videoImage
            activeFocusOnTab: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Reference video frame"
            Accessible.description: "Reference video frame. Tap a mapped object to inspect its dimensions."

            Keys.onLeftPressed: panel.goTo(panel.review.videoIndex - 1)
            Keys.onRightPressed: panel.goTo(panel.review.videoIndex + 1)
            Keys.onSpacePressed: panel.review.playing = !panel.review.playing

            TapHandler {
                onTapped: eventPoint => {
                    picture.forceActiveFocus(Qt.MouseFocusReason)
                    const point = picture.normalisedPoint(eventPoint.position)
                    if (point.x >= 0)
                        panel.review.tapVideo(point)
                }
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: picture.activeFocus ? 2 : 1
                border.color: picture.activeFocus ? HouseTheme.amber : HouseTheme.panelBorder
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: panel.screen.hasVideo && !panel.screen.pictureCurrent
                         && panel.review.videoMessage.length === 0
                running: visible
            }
            Glyph {
                objectName: "videoMarker"
                // Follows the picture's rectangle as the window resizes.
                readonly property rect area: picture.pictureRect
                readonly property point at: Qt.point(area.x + panel.screen.marker.x * area.width,
                                                     area.y + panel.screen.marker.y * area.height)
                visible: panel.screen.hasMarker
                symbol: "scope"
                tint: HouseTheme.amber
                side: 30
                x: at.x - width / 2
                y: at.y - height / 2
            }
        }
    }

    Column {
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            model: panel.screen.videoNotes
            delegate: Label {
                required property string modelData
                required property int index
                objectName: "videoNote" + index
                width: parent ? parent.width : 0
                text: modelData
                color: index === panel.screen.videoNotes.length - 1 ? HouseTheme.secondaryText
                                                                     : HouseTheme.amber
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }

    RowLayout {
        visible: panel.screen.hasVideo
        Layout.fillWidth: true
        spacing: 6
        HouseButton {
            objectName: "previousVideoFrame"
            text: "Previous video frame"
            symbol: "backward.frame.fill"
            symbolOnly: true
            enabled: panel.review.videoIndex > 0
            onClicked: panel.goTo(panel.review.videoIndex - 1)
        }
        HouseButton {
            objectName: "playVideo"
            text: panel.screen.playTitle
            symbol: panel.screen.playSymbol
            symbolOnly: true
            onClicked: panel.review.playing = !panel.review.playing
        }
        HouseButton {
            objectName: "nextVideoFrame"
            text: "Next video frame"
            symbol: "forward.frame.fill"
            symbolOnly: true
            enabled: panel.review.videoIndex < panel.screen.frameCount - 1
            onClicked: panel.goTo(panel.review.videoIndex + 1)
        }
        Slider {
            objectName: "videoSlider"
            Layout.fillWidth: true
            Layout.minimumWidth: 80
            from: 0
            to: Math.max(0, panel.screen.frameCount - 1)
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: panel.review.videoIndex
            Accessible.name: "Video frame"
            onMoved: panel.goTo(Math.floor(value))
        }
        Label {
            objectName: "videoTime"
            text: panel.screen.timeText
            color: HouseTheme.primaryText
            font.pixelSize: 12
            font.family: "monospace"
        }
    }
}
