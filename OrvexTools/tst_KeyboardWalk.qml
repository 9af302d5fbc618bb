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
            const review = library.review
            tryVerify(() => review.canSample, 20000)
            const frameLabel = findChild(tool.reviewScreen, "frameLabel")
            const firstLabel = frameLabel.text

            // Frames step with the arrow keys.
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            tryCompare(review, "frameIndex", 2)
            verify(frameLabel.text !== firstLabel)
            keyClick(Qt.Key_Left)
            tryCompare(review, "frameIndex", 1)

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
