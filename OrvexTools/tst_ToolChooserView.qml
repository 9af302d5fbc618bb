import QtQuick
import QtQuick.Controls
import QtTest
import OrvexTools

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
        name: "ToolChooserView"
        when: windowShown

        property var chooser
        property var view

        function init() {
            top.width = 1280
            const s = createTemporaryObject(screen, top)
            verify(s)
            chooser = s.chooser
            view = s.view
            waitForRendering(view)
        }

        function card(raw) {
            const c = findChild(view, "toolCard." + raw)
            verify(c, "card " + raw)
            return c
        }

        function houseFile(name) {
            return "file:///tmp/" + encodeURIComponent(name)
        }

        function test_cards_in_order_with_their_texts() {
            const expected = [
                ["motion", "Sorvane", "Find out speed and distance of moving objects"],
                ["house", "Nestorvale", "Map your whole house 3 dimensionally."],
                ["object", "Vantrel", "Capture a single object as a detailed 3D model."]
            ]
            let previous = null
            for (const e of expected) {
                const c = card(e[0])
                verify(c.visible)
                compare(c.Accessible.name, e[1] + ". " + e[2])
                compare(c.Accessible.role, Accessible.Button)
                compare(findChild(c, "toolTitle").text, e[1])
                compare(findChild(c, "toolDescription").text, e[2])
                const icon = findChild(c, "toolIcon")
                compare(icon.status, Image.Ready)
                compare(icon.width, 124)
                if (previous)
                    verify(c.mapToItem(view, 0, 0).x > previous.mapToItem(view, 0, 0).x)
                previous = c
            }
        }

        function test_header_and_footnote() {
            const title = findChild(view, "chooserTitle")
            compare(title.text, "Which Orvex Tool do you want to use?")
            compare(title.Accessible.role, Accessible.Heading)
            verify(title.font.bold)
            compare(title.font.pixelSize, 46)
            compare(findChild(view, "toolsIcon").status, Image.Ready)
            compare(findChild(view, "chooserFootnote").text,
                    "Camera + LiDAR · on-device processing")
            top.width = 600
            compare(title.font.pixelSize, 36)
            // Narrow: the cards stack in one column.
            compare(findChild(view, "toolGrid").columns, 1)
            tryVerify(() => card("house").mapToItem(view, 0, 0).y
                            > card("motion").mapToItem(view, 0, 0).y + card("motion").height)
        }

        function test_choosing_a_card_covers_the_chooser_until_back() {
            const screens = [
                ["motion", "sorvaneToolView", "returnToTools"],
                ["house", "vantrelToolView", "returnToTools"],
                ["object", "vantrelObjectToolView", "returnToTools"]
            ]
            for (const [raw, screenName, backName] of screens) {
                mouseClick(card(raw))
                compare(chooser.selectedTool, raw)
                const screenItem = view.openTool
                verify(screenItem)
                compare(screenItem.objectName, screenName)
                verify(!findChild(view, "chooserPage").visible)
                const back = findChild(screenItem, backName)
                compare(back.text, "Orvex Tools")
                mouseClick(back)
                compare(chooser.selectedTool, "")
                verify(findChild(view, "chooserPage").visible)
                compare(view.openTool, null)
            }
        }

        // Desktop keys: Enter or Space opens the focused card; Escape or
        // Alt+Left leads back, and only once an open notice has been closed.
        function test_keyboard_opens_and_leaves_every_tool_data() {
            return [
                { tag: "motion, Enter, Escape", raw: "motion", open: Qt.Key_Return,
                  back: Qt.Key_Escape, modifiers: Qt.NoModifier },
                { tag: "house, Space, Alt+Left", raw: "house", open: Qt.Key_Space,
                  back: Qt.Key_Left, modifiers: Qt.AltModifier },
                { tag: "object, Enter, Escape", raw: "object", open: Qt.Key_Enter,
                  back: Qt.Key_Escape, modifiers: Qt.NoModifier }
            ]
        }
        function test_keyboard_opens_and_leaves_every_tool(data) {
            card(data.raw).forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.open)
            compare(chooser.selectedTool, data.raw)
            verify(view.openTool)
            if (data.raw !== "house") {
                // A waiting house file's notice takes the first Escape.
                verify(chooser.openURL(houseFile("waiting.nestorvale")))
                tryCompare(view.notice, "opened", true)
                keyClick(Qt.Key_Escape)
                tryCompare(view.notice, "visible", false)
                compare(chooser.selectedTool, data.raw)
            }
            keyClick(data.back, data.modifiers)
            if (data.raw !== "house") {
                // The waiting file opens the house tool on the way back; its
                // import's alert (the file is missing) goes first.
                compare(chooser.selectedTool, "house")
                importedOnce(view.openTool, "waiting.nestorvale")
                keyClick(Qt.Key_Escape)
            }
            compare(chooser.selectedTool, "")
            verify(findChild(view, "chooserPage").visible)
        }

        // The house library's import of a handed file: it is a missing file
        // here, so the import ends with the alert naming it, which OK closes.
        function importedOnce(house, name) {
            tryVerify(() => house.library.error.length > 0, 20000)
            verify(house.library.error.indexOf(name) >= 0, house.library.error)
            compare(house.library.working, false)
            const alert = findChild(house, "houseAlert")
            tryCompare(alert, "opened", true)
            mouseClick(findChild(alert, "alertOK"))
            tryCompare(alert, "visible", false)
            compare(house.library.error, "")
        }

        function test_house_file_from_the_chooser_opens_the_house_tool_once() {
            verify(chooser.openURL(houseFile("Two rooms.NESTORVALE")))
            compare(chooser.selectedTool, "house")
            const house = view.openTool
            compare(house.objectName, "vantrelToolView")
            importedOnce(house, "Two rooms.NESTORVALE")
            // Taken once: the shared binding is clear again.
            compare(chooser.incomingHouseURL.toString(), "")
            compare(house.incomingURL.toString(), "")
            wait(100)
            compare(house.library.error, "")
            verify(!view.notice.opened)
        }

        function test_house_file_while_the_house_tool_is_open() {
            mouseClick(card("house"))
            const house = view.openTool
            tryCompare(house.library, "working", false)
            compare(house.library.error, "")
            chooser.openURL(houseFile("a.nestorvale"))
            compare(view.openTool, house)
            importedOnce(house, "a.nestorvale")
            chooser.openURL(houseFile("b.nestorvale"))
            importedOnce(house, "b.nestorvale")
            compare(chooser.incomingHouseURL.toString(), "")
            verify(!view.notice.opened)
        }

        function test_house_file_while_another_tool_is_open_waits_with_a_notice() {
            mouseClick(card("object"))
            verify(chooser.openURL(houseFile("first.nestorvale")))
            verify(chooser.openURL(houseFile("second.nestorvale")))
            compare(chooser.selectedTool, "object")
            tryCompare(view.notice, "opened", true)
            compare(view.notice.title, "House file ready")
            compare(findChild(view.notice, "houseFileReadyMessage").text,
                    "After finishing with the current tool, return to Orvex Tools to open this house in Nestorvale.")
            const ok = findChild(view.notice, "houseFileReadyOK")
            compare(ok.text, "OK")
            mouseClick(ok)
            tryCompare(view.notice, "visible", false)
            compare(chooser.showQueuedNotice, false)
            compare(chooser.selectedTool, "object")

            mouseClick(findChild(view.openTool, "returnToTools"))
            compare(chooser.selectedTool, "house")
            const house = view.openTool
            importedOnce(house, "second.nestorvale")
            compare(chooser.queuedHouseURL.toString(), "")

            mouseClick(findChild(house, "returnToTools"))
            compare(chooser.selectedTool, "")
        }

        function test_other_files_change_nothing() {
            verify(!chooser.openURL("file:///tmp/photo.jpg"))
            compare(chooser.selectedTool, "")
            mouseClick(card("motion"))
            verify(!chooser.openURL("file:///tmp/readme"))
            compare(chooser.selectedTool, "motion")
            verify(!view.notice.opened)
        }
    }
}
