import QtQuick
import QtQuick.Controls
import QtTest
import OrvexTools

// The demo flow driven by keys alone, each step checked by what it shows.
Item {
    id: top
    width: 1280
    height: 860

    Component {
        id: screen
        Item {
            property alias chooser: model
            property alias view: view
            anchors.fill: parent
            ToolChooserModel {
                id: model
            }
            ToolChooserView {
                id: view
                anchors.fill: parent
                chooser: model
            }
        }
    }

    TestCase {
        name: "KeyboardWalk"
        when: windowShown

        // Tabs forward until `item` has the focus; a screen whose tab order
        // never reaches it fails here.
        function tabTo(item) {
            for (let i = 0; i < 20 && !item.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(item.activeFocus, item.objectName + " is reached by Tab")
        }

        function test_demo_flow_by_keyboard() {
            const s = createTemporaryObject(screen, top)
            const chooser = s.chooser
            const view = s.view
            waitForRendering(view)

            // The chooser: Enter opens the focused card.
            tabTo(findChild(view, "toolCard.motion"))
            keyClick(Qt.Key_Return)
            compare(chooser.selectedTool, "motion")
            const tool = view.openTool
            verify(tool)
            const library = tool.library
            library.reload()
            for (const clip of library.clips) {
                library.requestDelete(clip.id)
                library.confirmDelete()
            }

            // The library: "Try a demo" writes the demo and opens its review.
            tabTo(findChild(tool, "tryDemo"))
            keyClick(Qt.Key_Space)
            tryCompare(library, "creatingDemo", false, 60000)
            tryVerify(() => tool.reviewScreen !== null, 20000)
            tryVerify(() => library.review.canSample, 20000)
            const frameLabel = findChild(tool.reviewScreen, "frameLabel")
            const firstLabel = frameLabel.text

            // Frames step with the arrow keys.
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            tryCompare(library.review, "frameIndex", 2)
            verify(frameLabel.text !== firstLabel)
            keyClick(Qt.Key_Left)
            tryCompare(library.review, "frameIndex", 1)
            tryVerify(() => library.review.canSample, 20000)


            // The frame takes the keyboard by Tab: arrows move its crosshair
            // and Enter measures there.
            const review = library.review
            const canvas = findChild(tool.reviewScreen, "frameCanvas")
            tabTo(canvas)
            keyClick(Qt.Key_Right)
            compare(review.frameIndex, 1) // the arrows now aim, not step
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => review.hasCurrentPoint, 10000)
            compare(review.currentPoint.x, canvas.aim.x)
            const distance = findChild(tool.reviewScreen, "distanceText")
            tryVerify(() => distance.visible && distance.text.length > 0, 10000)

            // "Add object" asks for a name; Enter takes the one offered.
            tabTo(findChild(tool.reviewScreen, "addObjectButton"))
            keyClick(Qt.Key_Space)
            const prompt = findChild(tool.reviewScreen, "namePrompt")
            tryCompare(prompt, "opened", true)
            const name = findChild(prompt, "namePrompt.field").text
            verify(name.length > 0)
            keyClick(Qt.Key_Return)
            tryCompare(prompt, "visible", false)

            // Track, then export the object's table as CSV.
            tabTo(findChild(tool.reviewScreen, "trackButton"))
            keyClick(Qt.Key_Space)
            tryCompare(review, "tracking", false, 60000)
            tryCompare(review, "trackCount", 1, 60000)
            const exportButton = findChild(tool.reviewScreen, "exportMenuButton")
            tryVerify(() => exportButton.enabled, 20000)
            tabTo(exportButton)
            keyClick(Qt.Key_Space)
            const menu = findChild(tool.reviewScreen, "exportMenu")
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Down)
            verify(findChild(menu, "exportCsv").highlighted)
            keyClick(Qt.Key_Return)
            const sheet = findChild(tool.reviewScreen, "shareSheet")
            tryCompare(sheet, "opened", true, 60000)
            verify(sheet.item.fileName.endsWith(".csv"))
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)

            // Escape leads back to the library, then to the chooser.
            keyClick(Qt.Key_Escape)
            tryVerify(() => tool.reviewScreen === null)
            tryVerify(() => findChild(tool, "libraryView").visible)
            compare(library.count, 1)
            keyClick(Qt.Key_Escape)
            compare(chooser.selectedTool, "")
            verify(findChild(view, "chooserPage").visible)
        }
    }
}
