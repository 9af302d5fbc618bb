/*
 * Checks the camera driver against a real capture model and simulated camera, comparing the
 * camera's pose before and after each input. The model films in stepped time and the scene's
 * camera stands still, so a difference between two poses comes from the input alone. Expected
 * moves are worked out in the frame of the camera's heading on the floor, while turns are checked
 * by sign and a minimum size. A second test covers a driver with no model and one whose model has
 * no camera.
 */
#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "SorvaneKit/Capture/qt/CaptureModel.h"
#include "SorvaneKit/Capture/qt/SimulatedCameraDriver.h"

#include <cmath>
#include <memory>
#include <QSignalSpy>
#include <QtTest>

using platform::depth::Mat4;
using platform::depth::Vec3;
using platform::depth::sim::Scene;
using platform::depth::sim::SimulatedDepthSession;
using sorvane::CaptureModel;
using sorvane::SimulatedCameraDriver;

namespace {

// A still camera over a floor, filmed small.
Scene floorScene() {
    Scene scene;
    scene.name = "floor";
    scene.videoFormats = {{160, 120, 30}};
    platform::depth::sim::Shape floor;
    floor.kind = platform::depth::sim::Shape::Kind::plane;
    floor.size = {10, 10, 0};
    floor.texture.pattern = platform::depth::sim::Texture::Pattern::checker;
    floor.path.keys = {{0, {0, 0, 0}, {0, -90, 0}, {}}};
    scene.shapes = {floor};
    // The camera is turned away from the world axes, so a move along a world axis instead of the
    // heading would miss the expected position.
    scene.camera.keys = {{0, {1, 1.4f, 2}, {30, -10, 0}, {}}};
    return scene;
}

// The direction a pose looks along, flattened onto the floor.
Vec3 heading(const Mat4& pose) {
    const Vec3 forward = pose.transformDirection({0, 0, -1});
    // Dropping the y part keeps a tilted camera's forward step level, and normalizing makes it a
    // full unit long again.
    return platform::depth::normalized({forward.x, 0, forward.z});
}

// The tolerance is a hundredth of one 0.1 key step, so a step that is missing or goes the wrong
// way can't pass.
bool near(Vec3 a, Vec3 b) {
    return platform::depth::length(a - b) < 1e-3f;
}

} // namespace

class SimulatedCameraDriverTest : public QObject {
    Q_OBJECT

private slots:
    // Each driving key moves or turns the camera the way it says, from
    // where the path had it; P gives the camera back to its path.
    void keysDriveTheCamera() {
        platform::depth::sim::SimulationOptions options;
        options.steppedTime = true;
        CaptureModel model(std::make_unique<SimulatedDepthSession>(floorScene(), options),
                           QStringLiteral("Simulated camera · floor"));
        SimulatedCameraDriver driver;
        driver.setModel(&model);
        QVERIFY(driver.active());
        QVERIFY(driver.followingPath());
        model.startSession();
        // One frame is filmed first, so the camera is running before its pose is read.
        QCOMPARE(model.stepCamera(1), 1);
        SimulatedDepthSession& camera = *model.simulatedCamera();

        const float step = SimulatedCameraDriver::stepMetres;
        // The cases run in sequence on one camera, each starting from the pose the last one left.
        // Only the first takes over from the path.
        const struct {
            const char* what;
            int key;
            Qt::KeyboardModifiers modifiers;
            // Expected move in the frame of the heading: forward, right, up.
            float forward, right, up;
            // Expected turn: +1 right / up, −1 left / down, 0 none.
            int yaw, pitch;
        } cases[] = {
            {"W", Qt::Key_W, {}, step, 0, 0, 0, 0},
            {"Up", Qt::Key_Up, {}, step, 0, 0, 0, 0},
            {"S", Qt::Key_S, {}, -step, 0, 0, 0, 0},
            {"A", Qt::Key_A, {}, 0, -step, 0, 0, 0},
            {"Right", Qt::Key_Right, {}, 0, step, 0, 0, 0},
            {"Q", Qt::Key_Q, {}, 0, 0, step, 0, 0},
            {"Page Down", Qt::Key_PageDown, {}, 0, 0, -step, 0, 0},
            {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, 0, 0, 0, 1, 0},
            {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 0, 0, 0, -1, 0},
            {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, 0, 0, 0, 0, 1},
        };
        for (const auto& c : cases) {
            const Mat4 before = camera.cameraPose();
            QVERIFY2(driver.press(c.key, c.modifiers.toInt()), c.what);
            // The driver's own flag and the camera's state are kept separately, so both are
            // checked.
            QVERIFY2(!driver.followingPath() && !camera.followingPath(), c.what);
            QCOMPARE(model.stepCamera(1), 1);
            const Mat4 after = camera.cameraPose();

            const Vec3 ahead = heading(before);
            // With y up this gives the right-hand side: a heading of (0, 0, -1) yields (1, 0, 0).
            const Vec3 right = platform::depth::cross(ahead, {0, 1, 0});
            const Vec3 expected =
                before.position() + ahead * c.forward + right * c.right + Vec3{0, c.up, 0};
            QVERIFY2(near(after.position(), expected), c.what);
            // The y part is the sine of the turn, positive to the left. Shift+Right turns 5
            // degrees and gives about -0.087; times -1 that is 0.087, above the 0.05 asked for.
            const float turned = platform::depth::cross(ahead, heading(after)).y;
            QVERIFY2(c.yaw == 0 ? std::abs(turned) < 1e-4f : turned * -c.yaw > 0.05f, c.what);
            const float rise =
                after.transformDirection({0, 0, -1}).y - before.transformDirection({0, 0, -1}).y;
            // Compares the height of the look direction. Near level, 5 degrees up raises it by
            // about 0.087, again above 0.05.
            QVERIFY2(c.pitch == 0 ? std::abs(rise) < 1e-4f : rise * c.pitch > 0.05f, c.what);
        }

        // Other keys and the program's shortcuts pass on.
        const Mat4 still = camera.cameraPose();
        QVERIFY(!driver.press(Qt::Key_Space, 0));
        // Left and W are driving keys, so it is the modifier that makes the driver refuse them.
        QVERIFY(!driver.press(Qt::Key_Left, Qt::AltModifier));
        QVERIFY(!driver.press(Qt::Key_W, Qt::ControlModifier));
        model.stepCamera(1);
        QVERIFY(near(camera.cameraPose().position(), still.position()));

        // Created after the key cases, so it counts only the return to the path.
        QSignalSpy following(&driver, &SimulatedCameraDriver::followingPathChanged);
        QVERIFY(driver.press(Qt::Key_P, 0));
        QVERIFY(driver.followingPath());
        QVERIFY(camera.followingPath());
        QCOMPARE(following.count(), 1);

        // Dragging to the right looks to the right.
        const Mat4 beforeDrag = camera.cameraPose();
        // 40 pixels at 0.25 degrees each make 10 degrees to the right, a sine of about -0.17, well
        // past the limit below. The drag also takes the camera over from the path that P had just
        // restored.
        driver.drag(40, 0);
        model.stepCamera(1);
        QVERIFY(platform::depth::cross(heading(beforeDrag), heading(camera.cameraPose())).y <
                -0.05f);
    }

    void nothingToDriveWithoutTheSimulatedCamera() {
        CaptureModel model;
        SimulatedCameraDriver driver;
        // First with no model at all, then with a model that has no simulated camera: the driver
        // must refuse keys in both cases.
        QVERIFY(!driver.active());
        QVERIFY(!driver.press(Qt::Key_W, 0));
        driver.setModel(&model);
        QVERIFY(!driver.active());
        QVERIFY(!driver.press(Qt::Key_W, 0));
        // With no camera there is no rig to steer, so the call ends before a pose is set and the
        // path flag keeps its initial value.
        driver.move(1, 0, 0);
        driver.playPath();
        QVERIFY(driver.followingPath());
    }
};

QTEST_GUILESS_MAIN(SimulatedCameraDriverTest)
#include "SimulatedCameraDriver_test.moc"
