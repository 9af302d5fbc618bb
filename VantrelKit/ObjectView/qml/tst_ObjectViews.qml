import QtQuick
import QtQuick.Controls
import QtTest
import OrvexScreenTests
import VantrelKit

// The object library and review, driven by keys wherever a person could.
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
    name: "ObjectViews"
    when: windowShown

    function makeTool() {
        compare(ObjectFixtures.clear(), "")
        const tool = createTemporaryObject(toolComponent, top, {width: top.width, height: top.height})
        verify(tool !== null)
        tryCompare(tool.library, "loaded", true)
        tryVerify(() => !tool.library.working)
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

    // Tabs forward until `item` has the focus; a screen whose tab order
    // never reaches it fails here.
    function tabTo(item) {
        for (let i = 0; i < 20 && !item.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(item.activeFocus, item.objectName + " is reached by Tab")
    }

    function entry(menu, name) {
        for (let i = 0; i < menu.count; ++i)
            if (menu.itemAt(i).objectName === name)
                return menu.itemAt(i)
        return null
    }

    function openedReview(tool) {
        tryVerify(() => tool.library.review !== null, 20000)
        const review = findChild(tool, "objectReviewView")
        verify(review)
        tryVerify(() => !tool.library.review.loading, 20000)
        return review
    }

    function test_1_emptyLibrary() {
        const tool = makeTool()
        for (const text of ["Vantrel", "Orvex Tools", "SINGLE OBJECT · REAL SURFACES",
                            "Every angle of an object.",
                            "Fit a region around one object, then walk around it at several heights. Capture its actual surface as a 3D model.",
                            "Choose Colored or Pure LiDAR before scanning. Visible details depend on the sensor, light, surface, distance, and coverage.",
                            "Photo reconstruction is available on this iPad for colored scans with enough photos.",
                            "Scan an object", "Try a sculpture demo", "Your objects",
                            "Scan your first object",
                            "Choose colored or pure LiDAR, capture all sides, then review and export the model."])
            verify(shows(tool, text), text)
        let left = 0
        tool.tools.connect(() => ++left)
        mouseClick(findChild(tool, "returnToTools"))
        compare(left, 1)
        keyClick(Qt.Key_Escape)
        compare(left, 2)
    }

    // The demo by keyboard: it opens in review, Escape leads back to its
    // synthetic row, Enter on the row opens it again.
    function test_3_demoOpensInReviewAndBack() {
        const tool = makeTool()
        const demo = findChild(tool, "tryDemo")
        tabTo(demo)
        keyClick(Qt.Key_Space)
        verify(tool.library.working)
        verify(!demo.enabled)
        let review = openedReview(tool)
        verify(!findChild(tool, "objectPage").visible)
        verify(findChild(review, "closeReview").activeFocus)
        compare(findChild(review, "reviewTitle").text, "Synthetic sculpture · vase")
        verify(shows(review, "SYNTHETIC SCULPTURE · Not a LiDAR scan"))
        compare(findChild(review, "countsLine").text,
                "5760 measured surface triangles · Pure LiDAR · 0 photos")
        verify(shows(review, "Drag to rotate · pinch to zoom"))
        // Pure LiDAR: no reconstruction note.
        verify(!findChild(review, "reconstructionNote").visible)
        verify(tool.library.review.hasScene)

        keyClick(Qt.Key_Escape)
        tryCompare(tool.library, "review", null)
        verify(findChild(tool, "objectPage").visible)
        tryCompare(tool.library, "count", 1)
        const row = findChild(tool, "object0")
        compare(findChild(row, "objectDetail").text, "5760 triangles · Pure LiDAR · SYNTHETIC")
        // A short window scrolls the focused row into view.
        tool.height = 360
        const page = findChild(tool, "objectPage")
        tabTo(row)
        const y = row.mapToItem(page, 0, 0).y
        verify(page.contentY > 0)
        verify(y >= 0 && y + row.height <= page.height, "row at " + y)
        keyClick(Qt.Key_Return)
        review = openedReview(tool)
        compare(findChild(review, "reviewTitle").text, "Synthetic sculpture · vase")
    }

    // The arrows turn the camera, + moves it nearer, 0 puts it back.
    function test_4_viewerKeys() {
        const tool = makeTool()
        tool.library.demo()
        const review = openedReview(tool)
        const viewer = findChild(review, "objectViewer")
        tabTo(viewer)
        const model = tool.library.review
        // Copies: a property's vector read in QML follows the property.
        const at = () => Qt.vector3d(model.cameraPosition.x, model.cameraPosition.y,
                                     model.cameraPosition.z)
        const start = at()
        keyClick(Qt.Key_Left)
        verify(!at().fuzzyEquals(start, 1e-4))
        const distance = at().minus(model.centre).length()
        keyClick(Qt.Key_Plus)
        verify(at().minus(model.centre).length() < distance - 1e-4)
        keyClick(Qt.Key_0)
        verify(at().fuzzyEquals(start, 1e-4))
    }

    // Export by keyboard: the menu, the OBJ entry, the share sheet; Escape
    // closes the sheet and clears the share. A Pure LiDAR object cannot
    // export photos.
    function test_5_exportThroughTheShareSheet() {
        const tool = makeTool()
        tool.library.demo()
        const review = openedReview(tool)
        const button = findChild(review, "exportButton")
        tabTo(button)
        keyClick(Qt.Key_Space)
        const menu = findChild(review, "exportMenu")
        tryCompare(menu, "opened", true)
        compare(entry(menu, "exportModel").text, "3D model (.usdz)")
        compare(entry(menu, "exportSurface").text, "LiDAR surface (.usdz)")
        compare(entry(menu, "exportPhotos").text, "Source photos (.zip)")
        verify(!entry(menu, "exportPhotos").enabled)
        const obj = entry(menu, "exportObj")
        compare(obj.text, "LiDAR surface (.obj)")
        obj.triggered()
        menu.close()
        const sheet = findChild(review, "objectShareSheet")
        tryCompare(sheet, "opened", true, 20000)
        verify(!tool.library.review.exporting)
        verify(findChild(sheet, "shareFileName").text.endsWith(".obj"))
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(tool.library.review.share, "")
        // Escape now closes the review itself.
        keyClick(Qt.Key_Escape)
        tryCompare(tool.library, "review", null)
    }

    // A coloured object with enough photos: its photos entry is enabled and
    // the photo model is offered; on a device without photo reconstruction
    // the note says where to reconstruct instead.
    function test_6_coloredObjectWithPhotos() {
        const tool = makeTool()
        const id = ObjectFixtures.saveColored(24)
        verify(!id.startsWith("failed"), id)
        tool.library.reload()
        tryCompare(tool.library, "count", 1)
        compare(findChild(findChild(tool, "object0"), "objectDetail").text,
                "2 triangles · Colored")
        mouseClick(findChild(tool, "object0"))
        const review = openedReview(tool)
        compare(findChild(review, "countsLine").text,
                "2 measured surface triangles · Colored · 24 photos")
        verify(!findChild(review, "syntheticLabel").visible)
        verify(findChild(review, "buildPhotoModel").visible)
        verify(shows(review, "Build textured photo model"))
        verify(shows(review, "Mobile reconstruction uses Apple's reduced detail level. Export source photos for higher-detail desktop processing."))
        tool.library.reconstructionSupported = false
        verify(!findChild(review, "buildPhotoModel").visible)
        verify(shows(review, "For a detailed textured model, export source photos and reconstruct them on a compatible Mac. This device's colored result uses photo-derived vertex colors on the LiDAR geometry."))
        verify(tool.library.review.mesh.colored)
        verify(entry(findChild(review, "exportMenu"), "exportPhotos").enabled)
        verify(shows(review, "first"))
    }

    // The reconstruction by keyboard: Space on "Build textured photo model"
    // starts it and hands the keyboard to "Cancel reconstruction"; meanwhile
    // "Objects", Escape and "Export" do nothing; Space cancels, the alert
    // says so, and the build is offered again.
    function test_8_reconstructionByKeyboard() {
        const tool = makeTool()
        ObjectFixtures.holdReconstructions(tool.library)
        const id = ObjectFixtures.saveColored(20)
        verify(!id.startsWith("failed"), id)
        tool.library.open(id)
        const review = openedReview(tool)
        const model = tool.library.review
        const build = findChild(review, "buildPhotoModel")
        tabTo(build)
        keyClick(Qt.Key_Space)
        verify(model.reconstructing)
        verify(!build.visible)
        const cancel = findChild(review, "cancelReconstruction")
        verify(cancel.visible)
        verify(cancel.activeFocus)
        verify(shows(review, "Reconstructing photo model…"))
        tryCompare(findChild(review, "reconstructionBar"), "value", 0.5)
        verify(!findChild(review, "closeReview").enabled)
        verify(!findChild(review, "exportButton").enabled)
        keyClick(Qt.Key_Escape)
        verify(tool.library.review !== null)

        keyClick(Qt.Key_Space)
        tryCompare(model, "reconstructing", false)
        const alert = findChild(review, "reviewAlert")
        tryCompare(alert, "opened", true)
        compare(model.error, "Photo reconstruction was cancelled. Your surface scan and photos are saved.")
        keyClick(Qt.Key_Escape)
        tryCompare(alert, "visible", false)
        compare(model.error, "")
        verify(build.visible)
        verify(findChild(review, "closeReview").enabled)
        verify(!model.hasPhotoModel)
    }

    // A failure reaches the alert titled "Vantrel"; OK clears it.
    function test_7_errorAlert() {
        const tool = makeTool()
        tool.library.open("00000000-0000-0000-0000-0000000000AB")
        const alert = findChild(tool, "objectAlert")
        tryCompare(alert, "opened", true, 20000)
        compare(alert.title, "Vantrel")
        verify(tool.library.error.length > 0)
        keyClick(Qt.Key_Escape)
        tryCompare(alert, "visible", false)
        compare(tool.library.error, "")
        compare(tool.library.review, null)
    }
}
}
