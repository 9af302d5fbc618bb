import QtQuick
import QtQuick.Controls
import QtQuick3D
import VantrelKit

// The object's surface in 3D with its own colours (or one plain colour), or
// its textured photo model once it has one, lit from the viewer's side. Drag to orbit, wheel to zoom. By keyboard:
// Tab to the view (an amber ring shows its focus), arrows orbit, + and -
// zoom, 0 or Home returns to the first viewpoint.
//
// Needs a GPU or Mesa through an X server: on the offscreen platform Quick 3D
// draws nothing.
FocusScope {
    id: root

    required property ObjectReviewModel review

    readonly property alias view: view

    activeFocusOnTab: true
    implicitWidth: 640
    implicitHeight: 420
    Accessible.role: Accessible.Graphic
    Accessible.name: "3D object"

    View3D {
        id: view
        anchors.fill: parent
        camera: camera

        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Color
            clearColor: Qt.rgba(0.025, 0.047, 0.065, 1)
            antialiasingMode: SceneEnvironment.MSAA
            antialiasingQuality: SceneEnvironment.High
        }

        PerspectiveCamera {
            id: camera
            position: root.review.cameraPosition
            rotation: root.review.cameraRotation
            clipNear: root.review.nearPlane
            clipFar: root.review.farPlane
            fieldOfView: 50

            // A head-light: the side in view is always lit.
            DirectionalLight {
                brightness: 0.9
                ambientColor: Qt.rgba(0.35, 0.35, 0.35, 1)
            }
        }

        Model {
            objectName: "objectSurface"
            geometry: root.review.mesh
            visible: root.review.hasScene && !root.review.texturedScene
                     && !root.review.mesh.empty
            pickable: false
            materials: DefaultMaterial {
                vertexColorsEnabled: root.review.mesh.colored
                diffuseColor: root.review.mesh.colored ? "white" : Qt.rgba(0.55, 0.60, 0.62, 1)
                specularAmount: 0.1
                cullMode: Material.NoCulling
            }
        }

        // The photo model, coloured by its atlas.
        Model {
            objectName: "objectPhotoModel"
            geometry: root.review.photoModel
            visible: root.review.hasScene && root.review.texturedScene
                     && !root.review.photoModel.empty
            pickable: false
            materials: PrincipledMaterial {
                baseColorMap: Texture {
                    textureData: root.review.atlas
                    // The atlas's rows run top to bottom, its texture
                    // coordinates from the bottom up.
                    flipV: true
                    generateMipmaps: true
                    mipFilter: Texture.Linear
                }
                roughness: 0.9
                cullMode: Material.NoCulling
            }
        }
    }

    // While the scene loads.
    Column {
        objectName: "openingObject"
        anchors.centerIn: parent
        spacing: 10
        visible: root.review.loading
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Label {
            text: "Opening 3D object…"
            color: HouseTheme.primaryText
            font.pixelSize: 15
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        // A drag turns the object rather than scrolling the page.
        preventStealing: true
        property point last

        onPressed: mouse => {
            root.forceActiveFocus(Qt.MouseFocusReason)
            last = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: mouse => {
            root.review.orbit(-(mouse.x - last.x) * 0.4, (mouse.y - last.y) * 0.4)
            last = Qt.point(mouse.x, mouse.y)
        }
        onWheel: wheel => root.review.zoom(Math.pow(0.999, wheel.angleDelta.y))
    }

    Keys.onPressed: event => {
        const turn = 5
        switch (event.key) {
        case Qt.Key_Left: root.review.orbit(turn, 0); break
        case Qt.Key_Right: root.review.orbit(-turn, 0); break
        case Qt.Key_Up: root.review.orbit(0, turn); break
        case Qt.Key_Down: root.review.orbit(0, -turn); break
        case Qt.Key_Plus:
        case Qt.Key_Equal: root.review.zoom(0.85); break
        case Qt.Key_Minus: root.review.zoom(1 / 0.85); break
        case Qt.Key_0:
        case Qt.Key_Home: root.review.resetCamera(); break
        default: return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: HouseTheme.amber
        border.width: 2
        visible: root.activeFocus
    }
}
