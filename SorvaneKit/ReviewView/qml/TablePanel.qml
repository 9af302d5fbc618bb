import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit

// The distance table of the selected object with its frame range, the depth
// quality settings and the exports.
Panel {
    id: panel

    required property ReviewModel review
    required property ReviewPresenter screen

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: "Distance table"
                font.pixelSize: 18
                font.bold: true
                color: SorvaneTheme.primaryText
            }
            Label {
                objectName: "tableSubtitle"
                text: panel.screen.tableSubtitle
                elide: Text.ElideRight
                color: SorvaneTheme.secondaryText
                Layout.fillWidth: true
            }
        }
        BusyIndicator {
            objectName: "tableBusyIndicator"
            visible: panel.screen.tableBusy
            running: visible
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
        }
        ReviewButton {
            id: exportButton
            objectName: "exportMenuButton"
            text: "Export"
            symbol: "square.and.arrow.up"
            highlighted: true
            enabled: panel.screen.canOpenExportMenu
            onClicked: exportMenu.open()

            // Hangs from the button's right edge, clear of the window's.
            Menu {
                id: exportMenu
                objectName: "exportMenu"
                x: exportButton.width - width
                y: exportButton.height + 4
                margins: 8

                MenuSectionTitle { text: "Selected object" }
                MenuItem {
                    objectName: "exportCsv"
                    text: "CSV"
                    enabled: panel.review.canExport
                    onTriggered: panel.review.exportTable(false, false)
                }
                MenuItem {
                    objectName: "exportXlsx"
                    text: "Excel (.xlsx)"
                    enabled: panel.review.canExport
                    onTriggered: panel.review.exportTable(true, false)
                }
                MenuSeparator {
                    visible: panel.screen.offersAllObjects
                    height: visible ? implicitHeight : 0
                }
                MenuSectionTitle {
                    visible: panel.screen.offersAllObjects
                    text: panel.screen.allObjectsTitle
                }
                MenuItem {
                    objectName: "exportAllCsv"
                    visible: panel.screen.offersAllObjects
                    height: visible ? implicitHeight : 0
                    text: "CSV · All objects"
                    enabled: panel.review.canExportAll
                    onTriggered: panel.review.exportTable(false, true)
                }
                MenuItem {
                    objectName: "exportAllXlsx"
                    visible: panel.screen.offersAllObjects
                    height: visible ? implicitHeight : 0
                    text: "Excel (.xlsx) · All objects"
                    enabled: panel.review.canExportAll
                    onTriggered: panel.review.exportTable(true, true)
                }
            }
        }
    }

    // The settings wrap onto further lines in narrow windows rather than
    // being cut off at the panel's edge.
    Flow {
        id: controls
        objectName: "tableControls"
        spacing: 16
        enabled: panel.screen.canEditRange
        Layout.fillWidth: true

        RangeField {
            objectName: "firstFrameField"
            caption: "First frame"
            value: panel.review.startFrame
            onEdited: v => panel.review.startFrame = v
        }
        RangeField {
            objectName: "lastFrameField"
            caption: "Last frame"
            value: panel.review.endFrame
            onEdited: v => panel.review.endFrame = v
        }
        RangeField {
            objectName: "stepField"
            caption: "Every N frames"
            value: panel.review.frameStep
            onEdited: v => panel.review.frameStep = v
        }
        ColumnLayout {
            spacing: 4
            Label {
                text: "Minimum depth quality"
                color: SorvaneTheme.secondaryText
                font.pixelSize: 11
            }
            ComboBox {
                objectName: "qualityPicker"
                model: ["Low", "Medium", "High"]
                currentIndex: panel.review.minimumConfidence
                Accessible.name: "Minimum depth quality"
                onActivated: index => panel.review.minimumConfidence = index
            }
        }
        ColumnLayout {
            spacing: 4
            Label {
                text: "Depth sampling"
                color: SorvaneTheme.secondaryText
                font.pixelSize: 11
            }
            ComboBox {
                objectName: "samplingPicker"
                model: ["1 pixel", "3 × 3 median", "5 × 5 median"]
                currentIndex: panel.review.radius
                Accessible.name: "Depth sampling"
                Layout.preferredWidth: 150
                onActivated: index => panel.review.radius = index
            }
        }
    }

    Label {
        text: "Spacing changes the table only. Tracking uses all frames. Missing measurements export as blank cells."
        font.pixelSize: 12
        wrapMode: Text.WordWrap
        color: SorvaneTheme.secondaryText
        Layout.fillWidth: true
    }

    DistanceTable {
        objectName: "distanceTableView"
        visible: panel.review.rows.count > 0
        review: panel.review
        enabled: !panel.review.tracking
        Layout.fillWidth: true
        Layout.preferredHeight: 300
    }
    Label {
        objectName: "rowsCaption"
        visible: panel.review.rows.count > 0
        text: panel.screen.rowsCaption
        font.family: SorvaneTheme.monospaceFamily
        font.pixelSize: 12
        color: SorvaneTheme.secondaryText
    }
    Label {
        objectName: "emptyTableText"
        visible: panel.review.rows.count === 0
        text: "Tap an object, add it to the queue, then start tracking. Select the frame interval here after tracking finishes."
        wrapMode: Text.WordWrap
        color: SorvaneTheme.secondaryText
        Layout.fillWidth: true
    }
}
