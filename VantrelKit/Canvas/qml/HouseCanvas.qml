import QtQuick
import QtQuick3D
import VantrelKit

// The house review's 3D map: the house as boxes, as the surface mesh with
// objects as wireframes, or from above, with the selected item's dimensions
// and the measurement points. Drag to orbit (or, while `panning`, to move
// across the floor), wheel to zoom, click to select or, while `measuring`,
// to place a point on the mesh. By keyboard: Tab to the map (a mint ring
// shows its focus), arrows orbit (or move while panning), + and - zoom,
// Enter or Space select what is under the centre of the map.
//
// Needs a GPU or Mesa through an X server: on the offscreen platform Quick 3D
// draws nothing.
FocusScope {
    id: root

    // The review model's values (see HouseReviewModel).
    property var house
    property int revision: 0
    property int mode: 0
    property string roomID: ""
    property string selectedID: ""
    property var unit
    property bool panning: false
    property bool measuring: false
    property var points: []
    property int reset: 0

    signal selectRequested(string id)
    signal pointRequested(vector3d point)

    readonly property alias coordinator: coordinator
    readonly property alias view: view
    // Set once the window has drawn a frame: before it, the view cannot map
    // scene points onto itself.
    property bool rendered: false

    activeFocusOnTab: true
    implicitWidth: 640
    implicitHeight: 400
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("House map")

    HouseCanvasCoordinator {
        id: coordinator
        house: root.house
        revision: root.revision
        mode: root.mode
        roomID: root.roomID
        selectedID: root.selectedID
        unit: root.unit
        panning: root.panning
        measuring: root.measuring
        points: root.points
        reset: root.reset
        onSelectRequested: id => root.selectRequested(id)
        onPointRequested: point => root.pointRequested(point)
    }

    Connections {
        target: root.Window.window
        enabled: !root.rendered
        function onFrameSwapped() {
            root.rendered = true
        }
    }

    View3D {
        id: view
        anchors.fill: parent
        camera: coordinator.orthographic ? orthographicCamera : perspectiveCamera

        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Color
            clearColor: Qt.rgba(0.025, 0.047, 0.065, 1)
            antialiasingMode: SceneEnvironment.MSAA
            antialiasingQuality: SceneEnvironment.High // 4 samples
        }

        PerspectiveCamera {
            id: perspectiveCamera
            position: coordinator.cameraPosition
            rotation: coordinator.cameraRotation
            fieldOfView: coordinator.fieldOfView
            clipNear: coordinator.nearPlane
            clipFar: coordinator.farPlane
        }
        OrthographicCamera {
            id: orthographicCamera
            position: coordinator.cameraPosition
            rotation: coordinator.cameraRotation
            clipNear: coordinator.nearPlane
            clipFar: coordinator.farPlane
            // The orthographic scale is half the visible height.
            horizontalMagnification: Math.max(view.height, 1) / (2 * coordinator.orthographicScale)
            verticalMagnification: horizontalMagnification
        }

        // Ambient 550 and an omnidirectional light of 900 at (0, 12, 8).
        PointLight {
            position: Qt.vector3d(0, 12, 8)
            brightness: 0.9
            ambientColor: Qt.rgba(0.55, 0.55, 0.55, 1)
            quadraticFade: 0
        }

        component BoxModel: Model {
            id: boxModel
            property real opacityOfKind: 1
            property vector3d glow: Qt.vector3d(0, 0, 0)
            source: "#Cube"
            pickable: false
            visible: instancing !== null && instancing.count > 0
            materials: PrincipledMaterial {
                baseColor: "white" // times each instance's colour
                roughness: 0.8
                metalness: 0
                opacity: boxModel.opacityOfKind
                emissiveFactor: boxModel.glow
                alphaMode: PrincipledMaterial.Blend
                cullMode: Material.NoCulling
            }
        }

        BoxModel {
            instancing: coordinator.floorBoxes
            opacityOfKind: 0.7
        }
        BoxModel {
            instancing: coordinator.otherBoxes
            opacityOfKind: 0.22
        }
        BoxModel {
            instancing: coordinator.objectBoxes
            opacityOfKind: 0.88
        }
        BoxModel {
            instancing: coordinator.highlight
            opacityOfKind: coordinator.highlightOpacity
            glow: Qt.vector3d(1.0 * 0.35, 0.7 * 0.35, 0.27 * 0.35) // amber at 35 %
        }

        Model {
            geometry: coordinator.mesh
            visible: coordinator.meshVisible
            pickable: false
            materials: PrincipledMaterial {
                baseColor: Qt.rgba(0.36, 0.64, 0.63, 1)
                lighting: PrincipledMaterial.NoLighting
                cullMode: Material.NoCulling
            }
        }
        Model {
            geometry: coordinator.wireframes
            visible: !coordinator.wireframes.empty
            pickable: false
            materials: DefaultMaterial {
                lighting: DefaultMaterial.NoLighting
                vertexColorsEnabled: true
                lineWidth: 2
            }
        }

        component OverlayModel: Model {
            pickable: false
            visible: instancing !== null && instancing.count > 0
            materials: PrincipledMaterial {
                baseColor: "white"
                lighting: PrincipledMaterial.NoLighting
            }
        }
        OverlayModel {
            source: "#Cylinder"
            instancing: coordinator.lines
        }
        OverlayModel {
            source: "#Sphere"
            instancing: coordinator.spheres
        }
    }

    // Dimension labels: flat text over the view, kept on their 3D anchors.
    Repeater {
        model: coordinator.labels
        delegate: Text {
            id: label
            required property var modelData
            readonly property vector3d at: root.place(modelData.anchor, coordinator.cameraRevision,
                                                      root.rendered, view.width, view.height)
            x: at.x - width / 2
            y: at.y - height / 2
            visible: root.rendered && at.z > 0 && at.x >= 0 && at.y >= 0
                     && at.x <= view.width && at.y <= view.height
            text: modelData.text
            color: "white"
            font.bold: true
            font.pixelSize: 14
            style: Text.Outline
            styleColor: "#000000"
        }
    }

    // The arguments are what the position depends on.
    function place(anchor, cameraRevision, rendered, width, height) {
        return rendered && width > 0 && height > 0 ? view.mapFrom3DScene(anchor)
                                                   : Qt.vector3d(-1, -1, -1)
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        property point start
        property point last
        property bool dragging: false

        onPressed: mouse => {
            root.forceActiveFocus()
            start = Qt.point(mouse.x, mouse.y)
            last = start
            dragging = false
        }
        onPositionChanged: mouse => {
            // A few pixels of jitter still count as a tap.
            if (!dragging && Math.hypot(mouse.x - start.x, mouse.y - start.y) < 4)
                return
            dragging = true
            const dx = mouse.x - last.x
            const dy = mouse.y - last.y
            last = Qt.point(mouse.x, mouse.y)
            if (root.panning)
                coordinator.drag(dx, dy, view.height)
            else
                coordinator.orbit(-dx * 0.4, dy * 0.4)
        }
        onReleased: mouse => {
            if (!dragging)
                coordinator.tap(mouse.x, mouse.y, view.width, view.height)
        }
        onWheel: wheel => coordinator.zoom(Math.pow(0.999, wheel.angleDelta.y))
    }

    Keys.onPressed: event => {
        const turn = 5
        const move = 40
        switch (event.key) {
        case Qt.Key_Left:
            root.panning ? coordinator.drag(move, 0, view.height) : coordinator.orbit(turn, 0)
            break
        case Qt.Key_Right:
            root.panning ? coordinator.drag(-move, 0, view.height) : coordinator.orbit(-turn, 0)
            break
        case Qt.Key_Up:
            root.panning ? coordinator.drag(0, move, view.height) : coordinator.orbit(0, turn)
            break
        case Qt.Key_Down:
            root.panning ? coordinator.drag(0, -move, view.height) : coordinator.orbit(0, -turn)
            break
        case Qt.Key_Plus:
        case Qt.Key_Equal:
            coordinator.zoom(0.85)
            break
        case Qt.Key_Minus:
            coordinator.zoom(1 / 0.85)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            coordinator.tap(view.width / 2, view.height / 2, view.width, view.height)
            break
        default:
            return
        }
        event.accepted = true
    }

    // Focus ring, as on the motion tool's frame.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Qt.rgba(0.3, 0.96, 0.78, 1)
        border.width: 2
        visible: root.activeFocus
    }
}
