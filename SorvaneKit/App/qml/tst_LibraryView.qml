import QtQuick
import QtTest
import SorvaneKit

Item {
    id: top
    width: 900
    height: 1400

    Component {
        id: toolComponent
        SorvaneToolView {}
    }

TestCase {
    id: testCase
    name: "LibraryView"
    when: windowShown

    function makeTool() {
        const tool = createTemporaryObject(toolComponent, top)
        verify(tool !== null)
        // Every test starts from an empty library in this program's own
        // documents folder.
        removeAll(tool.library)
        return tool
    }

    function texts(item, found) {
        if (!item)
            return found
        if (item.visible === false)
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
        library.reload()
        const clips = library.clips
        for (let i = 0; i < clips.length; ++i) {
            library.requestDelete(clips[i].id)
            library.confirmDelete()
        }
        compare(library.count, 0)
    }

    function test_1_emptyLibrary() {
        const tool = makeTool()
        compare(tool.library.count, 0)
        verify(shows(tool, "Ready when you are"))
        verify(shows(tool, "0 saved"))
        verify(shows(tool, "Motion, measured."))
        const back = findChild(tool, "returnToTools")
        compare(back.Accessible.name, "Orvex Tools")
        let left = 0
        tool.tools.connect(() => ++left)
        mouseClick(back)
        compare(left, 1)
    }

    function test_2_demoOpensItsReview() {
        const tool = makeTool()
        const demo = findChild(tool, "tryDemo")
        mouseClick(demo)
        verify(tool.library.creatingDemo)
        verify(!demo.enabled)
        tryCompare(tool.library, "creatingDemo", false, 60000)
        compare(tool.library.error, "")
        compare(tool.library.count, 1)
        verify(tool.library.review !== null)
        tryVerify(() => tool.reviewScreen !== null, 20000)
        verify(!findChild(tool, "libraryView").visible)

        // Back in the library the demo is listed with its frames and length.
        tool.reviewScreen.library()
        tryVerify(() => tool.library.review === null)
        tryVerify(() => tool.reviewScreen === null)
        tryVerify(() => findChild(tool, "libraryView").visible)
        compare(findChild(tool, "recordingDetail").text, "90 frames · 3.0 s · SYNTHETIC")
        verify(!shows(tool, "Ready when you are"))
        verify(shows(tool, "1 saved"))

        mouseClick(findChild(tool, "recording0"))
        verify(tool.library.review !== null)
        compare(tool.library.review.clipName, tool.library.clips[0].name)
        tool.library.closeReview()
    }

    // The second click of a double click on a row reaches the review just
    // opened; it must not measure there. Clicks after the double-click
    // interval do.
    function test_2_doubleClickOpensWithoutMeasuring() {
        const tool = makeTool()
        tool.library.createDemo()
        tryCompare(tool.library, "creatingDemo", false, 60000)
        tool.library.closeReview()
        tryVerify(() => findChild(tool, "libraryView").visible)

        // Long enough to see the second click land on a ready frame.
        tool.openingClickInterval = 60000
        const row = findChild(tool, "recording0")
        mouseDoubleClickSequence(row)
        verify(tool.library.review !== null)
        tryVerify(() => tool.reviewScreen !== null, 20000)
        const review = tool.library.review
        tryVerify(() => review.canSample, 20000)
        const canvas = findChild(tool.reviewScreen, "frameCanvas")
        const shield = findChild(tool, "openingClickShield")
        verify(shield.enabled)
        mouseClick(canvas)
        verify(!review.hasCurrentPoint)
        tool.openingClickInterval = 1
        tryCompare(shield, "enabled", false, 5000)
        mouseClick(canvas)
        tryVerify(() => review.hasCurrentPoint, 5000)
        tool.library.closeReview()
    }

    function test_3_deleteAsksFirst() {
        const tool = makeTool()
        tool.library.createDemo()
        tryCompare(tool.library, "creatingDemo", false, 60000)
        tool.library.closeReview()
        tryVerify(() => findChild(tool, "libraryView").visible)
        compare(tool.library.count, 1)
        const name = tool.library.clips[0].name

        // The row's context menu offers the deletion by name.
        const row = findChild(tool, "recording0")
        mouseClick(row, 40, row.height / 2, Qt.RightButton)
        verify(tool.library.review === null)
        const menu = findChild(tool, "rowMenu")
        tryCompare(menu, "opened", true)
        const entry = findChild(menu, "deleteMenuItem")
        compare(entry.text, "Delete " + name)
        const confirmation = findChild(tool, "deleteConfirmation")
        mouseClick(entry)
        tryCompare(confirmation, "opened", true)
        compare(confirmation.title, "Delete this recording and its depth data?")
        compare(tool.library.deletingName, name)
        mouseClick(findChild(confirmation, "cancelDelete"))
        tryCompare(confirmation, "visible", false)
        compare(tool.library.deletingID, "")
        compare(tool.library.count, 1)

        const trash = findChild(tool, "deleteRecording")
        mouseClick(trash)
        tryCompare(confirmation, "opened", true)
        verify(tool.library.review === null) // the row itself was not clicked
        const destroy = findChild(confirmation, "confirmDelete")
        compare(destroy.text, "Delete recording")
        mouseClick(destroy)
        tryCompare(confirmation, "visible", false)
        compare(tool.library.count, 0)
        verify(shows(tool, "Ready when you are"))
        verify(shows(tool, "0 saved"))
    }

    function test_4_captureWithoutLidar() {
        const tool = makeTool()
        mouseClick(findChild(tool, "newRecording"))
        verify(tool.library.capturing)
        tryVerify(() => tool.capture !== null)
        const capture = tool.capture
        verify(shows(capture, "LiDAR required"))
        verify(shows(capture, "RGB + DEPTH"))
        verify(shows(capture, "0.0 s"))
        compare(findChild(capture, "captureStatus").text, "Recording requires a rear LiDAR scanner.")
        const start = findChild(capture, "recordButton")
        compare(start.text, "Start recording")
        verify(!start.enabled)
        mouseClick(start)
        verify(!capture.model.recording)
        verify(!findChild(capture, "reviewRecording").visible)

        mouseClick(findChild(capture, "captureClose"))
        verify(!tool.library.capturing)
        tryVerify(() => tool.capture === null)
        verify(findChild(tool, "libraryView").visible)
    }

    function test_5_guideOpensAndCloses() {
        const tool = makeTool()
        mouseClick(findChild(tool, "guideButton"))
        const guide = findChild(tool, "guide")
        tryCompare(guide, "opened", true)
        verify(tool.library.showHelp)
        verify(shows(guide.contentItem, "Using Sorvane"))
        compare(guide.sections.length, 9)
        verify(shows(guide.contentItem, "1. Record with depth"))
        verify(shows(guide.contentItem, "Before collecting data"))
        mouseClick(findChild(guide, "guideDone"))
        tryCompare(guide, "visible", false)
        verify(!tool.library.showHelp)
    }

    // "Files & privacy" sends people to the documents folder, which is named
    // after the program; only without a display name does it say "Sorvane".
    function test_5_guideNamesTheDocumentsFolder_data() {
        return [
            { tag: "program", displayName: "Orvex Tools", folder: "On My iPad → Orvex Tools," },
            { tag: "none", displayName: "", folder: "On My iPad → Sorvane," }
        ]
    }
    function test_5_guideNamesTheDocumentsFolder(data) {
        const before = Qt.application.displayName
        Qt.application.displayName = data.displayName
        try {
            const tool = makeTool()
            const guide = findChild(tool, "guide")
            const privacy = guide.sections.find(s => s[0] === "Files & privacy")
            verify(privacy)
            verify(privacy[1].indexOf(data.folder) > 0, privacy[1])
        } finally {
            Qt.application.displayName = before
        }
    }

    // Escape and Alt+Left go back one screen at a time, an open sheet
    // taking the key first.
    function test_5_backKeys_data() {
        return [
            { tag: "Escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier },
            { tag: "Alt+Left", key: Qt.Key_Left, modifiers: Qt.AltModifier }
        ]
    }
    function test_5_backKeys(data) {
        const tool = makeTool()
        let left = 0
        tool.tools.connect(() => ++left)

        mouseClick(findChild(tool, "newRecording"))
        tryVerify(() => tool.capture !== null)
        keyClick(data.key, data.modifiers)
        verify(!tool.library.capturing)
        tryVerify(() => findChild(tool, "libraryView").visible)
        compare(left, 0)

        mouseClick(findChild(tool, "guideButton"))
        const guide = findChild(tool, "guide")
        tryCompare(guide, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(guide, "visible", false)
        compare(left, 0)

        keyClick(data.key, data.modifiers)
        compare(left, 1)
    }

    // The import's folder picker by keyboard alone: Ctrl+L and a typed path
    // with Enter go there, Tab reaches the list, Enter goes into the current
    // subfolder, Backspace goes up, a folder without subfolders says so, a
    // missing one is named, and "Open" imports the folder shown.
    function typePath(picker, path) {
        keyClick(Qt.Key_L, Qt.ControlModifier)
        verify(findChild(picker, "folderPath").activeFocus)
        for (const c of path)
            keyClick(c)
        keyClick(Qt.Key_Return)
    }
    function test_6_importPickerByKeyboard() {
        const tool = makeTool()
        const picker = findChild(tool, "importPicker")
        const list = findChild(picker, "folderList")
        const empty = findChild(picker, "folderEmpty")
        // This folder (screens only, no subfolders) and its parent.
        const here = String(Qt.resolvedUrl(".")).replace(/^file:\/\//, "").replace(/\/$/, "")
        const parent = here.substring(0, here.lastIndexOf("/"))
        let chosen = []
        picker.chosen.connect(folder => chosen.push(String(folder)))

        mouseClick(findChild(tool, "importRecording"))
        tryCompare(picker, "opened", true)
        verify(list.activeFocus)

        typePath(picker, parent)
        compare(picker.browser.path, parent)
        verify(list.activeFocus)
        verify(!empty.visible)
        compare(list.currentIndex, -1)
        const qmlIndex = picker.browser.subfolders.indexOf("qml")
        verify(qmlIndex >= 0)
        for (let i = 0; i <= qmlIndex; ++i)
            keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(picker.browser.path, here)
        compare(list.count, 0)
        verify(empty.visible)
        keyClick(Qt.Key_Backspace)
        compare(picker.browser.path, parent)

        findChild(picker, "folderPath").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(list.activeFocus)

        typePath(picker, "/no such folder")
        compare(picker.browser.path, parent)
        const error = findChild(picker, "folderError")
        verify(error.visible)
        compare(error.text, "There is no folder “/no such folder”.")

        // The typed path is what "Open" imports, with no click in the list.
        keyClick(Qt.Key_L, Qt.ControlModifier)
        keySequence("Ctrl+A")
        for (const c of here)
            keyClick(c)
        keyClick(Qt.Key_Return)
        compare(picker.browser.path, here)
        verify(list.activeFocus)
        keyClick(Qt.Key_Tab) // "Cancel", then "Open"
        keyClick(Qt.Key_Tab)
        verify(findChild(picker, "folderOpen").activeFocus)
        keyClick(Qt.Key_Space)
        tryCompare(picker, "visible", false)
        compare(chosen, ["file://" + here])
        // Not a recording: the library says so.
        tryVerify(() => tool.library.error.length > 0, 20000)
        tool.library.error = ""
    }

    // This machine's desktop has no folder dialog of its own, so the import
    // uses our picker; where one exists (forced here) the desktop's dialog
    // opens instead and what it returns is imported just the same.
    function test_6_importUsesTheDesktopsFolderDialogWhereThereIsOne() {
        verify(!DesktopDialogs.nativeFolderDialog)
        const tool = makeTool()
        const picker = findChild(tool, "importPicker")
        const dialog = findChild(tool, "importDialog")
        verify(dialog)

        mouseClick(findChild(tool, "importRecording"))
        tryCompare(picker, "opened", true)
        verify(!dialog.visible)
        keyClick(Qt.Key_Escape)
        tryCompare(picker, "visible", false)

        DesktopDialogs.forceNativeFolderDialog(true)
        try {
            mouseClick(findChild(tool, "importRecording"))
            tryCompare(dialog, "visible", true)
            verify(!picker.visible)
            // The chosen folder itself goes to the import: not a recording,
            // the library says so, as after our picker.
            const chosen = []
            findChild(tool, "libraryView").importChosen.connect(folder => chosen.push(String(folder)))
            dialog.selectedFolder = Qt.resolvedUrl(".")
            dialog.accept()
            tryCompare(dialog, "visible", false)
            compare(chosen, [String(Qt.resolvedUrl("."))])
            tryVerify(() => tool.library.error.length > 0, 20000)
            tool.library.error = ""
        } finally {
            DesktopDialogs.resetNativeFolderDialog()
        }
        verify(!DesktopDialogs.nativeFolderDialog)
    }

    // "Import .r3d capture" chooses a file: our picker in file mode, reached
    // and pressed by keyboard and closed by Escape, or the desktop's file
    // dialog where there is one.
    function test_6_captureImportChoosesAnR3dFile() {
        const tool = makeTool()
        const picker = findChild(tool, "capturePicker")
        const dialog = findChild(tool, "captureDialog")
        const button = findChild(tool, "importCapture")
        verify(picker.choosesFile)
        compare(picker.fileSuffix, ".r3d")

        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryCompare(picker, "opened", true)
        verify(!dialog.visible)
        verify(findChild(picker, "folderList").activeFocus)
        keyClick(Qt.Key_Escape)
        tryCompare(picker, "visible", false)

        DesktopDialogs.forceNativeFolderDialog(true)
        try {
            mouseClick(button)
            tryCompare(dialog, "visible", true)
            verify(!picker.visible)
            compare(dialog.nameFilters, ["Depth capture (*.r3d)"])
            dialog.reject()
            tryCompare(dialog, "visible", false)
        } finally {
            DesktopDialogs.resetNativeFolderDialog()
        }
        compare(tool.library.importWorking, false)
    }

    function test_6_errorAlert() {
        const tool = makeTool()
        tool.library.importFolder("file:///nonexistent-recording-folder")
        tryCompare(tool.library, "importWorking", false, 20000)
        verify(tool.library.error.length > 0)
        const alert = findChild(tool, "messageAlert")
        tryCompare(alert, "opened", true)
        compare(alert.title, "Sorvane")
        compare(findChild(alert, "alertMessage").text, tool.library.error)
        mouseClick(findChild(alert, "alertOK"))
        tryCompare(tool.library, "error", "")
        compare(tool.library.count, 0)
    }
}
}
