import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// Marking an upright object by four corners tapped on the surface mesh:
// the step to take, the corners so far, the object's name and the actions.
ColumnLayout {
    id: section

    required property HouseReviewModel review
    required property HouseReviewPresenter screen

    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        implicitHeight: 1
        color: HouseTheme.panelBorder
    }
    RowLayout {
        spacing: 8
        Glyph {
            symbol: "ruler"
            tint: HouseTheme.amber
            side: 20
        }
        Label {
            text: "Mark an upright rectangular object"
            color: HouseTheme.primaryText
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    Label {
        objectName: "measurementPrompt"
        Layout.fillWidth: true
        text: section.review.measurementPrompt
        color: HouseTheme.amber
        wrapMode: Text.Wrap
    }
    Label {
        Layout.fillWidth: true
        text: "Tap actual mesh surfaces. You can rotate the view between taps. Hidden corners cannot be measured."
        color: HouseTheme.secondaryText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Column {
        Layout.fillWidth: true
        spacing: 2
        Repeater {
            model: section.screen.pointTexts
            delegate: Label {
                required property string modelData
                text: modelData
                color: HouseTheme.primaryText
                font.pixelSize: 13
            }
        }
    }
    HouseTextField {
        objectName: "measuredName"
        Layout.fillWidth: true
        placeholderText: "Object name"
        text: section.review.customName
        onTextEdited: section.review.customName = text
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        HouseButton {
            objectName: "saveMeasured"
            text: "Save measured object"
            prominent: true
            enabled: section.review.points.length === 4
            onClicked: section.review.saveMeasuredObject()
        }
        HouseButton {
            objectName: "undoPoint"
            text: "Undo point"
            enabled: section.review.points.length > 0
            onClicked: section.review.undoPoint()
        }
        HouseButton {
            objectName: "cancelMeasuring"
            text: "Cancel"
            onClicked: section.review.cancelMeasurement()
        }
    }
}
