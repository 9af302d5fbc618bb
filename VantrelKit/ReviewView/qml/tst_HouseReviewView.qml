import QtQuick
import QtTest
import OrvexScreenTests
import VantrelKit

Item {
    id: top
    width: 1280
    height: 1500

    Component {
        id: toolComponent
        VantrelToolView {}
    }

TestCase {
    id: testCase
    name: "HouseReviewView"
    when: windowShown

    // The tool of the last house opened.
    property var tool: null

    // The house tool on a house saved by the fixtures, opened in review.
    function openHouse(options) {
        const tool = createTemporaryObject(toolComponent, top)
        verify(tool !== null)
        tryCompare(tool.library, "loaded", true)
        const id = HouseFixtures.saveHouse(options)
        verify(!id.startsWith("failed"), id)
        tool.library.open(id)
        tryCompare(tool.library, "working", false, 20000)
        testCase.tool = tool
        const view = findChild(tool, "houseReviewView")
        verify(view !== null)
        tryVerify(() => view.visible)
        // Clicks go where the rows are drawn, once the layouts have settled.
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

    function type(text) {
        for (const character of text)
            keyClick(character)
    }

    // A menu's entries live in its own list, out of findChild's reach.
    function entry(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.objectName === name)
                return item
        }
        return null
    }

    // The first room's menu as it opens: the titles of its visible entries.
    function roomMenuEntries(view) {
        mouseClick(findChild(findChild(view, "room0"), "roomMenuButton"))
        const menu = findChild(findChild(view, "room0"), "roomMenu")
        tryCompare(menu, "opened", true)
        const titles = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.visible && item.height > 0)
                titles.push(item.text)
        }
        keyClick(Qt.Key_Escape)
        tryCompare(menu, "visible", false)
        return titles
    }

    function rowNames(view) {
        const names = []
        for (let i = 0; ; ++i) {
            const row = findChild(view, "inventoryRow" + i)
            if (!row)
                return names
            names.push(findChild(row, "inventoryName").text)
        }
    }

    function test_1_demoHouseHeaderAndPanels() {
        const view = openHouse({})
        for (const text of ["Library", "Export", "The Amber House · Demo", "2 rooms · 6 objects",
                            "House model + surface measurements", "Units",
                            "SYNTHETIC DEMO · This is not a LiDAR scan", "Map", "Video",
                            "Map view", "3D model", "LiDAR mesh", "Top view", "Room",
                            "Move across terrain", "Fit house in view", "Mark object on mesh",
                            "Drag to rotate · pinch to zoom · tap to inspect", "DIMENSIONS",
                            "Bounding-box dimensions are estimates. Check important measurements with a tape measure.",
                            "Rooms", "Living room", "Kitchen", "3 objects",
                            "Room exports include only assigned items and mesh within the room's bounds. House-wide video is omitted.",
                            "Object inventory"])
            verify(shows(view, text), text)
        verify(findChild(view, "houseCanvasArea").height > 200)
        // The demo offers no scanning and explains no missing map.
        verify(!findChild(view, "addRoom").visible)
        verify(!findChild(view, "noPositioningMap").visible)
        compare(roomMenuEntries(view), ["Rename", "Export"])
        verify(!findChild(view, "findInVideo").visible)
        verify(!findChild(view, "captureNotes").visible)
        // Panning changes its button and the hint.
        mouseClick(findChild(view, "panningButton"))
        verify(view.review.panning)
        verify(shows(view, "Rotate and zoom"))
        verify(shows(view, "Drag to move across the floor · tap to inspect"))
        const resets = view.review.reset
        mouseClick(findChild(view, "fitButton"))
        compare(view.review.reset, resets + 1)
        mouseClick(findChild(view, "mapMode.2"))
        compare(view.review.mode, 2)
        // The video panel of a demo without video.
        mouseClick(findChild(view, "reviewPanelChoice.1"))
        verify(!findChild(view, "mapPanel").visible)
        const video = findChild(view, "videoPanel")
        verify(shows(video, "No reference video"))
        verify(shows(video, "The synthetic demo shows the map and measurement tools. Scan a real house with reference video enabled to review footage here."))
        // The exports the house cannot make are disabled.
        const exports = findChild(view, "exportMenu")
        verify(entry(exports, "exportMesh").enabled)
        verify(!entry(exports, "exportVideo").enabled)
    }

    function test_2_rowsSelectInTheChosenUnitAndSearchFilters() {
        const view = openHouse({})
        compare(rowNames(view), ["Sofa", "Coffee table", "Armchair", "Dining table", "Refrigerator", "Counter"])
        verify(findChild(findChild(view, "inventoryRow0"), "inventorySelected").visible)
        compare(findChild(findChild(view, "inventoryRow0"), "inventoryDimensions").text,
                "2.20 m × 0.85 m × 0.90 m")

        mouseClick(findChild(view, "inventoryRow4"))
        compare(findChild(view, "inspectorName").text, "Refrigerator")
        verify(findChild(findChild(view, "inventoryRow4"), "inventorySelected").visible)
        verify(!findChild(findChild(view, "inventoryRow0"), "inventorySelected").visible)
        compare(findChild(view, "inspectorRoom").text, "Kitchen")
        compare(findChild(view, "inspectorOrigin").text, "Synthetic box · Synthetic confidence")
        compare(findChild(view, "dimensionLabel1").text, "Height")
        compare(findChild(view, "dimensionValue1").text, "1.85 m")

        // The unit picker by keyboard: centimetres.
        const picker = findChild(view, "unitPicker")
        picker.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(view.screen.unitIndex, 1)
        compare(findChild(view, "dimensionValue1").text, "185.00 cm")
        compare(findChild(findChild(view, "inventoryRow4"), "inventoryDimensions").text,
                "75.00 cm × 185.00 cm × 70.00 cm")

        // A row by keyboard: Tab to it, Enter selects.
        const armchair = findChild(view, "inventoryRow2")
        armchair.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(findChild(view, "inspectorName").text, "Armchair")
        verify(armchair.activeFocus) // the rows stay in place

        const search = findChild(view, "inventorySearch")
        search.forceActiveFocus(Qt.TabFocusReason)
        type("TABLE")
        compare(view.review.search.toLowerCase(), "table")
        compare(rowNames(view), ["Coffee table", "Dining table"])
        type("x")
        compare(rowNames(view), [])
        verify(findChild(view, "inventoryEmpty").visible)
        verify(shows(view, "No objects in this selection. Try another room or mark one on the mesh."))

        // With a room filter, that room's objects.
        search.text = ""
        view.review.search = ""
        view.screen.roomIndex = 2
        compare(rowNames(view), ["Dining table", "Refrigerator", "Counter"])
        mouseClick(findChild(view, "reviewPanelChoice.0"))
    }

    function test_3_renameSavesAndRemoveAsksFirst() {
        const view = openHouse({})
        mouseClick(findChild(view, "editItem"))
        const editor = findChild(view, "editorSheet")
        tryCompare(editor, "opened", true)
        compare(editor.title, "Object name and notes")
        verify(shows(editor.contentItem, "Names appear in house files, 3D box models, and object inventory exports."))
        const name = findChild(editor, "editorName")
        compare(name.text, "Sofa")
        compare(name.placeholderText, "Object name")
        verify(name.activeFocus)
        name.selectAll()
        type("Couch")
        mouseClick(findChild(editor, "editorSave"))
        tryCompare(editor, "visible", false)
        compare(findChild(findChild(view, "inventoryRow0"), "inventoryName").text, "Couch")
        compare(findChild(view, "inspectorName").text, "Couch")

        // Escape closes the editor without saving.
        mouseClick(findChild(view, "editHouse"))
        tryCompare(editor, "opened", true)
        compare(editor.title, "Edit house name and notes")
        compare(findChild(editor, "editorName").placeholderText, "House name")
        keyClick(Qt.Key_Escape)
        tryCompare(editor, "visible", false)
        verify(!view.screen.editing)

        mouseClick(findChild(view, "removeItem"))
        const confirm = findChild(view, "removeConfirmation")
        tryCompare(confirm, "opened", true)
        compare(confirm.title, "Remove Couch?")
        verify(shows(confirm.contentItem, "Removes the editable object from the map and inventory. The original surface mesh and reference video are kept."))
        keyClick(Qt.Key_Escape)
        tryCompare(confirm, "visible", false)
        compare(rowNames(view).length, 6)
        mouseClick(findChild(view, "removeItem"))
        tryCompare(confirm, "opened", true)
        compare(findChild(confirm, "confirmRemove").text, "Remove object")
        mouseClick(findChild(confirm, "confirmRemove"))
        tryCompare(confirm, "visible", false)
        compare(rowNames(view), ["Coffee table", "Armchair", "Dining table", "Refrigerator", "Counter"])
        verify(shows(view, "Get to know your space."))
        verify(shows(view, "Tap furniture in the model, video, or object inventory to see its measured dimensions."))
    }

    function test_4_exportSharesTheHouseFile() {
        const view = openHouse({})
        const library = findChild(view, "reviewLibraryButton")
        const guide = findChild(view, "reviewGuideButton")
        mouseClick(findChild(view, "reviewExportButton"))
        const menu = findChild(view, "exportMenu")
        tryCompare(menu, "opened", true)
        const entries = ["House file (.nestorvale)", "3D box model (.usdz)", "LiDAR mesh (.obj)",
                         "Object inventory (.csv)", "Reference video (.mov)"]
        for (let i = 0; i < entries.length; ++i)
            compare(menu.itemAt(i).text, entries[i])
        mouseClick(entry(menu, "exportHouse"))
        verify(view.review.working)
        verify(!library.enabled)
        verify(!guide.enabled)
        tryCompare(view.review, "working", false, 20000)
        verify(library.enabled)
        verify(guide.enabled)
        const sheet = findChild(view, "reviewShareSheet")
        tryCompare(sheet, "opened", true)
        verify(findChild(sheet, "shareFileName").text.endsWith(".nestorvale"))
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(view.review.share, "")

        // Measuring disables the guide too.
        mouseClick(findChild(view, "markObject"))
        verify(view.review.measuring)
        verify(!guide.enabled)
        verify(shows(view, "Mark an upright rectangular object"))
        verify(shows(view, "1 · Tap the object’s lower front-left corner on the mesh."))
        view.review.addPoint(Qt.vector3d(0, 0, 0))
        verify(shows(view, "1 · 0.00 m, 0.00 m, 0.00 m"))
        mouseClick(findChild(view, "undoPoint"))
        compare(view.review.points.length, 0)
        mouseClick(findChild(view, "cancelMeasuring"))
        verify(!view.review.measuring)
        verify(guide.enabled)
    }

    function test_5_videoTapSelectsAndShowsTheMarker() {
        const view = openHouse({"video": true})
        verify(shows(view, "House model + 0 s reference video"))
        verify(entry(findChild(view, "exportMenu"), "exportVideo").enabled)
        mouseClick(findChild(view, "reviewPanelChoice.1"))
        tryCompare(view.review, "loadedVideoIndex", 0, 10000)
        const picture = findChild(view, "videoPicture")
        const marker = findChild(view, "videoMarker")
        tryVerify(() => marker.visible) // the sofa, selected on opening
        compare(findChild(view, "videoTime").text, "0.00 s / 0.10 s")
        verify(shows(view, "Tap the video to select the nearest mapped item. Matching assumes the furniture stayed still during scanning."))
        compare(picture.Accessible.name, "Reference video frame")

        const at = picture.itemPoint(view.screen.marker)
        view.review.select("")
        verify(!marker.visible)
        mouseClick(picture, at.x, at.y)
        compare(findChild(view, "inspectorName").text, "Sofa")
        verify(marker.visible)
        fuzzyCompare(marker.x + marker.width / 2, at.x, 0.5)

        // The focused picture steps by keyboard.
        verify(picture.activeFocus, String(top.Window.activeFocusItem))
        keyClick(Qt.Key_Right)
        compare(view.review.videoIndex, 1)
        tryCompare(view.review, "loadedVideoIndex", 1, 10000)
        verify(marker.visible)
        compare(findChild(view, "videoTime").text, "0.03 s / 0.10 s")
        keyClick(Qt.Key_Left)
        tryCompare(view.review, "loadedVideoIndex", 0, 10000)

        // The last frame has limited tracking.
        mouseClick(findChild(view, "nextVideoFrame"))
        mouseClick(findChild(view, "nextVideoFrame"))
        mouseClick(findChild(view, "nextVideoFrame"))
        tryCompare(view.review, "loadedVideoIndex", 3, 10000)
        verify(!findChild(view, "nextVideoFrame").enabled)
        verify(shows(view, "Limited camera tracking: tap selection is unavailable for this frame."))

        // Find in video goes back to a frame that shows the sofa.
        mouseClick(findChild(view, "findInVideo"))
        tryVerify(() => !view.review.findingVideo, 10000)
        verify(view.review.videoIndex < 3)
        tryVerify(() => marker.visible, 10000)
    }

    function test_6_roomsAndScanningFollowThePositioningMap() {
        let view = openHouse({"demo": false, "captureNotes": ["Tracking was lost for 3 s."]})
        verify(!findChild(view, "demoBanner").visible)
        verify(!findChild(view, "addRoom").visible)
        verify(findChild(view, "noPositioningMap").visible)
        verify(shows(view, "This file has no saved positioning map. New scans save one so you can return and add rooms."))
        verify(findChild(view, "captureNotes").visible)
        verify(shows(view, "Capture notes"))

        // Only one tool in the window, as in the program: the first one's
        // Escape would make the window's Escape ambiguous.
        testCase.tool.visible = false
        view = openHouse({"demo": false, "positioningMap": true})
        verify(!findChild(view, "noPositioningMap").visible)
        const add = findChild(view, "addRoom")
        verify(add.visible)
        compare(roomMenuEntries(view), ["Rename", "Re-record", "Export"])
        add.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        // The scan screen opens on this house to add rooms to it.
        const scanScreen = findChild(view, "scanScreen")
        tryCompare(scanScreen, "status", Loader.Ready)
        compare(scanScreen.item.existing, view.screen.scanHouseID)
        compare(scanScreen.item.replacing, "")
        compare(scanScreen.item.model.startTitle, "Add to your house.")
        verify(scanScreen.item.model.continuing)
        keyClick(Qt.Key_Escape)
        tryCompare(view.screen, "scanning", false)
        compare(view.review.error, "")

        // Renaming a room through its menu.
        mouseClick(findChild(findChild(view, "room1"), "roomMenuButton"))
        const menu = findChild(findChild(view, "room1"), "roomMenu")
        tryCompare(menu, "opened", true)
        mouseClick(entry(menu, "renameRoom"))
        const rename = findChild(view, "renameRoom")
        tryCompare(rename, "opened", true)
        const field = findChild(rename, "roomNameField")
        compare(field.text, "Kitchen")
        type("Galley")
        keyClick(Qt.Key_Return)
        tryCompare(rename, "visible", false)
        compare(findChild(findChild(view, "room1"), "roomName").text, "Galley")
    }

    function test_7_libraryLeadsBackAndKeepsTheChanges() {
        const view = openHouse({})
        const tool = testCase.tool
        view.review.updateHouse("Renamed in review", "")
        const library = findChild(view, "reviewLibraryButton")
        verify(library.activeFocus) // the keyboard starts on the way back
        keyClick(Qt.Key_Space)
        tryVerify(() => tool.library.houses.some(house => house.name === "Renamed in review"))
    }

    function test_8_everyControlByKeyboard() {
        const view = openHouse({"video": true, "demo": false, "positioningMap": true})
        const tool = testCase.tool
        const reached = []
        for (let i = 0; i < 60; ++i) {
            const focused = top.Window.activeFocusItem
            if (focused && focused.objectName.length > 0 && reached.indexOf(focused.objectName) < 0)
                reached.push(focused.objectName)
            keyClick(Qt.Key_Tab)
        }
        for (const name of ["reviewLibraryButton", "reviewGuideButton", "reviewExportButton",
                            "editHouse", "unitPicker", "reviewPanelChoice.0", "reviewPanelChoice.1",
                            "mapMode.0", "mapMode.2", "roomPicker", "panningButton", "fitButton",
                            "markObject", "findInVideo", "editItem", "removeItem",
                            "roomMenuButton", "addRoom", "inventorySearch", "inventoryRow0",
                            "inventoryRow5"])
            verify(reached.indexOf(name) >= 0, name + " in " + reached)

        // Enter presses a button; the menu it opens closes with Escape.
        const exportButton = findChild(view, "reviewExportButton")
        exportButton.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const menu = findChild(view, "exportMenu")
        tryCompare(menu, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(menu, "visible", false)
        verify(view.visible)

        // The video's picture takes the focus after the panel choice; Space plays.
        findChild(view, "reviewPanelChoice.1").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(view.screen.view, "Video")
        tryCompare(view.review, "loadedVideoIndex", 0, 10000)
        keyClick(Qt.Key_Tab)
        verify(findChild(view, "videoPicture").activeFocus, String(top.Window.activeFocusItem))
        keyClick(Qt.Key_Space)
        tryVerify(() => !view.review.playing && view.review.videoIndex === 3, 10000)

        // Escape on the screen leads back to the library.
        keyClick(Qt.Key_Escape)
        tryVerify(() => !tool.library.review)
        verify(!findChild(tool, "openedHouse").visible)
    }
}
}
