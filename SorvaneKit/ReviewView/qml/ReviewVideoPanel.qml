import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// The exact frame with its marks, the hint under it and the frame controls.
Panel {
    id: panel

    required property ReviewModel review
    required property ReviewPresenter screen
    // The most height the whole panel may take; the frame gives way first.
    property real maximumHeight: Infinity
    signal frameTapped()

    // Every way of moving to a frame stops playback first.
    function goTo(frame) {
        review.playing = false
        review.seek(frame)
    }

    FrameCanvas {
        id: canvas
        objectName: "frameCanvas"
        Layout.fillWidth: true
        // 4 : 3 at most, never taller than what the panel may take beside the
        // hint and the frame controls; the picture keeps its own aspect inside.
        Layout.preferredHeight: Math.max(160, Math.min(width * 0.75, 620,
                                                       panel.maximumHeight - 2 * panel.padding
                                                       - hint.implicitHeight - frameControls.implicitHeight
                                                       - 2 * panel.spacing))
        image: panel.review.image
        hasPoint: panel.review.hasCurrentPoint
        point: panel.review.currentPoint
        hasBox: panel.review.hasSelectionBox
        box: panel.review.selectionBox
        ready: panel.review.canSample
        loading: panel.screen.loading
        selectionColor: panel.screen.selectionColor
        selectionLabel: panel.screen.selectionLabel
        overlays: panel.screen.overlays
        Accessible.role: Accessible.Graphic
        Accessible.name: "Recorded video frame. Tap a surface to measure its LiDAR distance."
        onTapped: point => {
            panel.review.tap(point)
            panel.frameTapped()
        }

        BusyIndicator {
            anchors.centerIn: parent
            visible: canvas.loading
            running: visible
        }
    }

    // The keyboard steps and plays like the buttons below, under the same
    // rules; a focused text field keeps these keys for itself, and so does
    // the focused frame, whose arrows move its measuring crosshair.
    Shortcut {
        sequence: "Left"
        enabled: panel.screen.canStepBack && !canvas.activeFocus
        onActivated: previousButton.clicked()
    }
    Shortcut {
        sequence: "Right"
        enabled: panel.screen.canStepForward && !canvas.activeFocus
        onActivated: nextButton.clicked()
    }
    Shortcut {
        sequence: "Home"
        enabled: panel.screen.canStepBack
        onActivated: panel.goTo(0)
    }
    Shortcut {
        sequence: "End"
        enabled: panel.screen.canStepForward
        onActivated: panel.goTo(panel.screen.lastFrame)
    }
    // Space presses a focused button, box or field instead, as everywhere
    // else; on the frame and its slider it plays.
    Shortcut {
        readonly property Item focusItem: panel.Window.activeFocusItem
        sequence: "Space"
        enabled: panel.screen.canPlay
                 && (!focusItem || !focusItem.activeFocusOnTab || focusItem === canvas
                     || focusItem.objectName === "frameSlider")
        onActivated: playButton.clicked()
    }

    Label {
        id: hint
        objectName: "hintText"
        text: panel.screen.hint
        wrapMode: Text.WordWrap
        color: SorvaneTheme.secondaryText
        Layout.fillWidth: true
    }

    RowLayout {
        id: frameControls
        spacing: 8
        Layout.fillWidth: true

        ReviewButton {
            id: previousButton
            objectName: "previousFrameButton"
            text: "Previous frame"
            symbol: "backward.frame"
            symbolOnly: true
            enabled: panel.screen.canStepBack
            keyHint: "Left"
            onClicked: panel.goTo(panel.review.frameIndex - 1)
        }
        ReviewButton {
            id: playButton
            objectName: "playButton"
            text: panel.screen.playLabel
            symbol: panel.review.playing ? "pause.fill" : "play.fill"
            symbolOnly: true
            enabled: panel.screen.canPlay
            keyHint: "Space"
            onClicked: panel.review.playing = !panel.review.playing
        }
        ReviewButton {
            id: nextButton
            objectName: "nextFrameButton"
            text: "Next frame"
            symbol: "forward.frame"
            symbolOnly: true
            enabled: panel.screen.canStepForward
            keyHint: "Right"
            onClicked: panel.goTo(panel.review.frameIndex + 1)
        }
        Slider {
            objectName: "frameSlider"
            from: 0
            to: panel.screen.sliderMaximum
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: panel.review.frameIndex
            enabled: panel.screen.canScrub
            Accessible.name: "Video frame"
            Layout.fillWidth: true
            onMoved: panel.goTo(Math.floor(value))
        }
        ColumnLayout {
            spacing: 0
            Label {
                objectName: "frameLabel"
                text: panel.screen.frameLabel
                font.family: SorvaneTheme.monospaceFamily
                font.pixelSize: 12
                color: SorvaneTheme.primaryText
                Layout.alignment: Qt.AlignRight
            }
            Label {
                objectName: "timeLabel"
                text: panel.screen.timeLabel
                font.family: SorvaneTheme.monospaceFamily
                font.pixelSize: 12
                color: SorvaneTheme.secondaryText
                Layout.alignment: Qt.AlignRight
            }
        }
    }
}
