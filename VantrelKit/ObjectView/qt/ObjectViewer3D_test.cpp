// The object's 3D view drawn by Quick 3D on an X server (xvfb-run, Mesa's
// software renderer), wired to a review model as the review screen does:
// vertex colours reach the picture, an object without them is drawn in the
// plain colour, a photo model is drawn with its atlas the right way up, and
// the background stays the scene's.
#include "platform/photogrammetry/UsdzModel.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectCore/TestObjects.h"
#include "VantrelKit/ObjectView/qt/ObjectReviewModel.h"

#include <cmath>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VantrelKitPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

using vantrel::ObjectAsset;
using vantrel::ObjectReviewModel;

namespace {

// A red square of 0.4 m in the plane z = 0, centred on the origin.
ObjectAsset redSquare() {
    ObjectAsset asset = vantrel::testing::sampleObject(5);
    asset.colorMode = std::string(ObjectAsset::colored);
    const std::vector<std::array<float, 3>> corners{
        {-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    asset.mesh = {vantrel::MeshPatch::pack(vantrel::testing::fixedUuid(6), corners, indices)};
    asset.vertexColors = {vantrel::testing::colorBlob({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0})};
    return asset;
}

// The red square marked as having a photo model whose atlas is red in its
// upper half and blue in its lower half (texture coordinates from the
// bottom up), written into `store`.
ObjectAsset photoModelSquare(vantrel::ObjectStore& store) {
    ObjectAsset asset = redSquare();
    asset.id = vantrel::testing::fixedUuid(9);
    asset.hasPhotoModel = true;
    store.save(asset);
    platform::photogrammetry::TexturedModel model;
    model.points = {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}};
    model.triangles = {{0, 1, 2}, {0, 2, 3}};
    model.st = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    model.atlas = platform::Image(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* texel =
                model.atlas.data() + model.atlas.stride * std::size_t(y) + std::size_t(x) * 4;
            texel[y < 4 ? 0 : 2] = 255;
        }
    platform::photogrammetry::writeUsdz(model, store.folder(asset.id) / "textured.usdz");
    return asset;
}

QImage drawn(QQuickWindow* window, ObjectReviewModel& review) {
    review.load();
    if (!QTest::qWaitFor([&] { return !review.loading(); }, 10000))
        return {};
    window->setProperty("review", QVariant::fromValue<QObject*>(&review));
    // A few frames for the geometry to reach the render thread.
    QTest::qWait(1000);
    QImage image = window->grabWindow();
    window->setProperty("review", QVariant::fromValue<QObject*>(nullptr));
    QTest::qWait(100);
    return image;
}

} // namespace

class ObjectViewer3DTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsTheObjectInItsColours_data();
    void drawsTheObjectInItsColours();
    void drawsThePhotoModelWithItsAtlas();
    void cleanupTestCase();

private:
    QTemporaryDir documents_;
    vantrel::ObjectStore store_{documents_.path().toStdString()};
    ObjectReviewModel colored_{redSquare(), store_};
    ObjectReviewModel plain_{vantrel::ObjectGeometry::demo(), store_};
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
};

void ObjectViewer3DTest::initTestCase() {
    engine_.addImportPath(QStringLiteral("qrc:/"));
    engine_.loadData(R"(
        import QtQuick
        import VantrelKit
        Window {
            id: window
            property ObjectReviewModel review
            width: 600; height: 500; visible: true
            Loader {
                anchors.fill: parent
                active: review !== null
                sourceComponent: ObjectViewer { review: window.review }
            }
        })");
    QCOMPARE(engine_.rootObjects().size(), 1);
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
    QVERIFY(window_);
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void ObjectViewer3DTest::drawsTheObjectInItsColours_data() {
    QTest::addColumn<bool>("colored");
    QTest::newRow("vertex colours") << true;
    QTest::newRow("plain colour") << false;
}

void ObjectViewer3DTest::drawsTheObjectInItsColours() {
    QFETCH(bool, colored);
    ObjectReviewModel& review = colored ? colored_ : plain_;
    review.load();
    QTRY_VERIFY(!review.loading());
    QVERIFY(review.hasScene());
    window_->setProperty("review", QVariant::fromValue<QObject*>(&review));
    // A few frames for the geometry to reach the render thread.
    QTest::qWait(1000);
    const QImage image = window_->grabWindow();
    QVERIFY(!image.isNull());
    // The camera looks at the bounds' centre, which lies on both surfaces.
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor sky = image.pixelColor(5, 5);
    QVERIFY2(std::abs(sky.red() - 6) <= 3 && std::abs(sky.green() - 12) <= 3 &&
                 std::abs(sky.blue() - 17) <= 3,
             qPrintable(sky.name()));
    if (colored) {
        QVERIFY2(middle.red() > 60 && middle.red() > 3 * std::max(middle.green(), middle.blue()),
                 qPrintable(middle.name()));
    } else {
        // The grey-blue plain colour, lit: far brighter than the sky and
        // without a strong hue.
        QVERIFY2(middle.green() > 60 && std::abs(middle.red() - middle.green()) < 40 &&
                     std::abs(middle.blue() - middle.green()) < 40,
                 qPrintable(middle.name()));
    }
    window_->setProperty("review", QVariant::fromValue<QObject*>(nullptr));
    QTest::qWait(100);
}

void ObjectViewer3DTest::drawsThePhotoModelWithItsAtlas() {
    ObjectReviewModel review(photoModelSquare(store_), store_);
    const QImage image = drawn(window_, review);
    QVERIFY(!image.isNull());
    QVERIFY(review.texturedScene());
    QVERIFY2(review.error().isEmpty(), qPrintable(review.error()));
    const QColor upper = image.pixelColor(image.width() / 2, image.height() / 2 - 50);
    const QColor lower = image.pixelColor(image.width() / 2, image.height() / 2 + 50);
    QVERIFY2(upper.red() > 60 && upper.red() > 3 * std::max(upper.green(), upper.blue()),
             qPrintable(upper.name()));
    QVERIFY2(lower.blue() > 60 && lower.blue() > 3 * std::max(lower.green(), lower.red()),
             qPrintable(lower.name()));
}

void ObjectViewer3DTest::cleanupTestCase() {
    // The window and its graphics context go while the event loop can still
    // run the deferred deletions, so that Mesa frees what it holds for them.
    delete window_;
    window_ = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QTEST_MAIN(ObjectViewer3DTest)
#include "ObjectViewer3D_test.moc"
