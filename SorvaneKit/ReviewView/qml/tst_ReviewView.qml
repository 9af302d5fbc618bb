import QtQuick
import QtQuick.Controls
import QtTest
import Qt.labs.folderlistmodel
import SorvaneKit

Item {
    id: top
    // Tall enough that the whole page is on screen without scrolling.
    width: 1280
    height: 2000

    LibraryModel {
        id: library
    }

    FolderListModel {
        id: exportsFolder
        showDirs: false
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: reviewScreen
        ReviewView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "ReviewView"
        when: windowShown

        property string clipID
        property var review
        property var view

        function initTestCase() {
            library.createDemo()
            tryVerify(() => library.review !== null, 60000, "demo recording opened")
            clipID = library.review.clipID
        }

        function init() {
            // A script error in the screen (a call that does not exist in
            // this Qt, say) fails the test instead of passing unseen.
            failOnWarning(/TypeError|ReferenceError/)
            top.width = 1280
            top.height = 2000
            library.open(clipID)
            review = library.review
            view = createTemporaryObject(reviewScreen, top, { model: review })
            verify(view)
            tryCompare(review, "canSample", true, 20000)
            waitForRendering(view)
        }

        function cleanup() {
            // The recording is shared by the tests: leave it without tracks.
            while (review.trackCount > 0)
                review.deleteTrack()
            compare(review.trackCount, 0)
            view.destroy()
            wait(0)
        }

        function item(name) {
            const found = findChild(view, name)
            verify(found, name)
            return found
        }

        function text(name) {
            return item(name).text
        }

        // A click on the canvas at a normalized image point.
        function tapImage(x, y) {
            const canvas = item("frameCanvas")
            const r = canvas.imageRect
            mouseClick(canvas, r.x + x * r.width, r.y + y * r.height)
        }

        function typeInto(fieldName, digits) {
            const input = item(fieldName + ".input")
            input.forceActiveFocus()
            input.selectAll()
            for (const d of digits)
                keyClick(d)
            keyClick(Qt.Key_Return)
        }

        function fileExists(url) {
            exportsFolder.folder = url.substring(0, url.lastIndexOf("/"))
            let found = false
            tryVerify(() => (found = exportsFolder.indexOf(url) >= 0), 5000, url)
            return found
        }

        function dismissShareSheet() {
            mouseClick(item("shareDone"))
            tryCompare(item("shareSheet"), "visible", false)
        }

        function queueAndTrack(name) {
            tapImage(0.3, 0.4)
            tryCompare(review, "hasProbe", true, 20000)
            review.addObject(name)
            review.trackPendingObjects()
            tryCompare(review, "tracking", false, 60000)
            tryCompare(review.rows, "count", 90, 20000)
        }

        function test_tapping_the_frame_reads_the_distance() {
            // Clicks land on whole pixels: a 640-pixel-wide image makes
            // (0.3, 0.4) one of them.
            const canvas = item("frameCanvas")
            top.width = 708
            waitForRendering(view)
            for (let i = 0; i < 4 && canvas.imageRect.width !== 640; ++i) {
                top.width += 640 - canvas.imageRect.width
                waitForRendering(view)
            }
            compare(canvas.imageRect.width, 640)
            compare(text("frameLabel"), "Frame 1 / 90")
            compare(text("timeLabel"), "0.000 s")
            compare(item("previousFrameButton").enabled, false)
            compare(item("addObjectButton").enabled, false)
            compare(text("statusText"), "Tap a surface to read its distance.")
            compare(text("hintText"), "Tap a visible surface to inspect its captured LiDAR depth.")
            verify(item("demoBanner").visible)

            tapImage(0.3, 0.4)
            tryCompare(item("distanceText"), "text", "1.241", 20000)
            compare(text("axialText"), "Axial depth 1.200 m")
            verify(text("confidenceText").startsWith("Depth confidence: "))
            compare(text("hintText"), "Adjust the patch, then add this object to the tracking queue.")
            compare(item("addObjectButton").enabled, true)

            mouseClick(item("nextFrameButton"))
            tryCompare(item("frameLabel"), "text", "Frame 2 / 90")
            compare(review.hasProbe, false)
            compare(item("previousFrameButton").enabled, true)

            // The arrow keys step like the buttons.
            keyClick(Qt.Key_Right)
            tryCompare(item("frameLabel"), "text", "Frame 3 / 90")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            tryCompare(item("frameLabel"), "text", "Frame 1 / 90")
            keyClick(Qt.Key_Left) // nothing before the first frame
            compare(review.frameIndex, 0)
        }

        function test_add_object_track_and_export() {
            tapImage(0.3, 0.4)
            tryCompare(item("addObjectButton"), "enabled", true, 20000)
            mouseClick(item("addObjectButton"))
            const prompt = item("namePrompt")
            tryCompare(prompt, "opened", true)
            compare(item("namePrompt.field").text, "Object 1")
            mouseClick(item("namePrompt.confirm"))
            tryCompare(prompt, "visible", false)
            compare(review.pendingSeedCount, 1)
            compare(text("trackButton"), "Track 1 object")
            compare(text("emptyTableText"), "Tap an object, add it to the queue, then start tracking. Select the frame interval here after tracking finishes.")

            mouseClick(item("trackButton"))
            if (review.tracking) {
                compare(item("libraryButton").enabled, false)
                verify(item("cancelTrackingButton").visible)
                compare(item("addObjectButton").visible, false)
            }
            tryCompare(review, "tracking", false, 60000)
            compare(review.trackCount, 1)
            compare(item("libraryButton").enabled, true)
            tryCompare(review.rows, "count", 90, 20000)
            compare(text("tableSubtitle"), "Object 1")
            verify(/^90 rows · \d+ valid distances · actual timestamps$/.test(text("rowsCaption")),
                   text("rowsCaption"))
            compare(item("distanceTable").count, 90)

            // Tapping a row seeks to its frame.
            const list = item("distanceTable")
            list.positionViewAtIndex(4, ListView.Beginning)
            waitForRendering(list)
            mouseClick(item("distanceRow.4"))
            tryCompare(review, "frameIndex", 4)
            // Stepping elsewhere brings that frame's row into view.
            review.seek(80)
            tryVerify(() => {
                const row = findChild(view, "distanceRow.80")
                return row !== null && row.y - list.contentY >= 0
                       && row.y + row.height - list.contentY <= list.height
            }, 5000, "row of frame 81 in view")

            for (const entry of [["exportCsv", ".csv"], ["exportXlsx", ".xlsx"]]) {
                tryCompare(item("exportMenuButton"), "enabled", true, 20000)
                mouseClick(item("exportMenuButton"))
                const menuEntry = item(entry[0])
                tryCompare(menuEntry, "visible", true)
                // The menu keeps clear of the window's edge.
                const menu = item("exportMenu")
                const button = item("exportMenuButton")
                const menuRight = button.mapToItem(top, menu.x + menu.width, 0).x
                verify(menuRight <= top.width - 8, menuRight + " ≤ " + (top.width - 8))
                compare(menuEntry.enabled, true)
                compare(item("exportAllCsv").visible, false) // one object only
                mouseClick(menuEntry)
                tryVerify(() => review.shareURL.toString().length > 0, 20000, entry[0])
                const url = review.shareURL.toString()
                verify(new RegExp("/Exports/Sorvane-[0-9A-F]{8}\\" + entry[1] + "$").test(url), url)
                verify(fileExists(url), url)
                const sheet = item("shareSheet")
                tryCompare(sheet, "visible", true)
                compare(item("shareFileName").text, url.substring(url.lastIndexOf("/") + 1))
                dismissShareSheet()
                tryCompare(review, "shareURL", "")
            }
        }

        function test_correct_a_frame_and_continue_from_a_tap() {
            queueAndTrack("Ball")
            review.seek(20)
            tryCompare(review, "canSample", true, 20000)
            verify(item("thisFrameText").visible)
            verify(text("thisFrameText").startsWith("This frame: "))

            tapImage(0.5, 0.5)
            tryCompare(item("correctFrameButton"), "visible", true, 20000)
            compare(item("thisFrameText").visible, false)
            mouseClick(item("correctFrameButton"))
            tryCompare(item("thisFrameText"), "text", "This frame: manual", 20000)

            tapImage(0.3, 0.4)
            tryCompare(item("continueButton"), "visible", true, 20000)
            mouseClick(item("continueButton"))
            tryCompare(review, "tracking", false, 60000)
            compare(review.trackCount, 1)
            tryCompare(review.rows, "count", 90, 20000)
        }

        function test_picker_entries_are_readable() {
            // Three objects, so that some names take colours that are poor
            // on the highlight as they are.
            for (const seed of [[0.3, 0.4, "Object 1"], [0.7, 0.3, "Object 2"], [0.5, 0.85, "Green tile"]]) {
                tapImage(seed[0], seed[1])
                tryCompare(review, "hasProbe", true, 20000)
                review.addObject(seed[2])
                tryCompare(review, "hasProbe", false, 20000)
            }
            compare(review.pendingSeedCount, 3)
            review.trackPendingObjects()
            tryCompare(review, "tracking", false, 60000)
            compare(review.trackCount, 3)
            const picker = item("objectPicker")
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            for (let k = 0; k < 3; ++k)
                keyClick(Qt.Key_Up)
            for (let i = 0; i < 3; ++i) {
                if (i > 0)
                    keyClick(Qt.Key_Down)
                tryCompare(picker, "highlightedIndex", i)
                for (let j = 0; j < 3; ++j) {
                    // The list lives in the popup, outside the screen's tree.
                    const label = findChild(picker.popup.contentItem, "objectChoice." + j + ".label")
                    const background = findChild(picker.popup.contentItem,
                                                 "objectChoice." + j + ".background")
                    verify(label && background, "entry " + j)
                    tryVerify(() => (background.color === SorvaneTheme.highlight) === (i === j), 2000)
                    const ratio = SorvaneTheme.contrast(label.color, background.color)
                    verify(ratio >= 4.5, label.text + (i === j ? " highlighted: " : ": ") + ratio)
                }
            }
            keyClick(Qt.Key_Escape)
        }

        function test_rename_and_delete_the_selected_object() {
            queueAndTrack("Object 1")
            mouseClick(item("renameButton"))
            const prompt = item("renamePrompt")
            tryCompare(prompt, "opened", true)
            compare(item("renamePrompt.field").text, "Object 1")
            // Beside the inspector, not over it.
            const inspector = item("reviewInspector")
            const promptRight = prompt.parent.mapToItem(view, prompt.x + prompt.width, 0).x
            verify(promptRight <= inspector.mapToItem(view, 0, 0).x,
                   promptRight + " left of the inspector")
            // A blank name cannot be saved, by button or by Enter.
            for (const blank of ["", "   "]) {
                item("renamePrompt.field").text = blank
                compare(item("renamePrompt.confirm").enabled, false, "'" + blank + "'")
                item("renamePrompt.field").forceActiveFocus()
                keyClick(Qt.Key_Return)
                compare(prompt.visible, true)
            }
            compare(review.selectedTrackName, "Object 1")
            item("renamePrompt.field").text = "  Ball  "
            compare(item("renamePrompt.confirm").enabled, true)
            mouseClick(item("renamePrompt.confirm"))
            tryCompare(prompt, "visible", false)
            compare(review.renaming, false)
            tryCompare(item("tableSubtitle"), "text", "Ball")
            compare(item("objectPicker").displayText, "Ball")

            mouseClick(item("deleteTrackButton"))
            const confirm = item("deletePrompt")
            tryCompare(confirm, "opened", true)
            compare(confirm.title, "Delete the selected object’s track?")
            mouseClick(item("deletePrompt.confirm"))
            tryCompare(review, "trackCount", 0)
            compare(text("tableSubtitle"), "Track an object to build a table")
            compare(item("objectPicker").visible, false)
            tryCompare(item("emptyTableText"), "visible", true)
            compare(item("exportMenuButton").enabled, false)
        }

        function test_toolbar_and_error_alert() {
            const back = createTemporaryObject(spyComponent, test, { target: view, signalName: "library" })
            mouseClick(item("libraryButton"))
            compare(back.count, 1)

            mouseClick(item("shareVideoButton"))
            tryCompare(item("shareSheet"), "visible", true)
            compare(item("shareFileName").text, "video.mov")
            dismissShareSheet()
            compare(review.shareURL.toString(), "")

            review.error = "Could not decode the exact video frame; no substitute frame was used."
            const alert = item("errorAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Sorvane")
            compare(item("alertMessage").text, review.error)
            mouseClick(item("alertOK"))
            tryCompare(review, "error", "")
        }

        // Every button under `parent` that shows only its symbol.
        function symbolButtons(parent, found) {
            const children = parent.children || []
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.hasOwnProperty("symbolOnly") && child.symbolOnly && child.visible)
                    found.push(child)
                symbolButtons(child, found)
            }
            return found
        }

        function test_symbol_buttons_have_tooltips() {
            review.seek(1)
            tryCompare(item("previousFrameButton"), "enabled", true, 20000)
            const buttons = symbolButtons(view, [])
            verify(buttons.length >= 4, "symbol buttons found: " + buttons.length)
            for (const button of buttons) {
                verify(button.toolTipText.length > 0, button.objectName)
                compare(item(button.objectName + ".toolTip").text, button.toolTipText)
            }
            const cases = [["previousFrameButton", "Previous frame (Left)"],
                           ["nextFrameButton", "Next frame (Right)"],
                           ["guideButton", "Guide"]]
            for (const c of cases) {
                const button = item(c[0])
                compare(button.toolTipText, c[1])
                mouseMove(button, button.width / 2, button.height / 2)
                tryVerify(() => item(c[0] + ".toolTip").visible, 5000, c[0])
            }
            compare(item("playButton").toolTipText, item("playButton").text + " (Space)")
        }

        function test_home_and_end_go_to_the_first_and_last_frame() {
            review.seek(10)
            tryCompare(review, "canSample", true, 20000)
            keyClick(Qt.Key_End)
            tryCompare(review, "frameIndex", 89)
            tryCompare(item("frameLabel"), "text", "Frame 90 / 90")
            keyClick(Qt.Key_End) // already there
            compare(review.frameIndex, 89)
            keyClick(Qt.Key_Home)
            tryCompare(review, "frameIndex", 0)
            // A focused number field keeps Home and End for its cursor.
            review.seek(10)
            tryCompare(review, "frameIndex", 10)
            item("firstFrameField.input").forceActiveFocus()
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Home)
            compare(review.frameIndex, 10)
        }

        function test_range_fields_clamp_and_follow_each_other() {
            typeInto("lastFrameField", "10")
            compare(review.endFrame, 10)
            typeInto("firstFrameField", "20")
            compare(review.startFrame, 20)
            compare(review.endFrame, 20)
            compare(item("lastFrameField.input").text, "20")
            typeInto("lastFrameField", "5")
            compare(review.startFrame, 5)
            compare(item("firstFrameField.input").text, "5")
            typeInto("stepField", "500")
            compare(review.frameStep, 90)
            compare(item("stepField.input").text, "90")
            typeInto("firstFrameField", "0")
            compare(review.startFrame, 1)
            compare(item("firstFrameField.input").text, "1")
        }

        // Whether `name` is shown and lies wholly inside the window.
        function inWindow(name) {
            const target = item(name)
            if (!target.visible)
                return false
            const p = target.mapToItem(top, 0, 0)
            return p.x >= 0 && p.y >= 0 && p.x + target.width <= top.width
                   && p.y + target.height <= top.height
        }

        function verifyInWindow(names, when) {
            for (const name of names)
                tryVerify(() => inWindow(name), 5000, name + " inside the window " + when)
        }

        function test_results_stay_in_the_window_data() {
            return [
                { tag: "wide", width: 1280, height: 860 },
                { tag: "medium", width: 900, height: 860 },
                { tag: "narrower", width: 800, height: 860 },
                { tag: "short", width: 1280, height: 560 },
                // A queue longer than the inspector has room for.
                { tag: "short, long queue", width: 1280, height: 560, queued: 7 },
            ]
        }

        function test_results_stay_in_the_window(data) {
            top.width = data.width
            top.height = data.height
            waitForRendering(view)
            const playback = ["previousFrameButton", "playButton", "nextFrameButton", "frameSlider"]
            verifyInWindow(playback, "before a tap")

            tapImage(0.3, 0.4)
            tryCompare(review, "hasProbe", true, 20000)
            verifyInWindow(["distanceText", "addObjectButton"].concat(playback), "after a tap")

            mouseClick(item("addObjectButton"))
            tryCompare(item("namePrompt"), "opened", true)
            mouseClick(item("namePrompt.confirm"))
            tryCompare(item("namePrompt"), "visible", false)
            verifyInWindow(["trackButton", "addObjectButton"].concat(playback), "after queueing")

            // Each object queued after that shows up in the queue, and the
            // track button stays where it can be clicked.
            for (let i = 1; i < (data.queued || 1); ++i) {
                // Points far enough apart that no two patches overlap.
                tapImage(0.2 * ((i - 1) % 5) + 0.1, i <= 5 ? 0.8 : 0.15)
                tryCompare(item("addObjectButton"), "enabled", true, 20000)
                mouseClick(item("addObjectButton"))
                tryCompare(item("namePrompt"), "opened", true)
                mouseClick(item("namePrompt.confirm"))
                tryCompare(item("namePrompt"), "visible", false)
                compare(review.pendingSeedCount, i + 1)
                // Judged once the new row is laid out, below the others.
                const newest = "removeSeed." + review.pendingSeeds[i].name
                const oldest = "removeSeed." + review.pendingSeeds[0].name
                tryVerify(() => item(newest).mapToItem(view, 0, 0).y
                          > item(oldest).mapToItem(view, 0, 0).y, 5000, newest + " laid out")
                verifyInWindow(["trackButton", "addObjectButton", newest].concat(playback),
                               "after queueing " + (i + 1) + " objects")
                tryVerify(() => inQueueView(newest), 5000, newest + " shown in the queue")
            }
            if (data.queued) {
                const queue = item("trackingQueue")
                tryVerify(() => queue.contentHeight > queue.height, 5000, "the queue scrolls on its own")
                // A row reached by the keyboard scrolls into view.
                const first = item("removeSeed." + review.pendingSeeds[0].name)
                first.forceActiveFocus(Qt.TabFocusReason)
                verifyInWindow([first.objectName, "trackButton"], "with the first row focused")
                tryVerify(() => inQueueView(first.objectName), 5000, "the focused row shown")
                compare(item("trackButton").text, "Track " + data.queued + " objects")
            }

            // A second object on another frame: everything the next step
            // needs stays on screen.
            keyClick(Qt.Key_End)
            tryCompare(review, "canSample", true, 20000)
            tapImage(0.7, 0.3)
            tryCompare(review, "hasProbe", true, 20000)
            verifyInWindow(["distanceText", "addObjectButton", "trackButton"].concat(playback),
                           "after a second tap")
            // The frame gave way rather than the controls.
            verify(item("frameCanvas").height >= 160)
            while (review.pendingSeedCount > 0)
                review.removePendingObject(review.pendingSeeds[0].id)
        }

        function queueY(name) {
            return item(name).mapToItem(item("trackingQueue"), 0, 0).y
        }

        // Whether `name` lies inside the visible part of the scrolling queue.
        function inQueueView(name) {
            const y = queueY(name)
            return y >= 0 && y + item(name).height <= item("trackingQueue").height
        }

        // Whether `name` lies wholly between the window's left and right edges.
        function withinWidth(name) {
            const target = item(name)
            const x = target.mapToItem(top, 0, 0).x
            return target.visible && x >= 0 && x + target.width <= top.width
        }

        function test_narrow_windows_keep_every_control_data() {
            return [{ tag: "420", width: 420 }, { tag: "360", width: 360 }]
        }

        function test_narrow_windows_keep_every_control(data) {
            top.width = data.width
            waitForRendering(view)
            const controls = ["libraryButton", "guideButton", "shareVideoButton", "titleLabel",
                              "previousFrameButton", "nextFrameButton", "frameLabel",
                              "firstFrameField", "lastFrameField", "stepField",
                              "qualityPicker", "samplingPicker", "exportMenuButton"]
            for (const name of controls)
                tryVerify(() => withinWidth(name), 5000, name + " at " + data.width + " px")
            // The toolbar gives way to the title: its buttons keep their
            // symbols (and tooltips), the title most of the bar.
            verify(item("libraryButton").symbolOnly)
            verify(item("shareVideoButton").symbolOnly)
            verify(item("titleLabel").width >= data.width / 2, item("titleLabel").width)
        }

        function test_layout_follows_the_width() {
            const video = item("frameCanvas")
            const inspector = item("distanceText")
            const wideGap = inspector.mapToItem(view, 0, 0).y - video.mapToItem(view, 0, 0).y
            verify(wideGap < video.height, "side by side")
            top.width = 700
            waitForRendering(view)
            tryVerify(() => item("distanceText").mapToItem(view, 0, 0).y
                      > video.mapToItem(view, 0, 0).y + video.height, 5000, "stacked")
        }
    }
}
