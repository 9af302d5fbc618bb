import QtQuick
import QtTest
import VantrelKit

Item {
    id: top
    width: 900
    height: 1400

    Component {
        id: toolComponent
        VantrelToolView {}
    }

TestCase {
    id: testCase
    name: "HouseLibraryView"
    when: windowShown

    function makeTool() {
        const tool = createTemporaryObject(toolComponent, top)
        verify(tool !== null)
        // Every test starts from an empty library in this program's own
        // documents folder.
        tryCompare(tool.library, "loaded", true)
        tryVerify(() => !tool.library.working)
        removeAll(tool.library)
        return tool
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

    function removeAll(library) {
        const houses = library.houses
        for (let i = 0; i < houses.length; ++i) {
            library.requestDelete(houses[i].id)
            library.confirmDelete()
        }
        tryCompare(library, "count", 0)
    }

    function test_1_emptyLibrary() {
        const tool = makeTool()
        for (const text of ["Nestorvale", "LIDAR · ROOMS · OBJECTS", "A place for\nevery dimension.",
                            "Walk through your home. Keep a map, its objects, and a video to return to.",
                            "Scan a house", "Open house file", "Try demo",
                            "On-device processing · no account · iPad with LiDAR",
                            "Your houses", "0 saved", "Make yourself at home",
                            "Start a house scan, open a saved .nestorvale file, or explore the clearly labelled demo."])
            verify(shows(tool, text), text)
        verify(!shows(tool, "RoomPlan identifies major furniture and fixtures. The LiDAR mesh keeps additional visible surfaces; mark other objects yourself. Measurements are estimates."))
        const back = findChild(tool, "returnToTools")
        compare(back.text, "Orvex Tools")
        let left = 0
        tool.tools.connect(() => ++left)
        mouseClick(back)
        compare(left, 1)
    }

    function test_2_demoAddsASyntheticRowAndOpensIt() {
        const tool = makeTool()
        const demo = findChild(tool, "tryDemo")
        mouseClick(demo)
        verify(tool.library.working)
        verify(!demo.enabled)
        verify(!findChild(tool, "scanHouse").enabled)
        tryCompare(tool.library, "working", false, 20000)
        compare(tool.library.error, "")
        compare(tool.library.count, 1)
        // Opened: its review covers the library.
        const opened = findChild(tool, "openedHouse")
        verify(opened.visible)
        compare(findChild(opened, "reviewHouseName").text, tool.library.houses[0].name)
        compare(findChild(opened, "reviewCounts").text, "2 rooms · 6 objects")
        verify(findChild(opened, "demoBanner").visible)
        mouseClick(findChild(opened, "reviewLibraryButton"))
        verify(!opened.visible)
        verify(shows(tool, "1 saved"))
        const row = findChild(tool, "house0")
        verify(row.visible)
        verify(findChild(row, "houseDetail").text.endsWith(" objects · SYNTHETIC"))
        verify(findChild(row, "houseDate").text.length > 0)
        verify(shows(tool, "RoomPlan identifies major furniture and fixtures. The LiDAR mesh keeps additional visible surfaces; mark other objects yourself. Measurements are estimates."))
        // A row opens its house again.
        mouseClick(row)
        tryVerify(() => opened.visible)
        keyClick(Qt.Key_Escape) // back to the library, not the chooser
        verify(!opened.visible)
    }

    function test_3_deleteAsksThenDeletes() {
        const tool = makeTool()
        tool.library.demo()
        tryCompare(tool.library, "working", false, 20000)
        tool.library.closeHouse()
        tryCompare(tool.library, "count", 1)
        const name = tool.library.houses[0].name
        const trash = findChild(findChild(tool, "house0"), "deleteHouse")
        compare(trash.Accessible.name, "Delete " + name)

        mouseClick(trash)
        const dialog = findChild(tool, "deleteConfirmation")
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Delete this house, its mesh, and reference video?")
        compare(tool.library.deletingName, name)
        mouseClick(findChild(dialog, "cancelDelete"))
        tryCompare(dialog, "visible", false)
        compare(tool.library.deletingID, "")
        tool.library.reload()
        wait(100)
        compare(tool.library.count, 1)

        mouseClick(trash)
        tryCompare(dialog, "opened", true)
        const confirm = findChild(dialog, "confirmDelete")
        compare(confirm.text, "Delete house")
        mouseClick(confirm)
        tryCompare(dialog, "visible", false)
        tryCompare(tool.library, "count", 0)
        verify(shows(tool, "Make yourself at home"))
    }

    function test_4_scanOpensTheScanScreen() {
        const tool = makeTool()
        mouseClick(findChild(tool, "scanHouse"))
        const screen = findChild(tool, "scanScreen")
        tryCompare(screen, "status", Loader.Ready)
        verify(screen.item.visible)
        verify(!findChild(tool, "housePage").visible)
        compare(screen.item.model.startTitle, "Start with one room.")
        // Closing before the scan has started leads straight back.
        keyClick(Qt.Key_Escape)
        tryCompare(tool.library, "scanning", false)
        tryVerify(() => findChild(tool, "housePage").visible)
        compare(tool.library.error, "")
    }

    function test_5_keyboardReachesTheActions() {
        const tool = makeTool()
        const back = findChild(tool, "returnToTools")
        back.forceActiveFocus(Qt.TabFocusReason)
        const reached = []
        for (let i = 0; i < 8; ++i) {
            keyClick(Qt.Key_Tab)
            const focused = top.Window.activeFocusItem
            if (focused && focused.objectName.length > 0)
                reached.push(focused.objectName)
        }
        for (const name of ["guideButton", "scanHouse", "openHouseFile", "tryDemo"])
            verify(reached.indexOf(name) >= 0, name + " in " + reached)
        // Space presses the focused action: the demo.
        findChild(tool, "tryDemo").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        verify(tool.library.working)
        tryCompare(tool.library, "working", false, 20000)
        tryVerify(() => findChild(tool, "openedHouse").visible)
        // Space on the review's "Library" button (focused on opening) leads back.
        keyClick(Qt.Key_Space)
        verify(!findChild(tool, "openedHouse").visible)
        // The guide opens and closes by keyboard.
        findChild(tool, "guideButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        const guide = findChild(tool, "houseGuide")
        tryCompare(guide, "opened", true)
        verify(shows(guide.contentItem, "Using Nestorvale"))
        verify(shows(guide.contentItem, "1 · Scan room by room"))
        keyClick(Qt.Key_Escape)
        tryCompare(guide, "visible", false)
        compare(tool.library.showGuide, false)
        // Escape on the library leads back to the chooser.
        let left = 0
        tool.tools.connect(() => ++left)
        keyClick(Qt.Key_Escape)
        compare(left, 1)
    }

    // Without a desktop file dialog "Open house file" opens our own picker:
    // a typed name that is no house file is refused there, and Escape
    // closes it with nothing imported.
    function test_6_openHouseFileByKeyboard() {
        const tool = makeTool()
        findChild(tool, "openHouseFile").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        const picker = findChild(tool, "openHousePicker")
        tryCompare(picker, "opened", true)
        compare(picker.fileSuffix, ".nestorvale")
        const path = findChild(picker, "folderPath")
        path.forceActiveFocus()
        path.text = "/nowhere.nestorvale"
        keyClick(Qt.Key_Return)
        tryCompare(findChild(picker, "folderError"), "text",
                   "There is no file “/nowhere.nestorvale”.")
        verify(picker.opened)
        verify(!findChild(picker, "folderOpen").enabled)
        keyClick(Qt.Key_Escape)
        tryCompare(picker, "visible", false)
        compare(tool.library.working, false)
        compare(tool.library.count, 0)
    }
}
}
