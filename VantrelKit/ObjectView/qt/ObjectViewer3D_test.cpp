// The object's 3D view drawn by Quick 3D on an X server (xvfb-run, Mesa's
// software renderer), wired to a review model as the review screen does:
// vertex colours reach the picture, an object without them is drawn in the
// plain colour, and the background stays the scene's.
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

} // namespace

class ObjectViewer3DTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsTheObjectInItsColours_data();
    void drawsTheObjectInItsColours();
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
