import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import SorvaneKit
import VantrelKit

// The house's rooms with their object counts, each with a menu to rename,
// record again or export it; and adding a room where the house keeps a
// positioning map.
HousePanel {
    id: rooms

    required property HouseReviewModel review
    required property HouseReviewPresenter screen

    Label {
        text: "Rooms"
        color: HouseTheme.primaryText
        font.pixelSize: 18
        font.bold: true
    }

    Column {
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: rooms.screen.rooms
            delegate: RowLayout {
                id: row

                required property var modelData
                required property int index

                objectName: "room" + index
                width: parent ? parent.width : 0
                spacing: 10
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        objectName: "roomName"
                        Layout.fillWidth: true
                        text: row.modelData.name
                        color: HouseTheme.primaryText
                        font.pixelSize: 15
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "roomObjects"
                        text: row.modelData.objects + (row.modelData.objects === 1 ? " object" : " objects")
                        color: HouseTheme.secondaryText
                        font.pixelSize: 12
                    }
                }
                HouseButton {
                    id: menuButton
                    objectName: "roomMenuButton"
                    text: "Room actions for " + row.modelData.name
                    symbol: "ellipsis.circle"
                    symbolOnly: true
                    onClicked: roomMenu.open()

                    Menu {
                        id: roomMenu
                        objectName: "roomMenu"
                        y: menuButton.height
                        x: menuButton.width - width
                        HouseMenuItem {
                            objectName: "renameRoom"
                            text: "Rename"
                            symbol: "square.and.pencil"
                            onTriggered: rooms.screen.requestRoomRename(row.modelData.id)
                        }
                        HouseMenuItem {
                            objectName: "rerecordRoom"
                            text: "Re-record"
                            symbol: "arrow.clockwise"
                            visible: rooms.screen.hasPositioningMap
                            height: visible ? implicitHeight : 0
                            onTriggered: rooms.screen.scan(row.modelData.id)
                        }
                        Menu {
                            id: roomExport
                            objectName: "roomExportMenu"
                            title: "Export"
                            HouseMenuItem {
                                objectName: "exportRoomHouse"
                                text: "Room file (.nestorvale)"
                                symbol: "house"
                                enabled: !rooms.review.working
                                onTriggered: rooms.screen.exportFile("house", row.modelData.id)
                            }
                            HouseMenuItem {
                                objectName: "exportRoomModel"
                                text: "3D box model (.usdz)"
                                symbol: "cube"
                                enabled: !rooms.review.working
                                onTriggered: rooms.screen.exportFile("model", row.modelData.id)
                            }
                            HouseMenuItem {
                                objectName: "exportRoomMesh"
                                text: "Surface mesh (.obj)"
                                symbol: "square.3.layers.3d"
                                enabled: !rooms.review.working
                                onTriggered: rooms.screen.exportFile("mesh", row.modelData.id)
                            }
                            HouseMenuItem {
                                objectName: "exportRoomInventory"
                                text: "Object inventory (.csv)"
                                symbol: "tablecells"
                                enabled: !rooms.review.working
                                onTriggered: rooms.screen.exportFile("inventory", row.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    HouseButton {
        objectName: "addRoom"
        visible: rooms.screen.hasPositioningMap
        text: "Add room"
        symbol: "plus.viewfinder"
        onClicked: rooms.screen.scan("")
    }
    Label {
        objectName: "noPositioningMap"
        visible: !rooms.screen.hasPositioningMap && !rooms.screen.isDemo
        Layout.fillWidth: true
        text: "This file has no saved positioning map. New scans save one so you can return and add rooms."
        color: HouseTheme.secondaryText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    Label {
        Layout.fillWidth: true
        text: "Room exports include only assigned items and mesh within the room's bounds. House-wide video is omitted."
        color: HouseTheme.secondaryText
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
