import QtQuick
import QtTest
import VantrelKit

Item {
    id: top
    width: 900
    height: 1000

    Component {
        id: scanComponent
        HouseScanView {
            anchors.fill: parent
            camera: "simulated"
            steppedTime: true
        }
    }

TestCase {
    id: testCase
    name: "HouseScanView"
    when: windowShown

    function makeScan() {
        const view = createTemporaryObject(scanComponent, top)
        verify(view !== null)
        waitForRendering(view)
        return view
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

    function startScanning(view) {
        const start = findChild(view, "startScanning")
        start.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(view.model, "started", true)
        tryCompare(view.model, "phase", "scanning")
    }

    SignalSpy {
        id: closedSpy
        signalName: "closed"
    }

    function test_1_closeBeforeStartLeavesAtOnce() {
        const view = makeScan()
        closedSpy.target = view
        closedSpy.clear()
        for (const text of ["Scan a house", "HOUSE CAPTURE", "0 rooms saved · 0 objects in view",
                            "Start with one room.", "House name", "First room name",
                            "Record reference video", "Start scanning",
                            "Simulated camera — the scene is synthetic, not a real LiDAR capture."])
            verify(shows(view, text), text)
        verify(!findChild(view, "cameraPreview").visible)

        // By keyboard: Escape closes like the button, without asking.
        keyClick(Qt.Key_Escape)
        compare(closedSpy.count, 1)
        verify(!view.confirmDiscard)
        mouseClick(findChild(view, "scanClose"))
        compare(closedSpy.count, 2)
        // Escape also while a button of the screen has the keyboard.
        view.takeFocus()
        keyClick(Qt.Key_Escape)
        compare(closedSpy.count, 3)
        findChild(view, "scanClose").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Escape)
        compare(closedSpy.count, 4)
    }

    function test_2_closeAfterStartAsksFirst() {
        const view = makeScan()
        closedSpy.target = view
        closedSpy.clear()
        startScanning(view)
        verify(findChild(view, "cameraPreview").visible)
        compare(view.model.stepCamera(2), 2)
        tryVerify(() => findChild(view, "cameraPreview").shownFrames > 0)
        verify(shows(view, "SCANNING"))
        verify(shows(view, "Finish room"))
        verify(shows(view, "Finish & save house"))

        mouseClick(findChild(view, "scanClose"))
        const dialog = findChild(view, "discardConfirmation")
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "discardTitle").text, "Discard this unfinished house scan?")
        compare(closedSpy.count, 0)
        // Escape closes the question, not the screen.
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(closedSpy.count, 0)
        compare(view.model.phase, "scanning")

        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog, "discardScan"))
        compare(closedSpy.count, 1)
    }

    function test_3_closeIsDisabledWhileBusy() {
        const view = makeScan()
        closedSpy.target = view
        closedSpy.clear()
        startScanning(view)
        const close = findChild(view, "scanClose")
        verify(close.enabled)
        const finish = findChild(view, "finishRoom")
        finish.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(view.model.phase, "processing")
        verify(!close.enabled)
        verify(shows(view, "Processing this room…"))
        verify(shows(view, "Keep the app open while saving."))
        keyClick(Qt.Key_Escape)
        mouseClick(close)
        compare(closedSpy.count, 0)
        verify(!view.confirmDiscard)

        // A room filmed for no frame has no walls: the scan says so and
        // goes back to its start, Close available again.
        tryVerify(() => view.model.phase !== "processing", 20000)
        const alert = findChild(view, "scanAlert")
        tryCompare(alert, "opened", true)
        compare(alert.title, "Scan notice")
        compare(findChild(alert, "alertMessage").text,
                "No room walls were captured. Scan the room again.")
        mouseClick(findChild(alert, "alertOK"))
        tryCompare(alert, "visible", false)
        compare(view.model.error, "")
        verify(close.enabled)
    }

    function test_4_everyControlByKeyboard() {
        const view = makeScan()
        view.takeFocus()
        compare(top.Window.activeFocusItem.objectName, "startScanning")
        findChild(view, "scanClose").forceActiveFocus(Qt.TabFocusReason)
        const reached = []
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab)
            reached.push(top.Window.activeFocusItem.objectName)
        }
        compare(reached, ["houseNameField", "firstRoomField", "recordVideo", "startScanning"])

        // The fields edit the scan's names, the toggle its video.
        findChild(view, "houseNameField").forceActiveFocus(Qt.TabFocusReason)
        keySequence(StandardKey.SelectAll)
        for (const character of "Flat 3")
            keyClick(character)
        compare(view.model.houseName, "Flat 3")
        findChild(view, "recordVideo").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(view.model.recordVideo, false)
        keyClick(Qt.Key_Return)
        compare(view.model.recordVideo, true)

        // Once started, the picture takes the keyboard and walks the
        // simulated camera; "Play path" gives it back to the scene's path.
        startScanning(view)
        const preview = findChild(view, "cameraPreview")
        preview.forceActiveFocus(Qt.TabFocusReason)
        verify(findChild(view, "previewFocusRing").visible)
        verify(view.driver.followingPath)
        keyClick(Qt.Key_W)
        verify(!view.driver.followingPath)
        const play = findChild(view, "playPath")
        play.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        verify(view.driver.followingPath)
        mouseDrag(preview, preview.width / 2, preview.height / 3, 40, 0)
        verify(!view.driver.followingPath)
    }
}
}
