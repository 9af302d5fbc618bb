import QtQuick
import QtTest
import SorvaneKit

// The capture screen on a simulated camera in stepped time, filming the
// small scene beside this file.
Item {
    id: top
    width: 900
    height: 760

    Component {
        id: captureView
        CaptureView {
            anchors.fill: parent
        }
    }

    // The recordings made here leave with each test, so that the other
    // screens' tests start from an empty library.
    LibraryModel {
        id: library
    }

    TestCase {
        name: "CaptureView"
        when: windowShown

        function cleanup() {
            library.reload()
            // Deleting finishes in the background.
            for (const id of library.clips.map(clip => clip.id)) {
                library.requestDelete(id)
                library.confirmDelete()
            }
            tryVerify(() => {
                library.reload()
                return library.count === 0
            }, 10000)
        }

        function makeView(simulated) {
            const scene = Qt.resolvedUrl("tst_CaptureView.scene.json").toString()
            const properties = simulated ? {
                camera: "simulated:" + decodeURIComponent(scene.replace(/^file:\/\//, "")),
                steppedTime: true
            } : {}
            const view = createTemporaryObject(captureView, top, properties)
            verify(view !== null)
            waitForRendering(view)
            return view
        }

        // Steps the camera until depth is ready, as the live camera would.
        function untilReady(view) {
            tryVerify(() => view.model.stepCamera(1) === 1 && view.model.depthReady, 5000)
        }

        function tabTo(item) {
            for (let i = 0; i < 12 && !item.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(item.activeFocus, item.objectName + " is reached by Tab")
        }

        function test_simulatedCameraRecordsAndOffersReview() {
            const view = makeView(true)
            const model = view.model
            compare(model.error, "")
            verify(model.simulated)
            const banner = findChild(view, "simulatedBanner")
            verify(banner.visible)
            compare(banner.text, "Simulated camera — the scene is synthetic, not a real LiDAR capture.")
            compare(findChild(view, "cameraDescription").text, "Simulated camera · tst_CaptureView.scene.json")
            verify(!findChild(view, "lidarNotice").visible)
            verify(findChild(view, "cameraPreview").visible)

            // The record button waits for depth.
            const record = findChild(view, "recordButton")
            const close = findChild(view, "captureClose")
            compare(record.text, "Start recording")
            verify(!record.enabled)
            untilReady(view)
            compare(findChild(view, "captureStatus").text, "LiDAR ready · 30 fps target")
            verify(record.enabled)
            tryVerify(() => findChild(view, "cameraPreview").shownFrames > 0)

            let closed = 0
            view.closed.connect(() => ++closed)
            mouseClick(record)
            verify(model.recording)
            compare(record.text, "Stop & save")
            compare(findChild(view, "captureMode").text, "RECORDING")
            verify(!close.enabled)
            // Neither Close nor Escape leaves while recording.
            mouseClick(close)
            keyClick(Qt.Key_Escape)
            compare(closed, 0)

            compare(model.stepCamera(12), 12)
            tryVerify(() => model.frameCount > 0)
            verify(findChild(view, "captureCounters").visible)
            compare(findChild(view, "captureCounters").text,
                    model.frameCount + " saved frames · 0 encoder drops")

            mouseClick(record)
            tryVerify(() => model.savedClipID.length > 0, 20000)
            verify(close.enabled)
            const review = findChild(view, "reviewRecording")
            verify(review.visible)
            let reviewed = ""
            view.review.connect(id => reviewed = id)
            mouseClick(review)
            compare(reviewed, model.savedClipID)
            keyClick(Qt.Key_Escape)
            compare(closed, 1)
        }

        // Going out of sight while recording saves the recording; coming
        // back runs the camera again and offers the review.
        function test_outOfSightSavesTheRecording() {
            const view = makeView(true)
            const model = view.model
            untilReady(view)
            model.beginRecording()
            verify(model.recording)
            compare(model.stepCamera(6), 6)
            tryVerify(() => model.frameCount > 0)
            view.suspend()
            tryVerify(() => !model.recording)
            tryVerify(() => model.savedClipID.length > 0, 20000)
            view.resume()
            untilReady(view)
            verify(findChild(view, "reviewRecording").visible)
        }

        // By keyboard alone: Tab goes from the picture through Play path to
        // the record button, Enter and Space press them; the driving keys
        // act only while the picture has the focus.
        function test_keyboard() {
            const view = makeView(true)
            const model = view.model
            untilReady(view)
            const preview = findChild(view, "cameraPreview")
            const playPath = findChild(view, "playPath")
            const record = findChild(view, "recordButton")

            tabTo(preview)
            verify(findChild(view, "previewFocusRing").visible)
            verify(view.driver.followingPath)
            keyClick(Qt.Key_W)
            verify(!view.driver.followingPath)
            keyClick(Qt.Key_P)
            verify(view.driver.followingPath)

            keyClick(Qt.Key_W)
            verify(!view.driver.followingPath)
            keyClick(Qt.Key_Tab)
            verify(playPath.activeFocus)
            keyClick(Qt.Key_Return)
            verify(view.driver.followingPath)
            keyClick(Qt.Key_W) // not on the picture: no driving
            verify(view.driver.followingPath)
            keyClick(Qt.Key_Tab)
            verify(record.activeFocus)
            keyClick(Qt.Key_Space)
            verify(model.recording)
            model.stepCamera(3)
            keyClick(Qt.Key_Space)
            tryVerify(() => model.savedClipID.length > 0, 20000)

            // After saving: record, Review recording, Close, then round again.
            keyClick(Qt.Key_Tab)
            verify(findChild(view, "reviewRecording").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(findChild(view, "captureClose").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(preview.activeFocus)
        }

        // Without a camera the screen says that a LiDAR scanner is needed,
        // and there is nothing to drive or to record.
        function test_withoutCamera() {
            const view = makeView(false)
            verify(!view.model.supported)
            verify(!view.model.simulated)
            verify(findChild(view, "lidarNotice").visible)
            verify(!findChild(view, "simulatedBanner").visible)
            verify(!findChild(view, "cameraPreview").visible)
            verify(!findChild(view, "simulatedControls").visible)
            verify(!findChild(view, "recordButton").enabled)
            compare(findChild(view, "captureStatus").text, "Recording requires a rear LiDAR scanner.")
            verify(!view.driver.press(Qt.Key_W, Qt.NoModifier))
        }
    }
}
