import QtQuick
import QtQuick.Controls
import QtTest
import OrvexScreenTests
import VantrelKit

// The object scan from the library, driven by keys wherever a person could;
// the simulated camera films in stepped time.
Item {
    id: top
    width: 900
    height: 1000

    Component {
        id: toolComponent
        VantrelObjectToolView {}
    }

TestCase {
    id: testCase
    name: "ObjectScanView"
    when: windowShown

    function cleanup() {
        ObjectFixtures.useSimulatedCamera(false)
    }

    function texts(item, found) {
        if (!item || item.visible === false)
            return found
        if (item.text !== undefined && typeof item.text === "string" && item.text.length > 0)
            found.push(item.text)
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i)
            texts(kids[i], found)
        return found
    }

    function shows(item, text) {
        return texts(item, []).indexOf(text) >= 0
    }

    function tabTo(item) {
        for (let i = 0; i < 30 && !item.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(item.activeFocus, item.objectName + " is reached by Tab")
    }

    // The library with the scan screen opened by its button.
    function openScan(simulated) {
        compare(ObjectFixtures.clear(), "")
        ObjectFixtures.useSimulatedCamera(simulated)
        const tool = createTemporaryObject(toolComponent, top, {width: top.width, height: top.height})
        verify(tool !== null)
        tryCompare(tool.library, "loaded", true)
        tabTo(findChild(tool, "scanObject"))
        keyClick(Qt.Key_Space)
        verify(tool.library.scanning)
        const view = findChild(tool, "objectScanView")
        verify(view)
        verify(!findChild(tool, "objectPage").visible)
        waitForRendering(view)
        return tool
    }

    // Started, the box placed on the first frames with normal tracking.
    function positioned(view) {
        view.model.start()
        tryCompare(view.model, "phase", "positioning")
        for (let i = 0; i < 10 && !view.model.boxPlaced; ++i)
            view.model.stepCamera(1)
        verify(view.model.boxPlaced)
    }

    function test_1_withoutACameraCloseLeavesAtOnce() {
        const tool = openScan(false)
        const view = findChild(tool, "objectScanView")
        for (const text of ["Scan an object", "Close", "Scan one object.", "Object name",
                            "Capture mode", "Colored", "Pure LiDAR",
                            "Keep the object still in even light. Leave space to walk all around it. Smooth, shiny, transparent, thin, and hidden surfaces may be incomplete.",
                            "Set object region",
                            "A LiDAR-equipped iPad is required for surface capture."])
            verify(shows(view, text), text)
        verify(!findChild(view, "setObjectRegion").enabled)
        verify(!findChild(view, "objectSimulatedBanner").visible)
        keyClick(Qt.Key_Escape)
        tryCompare(tool.library, "scanning", false)
        verify(findChild(tool, "objectPage").visible)
        verify(findChild(tool, "scanObject").activeFocus)
    }

    // Name, mode, start, a slider, lock, walk, finish: all by keys, ending
    // with the new object in review.
    function test_2_keyboardScanOpensInReview() {
        const tool = openScan(true)
        const view = findChild(tool, "objectScanView")
        const scan = view.model
        verify(findChild(view, "objectSimulatedBanner").visible)
        verify(findChild(view, "setObjectRegion").activeFocus)

        tabTo(findChild(view, "objectNameField"))
        keyClick(Qt.Key_A, Qt.ControlModifier)
        for (const c of "Vase")
            keyClick(c)
        compare(scan.name, "Vase")
        tabTo(findChild(view, "objectCaptureMode.1"))
        keyClick(Qt.Key_Space)
        verify(!scan.colored)
        tabTo(findChild(view, "objectCaptureMode.0"))
        keyClick(Qt.Key_Return)
        verify(scan.colored)
        tabTo(findChild(view, "setObjectRegion"))
        keyClick(Qt.Key_Return)
        tryCompare(scan, "phase", "positioning")
        verify(!findChild(view, "objectSetupPanel").visible)
        compare(findChild(view, "objectModeLabel").text, "COLORED")
        compare(findChild(view, "objectCounts").text, "0 photos · 0/24 directions")
        // No box yet: the distance slider has the keys, Lock is not offered.
        verify(!findChild(view, "lockBox").enabled)
        tryVerify(() => findChild(view, "objectDistanceSlider").activeFocus)

        for (let i = 0; i < 10 && !scan.boxPlaced; ++i)
            scan.stepCamera(1)
        const region = findChild(view, "objectRegion")
        tryVerify(() => region.segmentCount > 0)
        verify(!region.locked)
        compare(findChild(view, "objectStatus").text,
                "Fit the amber box tightly around the object. Leave out the floor and background.")

        // Arrow keys move a slider by a centimetre; the value reads "%.2f m".
        const distance = findChild(view, "objectDistanceSlider")
        tabTo(distance)
        keyClick(Qt.Key_Right)
        compare(scan.distanceText, "0.81 m")
        compare(findChild(view, "objectDistanceValue").text, "0.81 m")
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Left)
        compare(findChild(view, "objectDistanceValue").text, "0.79 m")
        tabTo(findChild(view, "objectWidthSlider"))
        keyClick(Qt.Key_Left)
        compare(findChild(view, "objectWidthValue").text, "0.59 m")
        scan.stepCamera(1)

        tabTo(findChild(view, "lockBox"))
        keyClick(Qt.Key_Return)
        tryCompare(scan, "phase", "capturing")
        tryVerify(() => region.locked)
        verify(!findChild(view, "objectPositioning").visible)
        verify(shows(view, "The direction count is a coverage guide; it does not guarantee all surfaces were captured."))
        scan.stepCamera(6)
        verify(scan.photoCount > 0)
        verify(scan.directions > 0)
        compare(findChild(view, "objectCounts").text,
                scan.photoCount + " photos · " + scan.directions + "/24 directions")

        // Escape asks first; Escape again keeps scanning.
        keyClick(Qt.Key_Escape)
        const question = findChild(view, "objectDiscardConfirmation")
        tryCompare(question, "opened", true)
        compare(findChild(view, "objectDiscardTitle").text, "Discard this object scan?")
        keyClick(Qt.Key_Escape)
        tryCompare(question, "visible", false)
        compare(scan.phase, "capturing")

        tabTo(findChild(view, "finishObject"))
        keyClick(Qt.Key_Return)
        tryVerify(() => tool.library.review !== null, 20000)
        verify(!tool.library.scanning)
        const review = findChild(tool, "objectReviewView")
        verify(review)
        compare(findChild(review, "reviewTitle").text, "Vase")
        tryCompare(tool.library, "count", 1)
    }

    // Leaving the program while fitting the box goes back to the setup
    // panel; Close while capturing asks, and "Discard scan" leaves nothing.
    function test_3_backgroundAndDiscard() {
        const tool = openScan(true)
        const view = findChild(tool, "objectScanView")
        const scan = view.model
        positioned(view)
        scan.interrupt()
        compare(scan.phase, "ready")
        verify(findChild(view, "objectSetupPanel").visible)
        verify(!findChild(view, "objectControlPanel").visible)
        verify(!findChild(view, "objectCameraSurface").visible)

        positioned(view)
        scan.beginCapture()
        scan.stepCamera(3)
        verify(scan.photoCount > 0)
        mouseClick(findChild(view, "objectScanClose"))
        const question = findChild(view, "objectDiscardConfirmation")
        tryCompare(question, "opened", true)
        mouseClick(findChild(view, "objectDiscardScan"))
        tryCompare(tool.library, "scanning", false)
        compare(tool.library.review, null)
        tryVerify(() => !tool.library.working)
        compare(tool.library.count, 0)
    }

    // A save that fails keeps the screen in "interrupted" with the alert;
    // OK clears it and the scan can be saved again.
    function test_4_failedSaveShowsTheAlert() {
        const tool = openScan(true)
        const view = findChild(tool, "objectScanView")
        const scan = view.model
        positioned(view)
        scan.beginCapture()
        scan.stepCamera(2)
        compare(ObjectFixtures.blockStore(), "")
        const finish = findChild(view, "finishObject")
        tabTo(finish)
        keyClick(Qt.Key_Space)
        const alert = findChild(view, "objectScanAlert")
        tryCompare(alert, "opened", true, 20000)
        compare(alert.title, "Object scan")
        compare(scan.phase, "interrupted")
        verify(scan.error.length > 0)
        verify(tool.library.scanning)
        keyClick(Qt.Key_Escape)
        tryCompare(alert, "visible", false)
        compare(scan.error, "")
        compare(scan.phase, "interrupted")
        verify(finish.enabled)
        compare(ObjectFixtures.clear(), "")
        tabTo(finish)
        keyClick(Qt.Key_Space)
        tryVerify(() => tool.library.review !== null, 20000)
    }

    // A short window scrolls the panel to the control that has the keys.
    function test_5_shortWindowScrolls() {
        const tool = openScan(true)
        const view = findChild(tool, "objectScanView")
        positioned(view)
        tool.height = 320
        const lock = findChild(view, "lockBox")
        tabTo(lock)
        let flick = lock
        while (flick && flick.contentY === undefined)
            flick = flick.parent
        verify(flick.contentY > 0)
        const y = lock.mapToItem(flick, 0, 0).y
        verify(y >= 0 && y + lock.height <= flick.height, "lock at " + y)
    }
}
}
