import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// The reading at the sampled point, the objects and the tracking queue.
Panel {
    id: inspector

    required property ReviewModel review
    required property ReviewPresenter screen
    // The most height the whole panel may take; the tracking queue gives way
    // (and scrolls) before the track button leaves the window.
    property real maximumHeight: Infinity
    signal addObjectRequested()
    signal renameRequested()
    signal deleteRequested()

    // The queue gets what the rest of the panel leaves, but always about one
    // row. Worked out after each change rather than bound, as the panel's
    // height depends on the queue's.
    function fitQueue() {
        const row = queueRows.implicitHeight / Math.max(1, seedRows.count)
        queueList.maximumHeight = Math.max(row, maximumHeight
                                           - (implicitHeight - queueList.implicitHeight))
    }
    onImplicitHeightChanged: Qt.callLater(fitQueue)
    onMaximumHeightChanged: Qt.callLater(fitQueue)

    RowLayout {
        spacing: 8
        Label {
            text: "SURFACE DISTANCE"
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1
            color: SorvaneTheme.secondaryText
        }
        BusyIndicator {
            objectName: "measuringIndicator"
            visible: inspector.screen.measuring
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
    }

    Row {
        spacing: 6
        Label {
            id: distance
            objectName: "distanceText"
            text: inspector.screen.rangeText
            font.family: SorvaneTheme.roundedFamily
            font.pixelSize: 44
            font.weight: Font.DemiBold
            color: SorvaneTheme.primaryText
        }
        Label {
            anchors.baseline: distance.baseline
            text: "m"
            font.family: SorvaneTheme.roundedFamily
            font.pixelSize: 22
            color: SorvaneTheme.secondaryText
        }
    }
    Label {
        objectName: "axialText"
        visible: inspector.screen.hasAxialDepth
        text: inspector.screen.axialText
        color: SorvaneTheme.primaryText
    }
    Label {
        objectName: "confidenceText"
        visible: inspector.screen.hasAxialDepth
        text: inspector.screen.confidenceText
        color: SorvaneTheme.primaryText
    }
    Label {
        objectName: "statusText"
        visible: !inspector.screen.hasAxialDepth
        text: inspector.screen.statusText
        wrapMode: Text.WordWrap
        color: SorvaneTheme.secondaryText
        Layout.fillWidth: true
    }

    // While tracking only its progress and the way out are offered.
    ColumnLayout {
        visible: inspector.review.tracking
        spacing: 6
        Layout.fillWidth: true
        Layout.topMargin: 8

        Label {
            text: "Tracking every frame…"
            color: SorvaneTheme.primaryText
        }
        ProgressBar {
            objectName: "trackingProgress"
            from: 0
            to: 1
            value: inspector.review.progress
            Layout.fillWidth: true
        }
        Label {
            objectName: "trackingCaption"
            text: inspector.screen.trackingCaption
            font.pixelSize: 12
            color: SorvaneTheme.secondaryText
        }
        ReviewButton {
            objectName: "cancelTrackingButton"
            text: "Cancel tracking"
            destructive: true
            onClicked: inspector.review.cancelTracking()
        }
    }

    ColumnLayout {
        visible: !inspector.review.tracking
        spacing: 10
        Layout.fillWidth: true
        Layout.topMargin: 8

        RowLayout {
            visible: inspector.review.trackCount > 0
            spacing: 8
            Layout.fillWidth: true

            Label {
                text: "Object"
                color: SorvaneTheme.secondaryText
            }
            ComboBox {
                id: objectPicker
                objectName: "objectPicker"
                model: inspector.review.tracks
                textRole: "name"
                valueRole: "id"
                Accessible.name: "Object"
                Layout.fillWidth: true
                Layout.minimumWidth: 120
                currentIndex: {
                    const tracks = inspector.review.tracks
                    for (let i = 0; i < tracks.length; ++i)
                        if (tracks[i].id === inspector.review.selectedTrackID)
                            return i
                    return -1
                }
                displayText: inspector.review.selectedTrackName
                onActivated: index => inspector.review.select(inspector.review.tracks[index].id)
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "objectChoice." + index
                    width: objectPicker.width
                    highlighted: objectPicker.highlightedIndex === index
                    // Each name keeps its object's colour, adjusted to stay
                    // readable on whichever background the entry has.
                    background: Rectangle {
                        objectName: "objectChoice." + index + ".background"
                        color: parent.highlighted ? SorvaneTheme.highlight : SorvaneTheme.background
                    }
                    contentItem: Label {
                        objectName: "objectChoice." + index + ".label"
                        text: modelData.name
                        color: inspector.screen.objectTextColor(
                                   modelData.id, modelData.colorIndex,
                                   parent.highlighted ? SorvaneTheme.highlight : SorvaneTheme.background)
                        elide: Text.ElideRight
                    }
                }
            }
            ReviewButton {
                objectName: "renameButton"
                text: "Rename object"
                symbol: "pencil"
                symbolOnly: true
                onClicked: inspector.renameRequested()
            }
            ReviewButton {
                objectName: "deleteTrackButton"
                text: "Delete selected track"
                symbol: "trash"
                symbolOnly: true
                destructive: true
                onClicked: inspector.deleteRequested()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Tracking patch"
                color: SorvaneTheme.primaryText
                Layout.fillWidth: true
            }
            Label {
                objectName: "patchText"
                text: inspector.screen.patchText
                color: SorvaneTheme.secondaryText
            }
        }
        Slider {
            objectName: "patchSlider"
            from: 0.04
            to: 0.40
            stepSize: 0.01
            snapMode: Slider.SnapAlways
            value: inspector.review.boxFraction
            Accessible.name: "Tracking patch size"
            Layout.fillWidth: true
            onMoved: inspector.review.boxFraction = value
        }
        Label {
            text: "Fit the box inside a textured part of the object."
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            color: SorvaneTheme.secondaryText
            Layout.fillWidth: true
        }

        ReviewButton {
            objectName: "addObjectButton"
            text: "Add object"
            symbol: "plus.viewfinder"
            enabled: inspector.screen.canAddObject
            onClicked: inspector.addObjectRequested()
        }

        ColumnLayout {
            visible: inspector.review.pendingSeedCount > 0
            spacing: 6
            Layout.fillWidth: true

            Label {
                text: "Tracking queue"
                font.bold: true
                color: SorvaneTheme.primaryText
            }
            FittedScrollView {
                id: queueList
                objectName: "trackingQueue"
                revealOffset: inspector.screen.revealOffset
                contentHeight: queueRows.implicitHeight
                Layout.fillWidth: true

                ColumnLayout {
                    id: queueRows
                    width: queueList.availableWidth
                    spacing: 6

                    Repeater {
                        id: seedRows
                        model: inspector.review.pendingSeeds
                        // The object just queued is the one to show.
                        onItemAdded: (index, row) => Qt.callLater(() => {
                            if (row)
                                queueList.reveal(row)
                        })
                        RowLayout {
                            required property var modelData
                            spacing: 8
                            Layout.fillWidth: true

                            Rectangle {
                                width: 12
                                height: 12
                                radius: 6
                                color: inspector.screen.objectColor(modelData.id, modelData.colorIndex)
                            }
                            Label {
                                text: modelData.name
                                elide: Text.ElideRight
                                color: SorvaneTheme.primaryText
                                Layout.fillWidth: true
                            }
                            Label {
                                text: inspector.screen.seedFrameText(modelData.frame)
                                color: SorvaneTheme.secondaryText
                            }
                            ReviewButton {
                                objectName: "removeSeed." + modelData.name
                                text: inspector.screen.removeSeedText(modelData.name)
                                symbol: "xmark"
                                symbolOnly: true
                                flat: true
                                onClicked: inspector.review.removePendingObject(modelData.id)
                                onActiveFocusChanged: {
                                    if (activeFocus)
                                        queueList.reveal(this)
                                }
                            }
                        }
                    }
                }
            }
            Label {
                text: "Add more objects from this frame or another frame, then start tracking."
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                color: SorvaneTheme.secondaryText
                Layout.fillWidth: true
            }
            ReviewButton {
                objectName: "trackButton"
                text: inspector.screen.trackButtonText
                symbol: "scope"
                highlighted: true
                enabled: inspector.screen.canStartTracking
                onClicked: inspector.review.trackPendingObjects()
            }
        }

        Label {
            visible: inspector.review.trackCount >= 2
            text: "Each object has its own ID and series. Overlapping patches are excluded until you re-seed beyond the crossing."
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            color: SorvaneTheme.secondaryText
            Layout.fillWidth: true
        }

        RowLayout {
            visible: inspector.screen.showCorrection
            spacing: 8
            ReviewButton {
                objectName: "correctFrameButton"
                text: "Correct this frame"
                onClicked: inspector.review.correctFrame()
            }
            ReviewButton {
                objectName: "continueButton"
                text: "Continue selected from tap"
                onClicked: inspector.review.continueSelectedTrack()
            }
        }
        Label {
            objectName: "thisFrameText"
            visible: inspector.screen.showThisFrame
            text: inspector.screen.thisFrameText
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            color: inspector.screen.thisFrameLost ? SorvaneTheme.orange : SorvaneTheme.secondaryText
            Layout.fillWidth: true
        }
    }
}
