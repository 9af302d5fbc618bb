#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/image/Image.h"
#include "SorvaneKit/Capture/qt/CameraPreview.h"
#include "SorvaneKit/Capture/qt/CaptureModel.h"

#include <memory>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using sorvane::CameraPreview;
using sorvane::CaptureModel;

class CameraPreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Whole blocks are averaged, to no less than the size asked for; a
    // picture that already fits is copied as it is.
    void reducesByWholeBlocks() {
        // Alternating black and white pixels, red in the first row.
        platform::Image image(12, 9);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t v = (x + y) % 2 ? 255 : 0;
                std::uint8_t* p = image.pixel(x, y);
                p[0] = y == 0 ? 255 : v;
                p[1] = y == 0 ? 0 : v;
                p[2] = y == 0 ? 0 : v;
                p[3] = 255;
            }
        const struct {
            QSize atLeast;
            QSize expected;
        } cases[] = {
            {{12, 9}, {12, 9}}, {{20, 20}, {12, 9}}, {{6, 4}, {6, 4}},
            {{4, 3}, {4, 3}},   {{5, 1}, {6, 4}},    {{0, 0}, {12, 9}},
        };
        for (const auto& c : cases) {
            const QImage out = CameraPreview::reduced(image, c.atLeast);
            QCOMPARE(out.size(), c.expected);
        }
        const QImage whole = CameraPreview::reduced(image, {12, 9});
        QCOMPARE(whole.pixel(1, 1), qRgb(0, 0, 0));
        QCOMPARE(whole.pixel(2, 1), qRgb(255, 255, 255));
        // Halved: black and white average to grey, with no pattern left.
        const QImage half = CameraPreview::reduced(image, {6, 4});
        QCOMPARE(half.pixel(3, 2), qRgb(128, 128, 128));
        QCOMPARE(half.pixel(5, 3), qRgb(128, 128, 128));
        // The red row and the row below share the top blocks.
        QCOMPARE(half.pixel(0, 0), qRgb(191, 64, 64));
        QVERIFY(CameraPreview::reduced(platform::Image(), {4, 4}).isNull());
    }

    // The picture of a stepped simulated camera, fitted on black: bars at
    // the sides of a wide item, the scene in the middle.
    void showsTheLatestFrameLetterboxed() {
        platform::depth::sim::Scene scene;
        scene.videoFormats = {{160, 120, 30}};
        platform::depth::sim::Shape wall;
        wall.kind = platform::depth::sim::Shape::Kind::plane;
        wall.size = {20, 20, 0};
        wall.texture.colorA = {0.9f, 0.9f, 0.9f};
        wall.path.keys = {{0, {0, 0, -2}, {}, {}}};
        scene.shapes = {wall};
        scene.camera.keys = {{0, {0, 0, 0}, {}, {}}};
        platform::depth::sim::SimulationOptions options;
        options.steppedTime = true;
        CaptureModel model(
            std::make_unique<platform::depth::sim::SimulatedDepthSession>(scene, options),
            QStringLiteral("Simulated camera · wall"));

        QQuickWindow window;
        window.resize(400, 200);
        CameraPreview preview(window.contentItem());
        preview.setSize(QSizeF(400, 200));
        preview.setModel(&model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(preview.shownFrames(), 0);

        model.startSession();
        QCOMPARE(model.stepCamera(1), 1);
        preview.refresh();
        QCOMPARE(preview.shownFrames(), 1);
        preview.refresh(); // the same frame again costs nothing
        QCOMPARE(preview.shownFrames(), 1);
        const QRectF shown = preview.imageRect();
        QCOMPARE(shown.size(), QSizeF(800.0 / 3, 200));
        QCOMPARE(shown.center(), QPointF(200, 100));

        QTRY_VERIFY([&] {
            const QImage grab = window.grabWindow();
            const QColor middle = grab.pixelColor(200, 100);
            return grab.pixelColor(20, 100) == QColor(Qt::black) &&
                   grab.pixelColor(380, 100) == QColor(Qt::black) && middle.lightness() > 120;
        }());
    }
};

QTEST_MAIN(CameraPreviewTest)
#include "CameraPreview_test.moc"
