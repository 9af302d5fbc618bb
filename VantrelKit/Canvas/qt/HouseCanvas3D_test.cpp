// The house map drawn by Quick 3D on an X server (xvfb-run, Mesa's software
// renderer): taps resolve to the item drawn under them, measuring taps land
// on the mesh, the selection changes without a rebuild, and boxes are drawn.
#include "VantrelKit/Canvas/qt/HouseCanvasCoordinator.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/ReviewModel/qt/MapMode.h"

#include <cmath>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VantrelKitPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

using vantrel::HouseCanvasCoordinator;
using vantrel::HouseDocument;
using vantrel::HouseItem;

namespace {

const HouseItem& named(const HouseDocument& house, const std::string& name) {
    for (const HouseItem& item : house.items)
        if (item.name == name)
            return item;
    qFatal("no item %s", name.c_str());
}

} // namespace

class HouseCanvas3DTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tapsSelectTheItemUnderThemOrNothing();
    void measuringTapsLandOnTheMesh();
    void selectionAndUnitChangeWithoutRebuilding();
    void keyboardMovesTheCamera();
    void boxesAreDrawn();

private:
    // Where a world point shows in the view, in window pixels.
    QPointF project(const vantrel::Point3& p) const;
    void settle();

    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    QQuickItem* canvas_ = nullptr;
    QObject* view_ = nullptr;
    HouseCanvasCoordinator* coordinator_ = nullptr;
    HouseDocument house_ = vantrel::DemoHouse::make();
};

void HouseCanvas3DTest::initTestCase() {
    engine_.addImportPath(QStringLiteral("qrc:/"));
    engine_.loadData(R"(
        import QtQuick
        import VantrelKit
        Window {
            width: 800; height: 600; visible: true
            property alias canvas: canvas
            HouseCanvas { id: canvas; anchors.fill: parent }
        })");
    QCOMPARE(engine_.rootObjects().size(), 1);
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
    QVERIFY(window_);
    canvas_ = window_->property("canvas").value<QQuickItem*>();
    QVERIFY(canvas_);
    view_ = canvas_->property("view").value<QObject*>();
    coordinator_ = canvas_->property("coordinator").value<HouseCanvasCoordinator*>();
    QVERIFY(view_ && coordinator_);
    canvas_->setProperty("house", QVariant::fromValue(house_));
    canvas_->setProperty("revision", 1);
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTRY_VERIFY(canvas_->property("rendered").toBool());
    settle();
    QCOMPARE(coordinator_->rebuilds(), 1);
}

void HouseCanvas3DTest::settle() {
    QCoreApplication::processEvents();
    // A few frames after the last change, so that the picture and the view's
    // mapping follow the camera.
    QTest::qWait(400);
}

QPointF HouseCanvas3DTest::project(const vantrel::Point3& p) const {
    QVector3D at;
    QMetaObject::invokeMethod(view_, "mapFrom3DScene", Q_RETURN_ARG(QVector3D, at),
                              Q_ARG(QVector3D, QVector3D(p.x, p.y, p.z)));
    return canvas_->mapToScene(QPointF(at.x(), at.y()));
}

void HouseCanvas3DTest::tapsSelectTheItemUnderThemOrNothing() {
    QSignalSpy selected(canvas_, SIGNAL(selectRequested(QString)));
    struct Case {
        const char* what;
        QPointF at;
        QString expected;
    };
    const HouseItem& fridge = named(house_, "Refrigerator");
    const HouseItem& table = named(house_, "Dining table");
    const Case cases[] = {
        {"refrigerator", project(fridge.pose.position()), QString::fromStdString(fridge.id.text())},
        {"dining table", project(table.pose.position()), QString::fromStdString(table.id.text())},
        {"empty sky", QPointF(5, 5), QString()},
    };
    for (const Case& c : cases) {
        selected.clear();
        QTest::mouseClick(window_, Qt::LeftButton, {}, c.at.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(selected.size(), 1, 2000);
        QCOMPARE(selected.first().first().toString(), c.expected);
    }
}

void HouseCanvas3DTest::measuringTapsLandOnTheMesh() {
    canvas_->setProperty("mode", static_cast<int>(vantrel::review::MapMode::mesh));
    canvas_->setProperty("measuring", true);
    settle();
    QVERIFY(coordinator_->meshVisible());

    QSignalSpy points(canvas_, SIGNAL(pointRequested(QVector3D)));
    const HouseItem& fridge = named(house_, "Refrigerator");
    QTest::mouseClick(window_, Qt::LeftButton, {}, project(fridge.pose.position()).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(points.size(), 1, 2000);
    const QVector3D p = points.first().first().value<QVector3D>();

    // The mesh follows the (unrotated) refrigerator box exactly: the point
    // lies inside its bounds and on one of its faces, within 3 mm.
    const vantrel::Point3 c = fridge.pose.position();
    const vantrel::Point3 h{fridge.dimensions.x / 2, fridge.dimensions.y / 2,
                            fridge.dimensions.z / 2};
    const float dx = std::fabs(p.x() - c.x) - h.x;
    const float dy = std::fabs(p.y() - c.y) - h.y;
    const float dz = std::fabs(p.z() - c.z) - h.z;
    QVERIFY2(dx < 0.003f && dy < 0.003f && dz < 0.003f, "point outside the box");
    QVERIFY2(std::fabs(dx) < 0.003f || std::fabs(dy) < 0.003f || std::fabs(dz) < 0.003f,
             "point inside the box, not on its surface");

    // Empty sky gives no point.
    QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(200);
    QCOMPARE(points.size(), 1);

    canvas_->setProperty("measuring", false);
    canvas_->setProperty("mode", static_cast<int>(vantrel::review::MapMode::model));
    settle();
}

void HouseCanvas3DTest::selectionAndUnitChangeWithoutRebuilding() {
    const int rebuilds = coordinator_->rebuilds();
    const HouseItem& fridge = named(house_, "Refrigerator");
    canvas_->setProperty("selectedID", QString::fromStdString(fridge.id.text()));
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds);
    QCOMPARE(coordinator_->highlight()->count(), 1);
    QCOMPARE(coordinator_->lines()->count(), 3);
    QVariantList labels = coordinator_->labels();
    QCOMPARE(labels.size(), 3);
    QVERIFY(labels.first().toMap().value("text").toString().endsWith(" m"));

    const QString selectionKey = coordinator_->selectionKey();
    canvas_->setProperty("unit", QVariant::fromValue(vantrel::DisplayUnit::feet));
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds);
    QVERIFY(coordinator_->selectionKey() != selectionKey);
    labels = coordinator_->labels();
    QVERIFY(labels.first().toMap().value("text").toString().endsWith(" ft"));

    // Points are drawn in place too; a new revision rebuilds.
    canvas_->setProperty("points", QVariant::fromValue(QList<QVector3D>{{0, 0, 0}, {1, 0, 0}}));
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds);
    QCOMPARE(coordinator_->spheres()->count(), 2);
    QCOMPARE(coordinator_->lines()->count(), 4);
    canvas_->setProperty("revision", 2);
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds + 1);
    QCOMPARE(coordinator_->spheres()->count(), 2);

    canvas_->setProperty("selectedID", QString());
    canvas_->setProperty("points", QVariant::fromValue(QList<QVector3D>{}));
    settle();
    QCOMPARE(coordinator_->highlight()->count(), 0);
    QCOMPARE(coordinator_->lines()->count(), 0);
}

void HouseCanvas3DTest::keyboardMovesTheCamera() {
    canvas_->forceActiveFocus();
    QVERIFY(canvas_->hasActiveFocus());
    const QVector3D target = coordinator_->cameraTarget();
    const QVector3D before = coordinator_->cameraPosition();
    QTest::keyClick(window_, Qt::Key_Right);
    const QVector3D turned = coordinator_->cameraPosition();
    QVERIFY(turned != before);
    QCOMPARE(qRound((turned - target).length() * 1000), qRound((before - target).length() * 1000));
    QTest::keyClick(window_, Qt::Key_Plus);
    QVERIFY((coordinator_->cameraPosition() - target).length() < (turned - target).length());

    canvas_->setProperty("panning", true);
    settle();
    QTest::keyClick(window_, Qt::Key_Up);
    const QVector3D moved = coordinator_->cameraTarget();
    QVERIFY(moved != target);
    QCOMPARE(moved.y(), target.y()); // across the floor only
    canvas_->setProperty("panning", false);

    // A new reset puts the camera back.
    canvas_->setProperty("reset", 5);
    settle();
    QCOMPARE(coordinator_->cameraPosition(), before);
}

void HouseCanvas3DTest::boxesAreDrawn() {
    settle();
    const QImage image = window_->grabWindow();
    QVERIFY(!image.isNull());
    const HouseItem& fridge = named(house_, "Refrigerator");
    const QPointF at = project(fridge.pose.position()) * image.devicePixelRatio();
    const QColor item = image.pixelColor(at.toPoint());
    const QColor sky = image.pixelColor(5, 5);
    // The sky is the scene's background colour (0.025, 0.047, 0.065).
    QVERIFY2(std::abs(sky.red() - 6) <= 3 && std::abs(sky.green() - 12) <= 3 &&
                 std::abs(sky.blue() - 17) <= 3,
             qPrintable(sky.name()));
    // The amber refrigerator is far brighter and redder than the sky.
    QVERIFY2(item.red() > 100 && item.red() > item.blue(), qPrintable(item.name()));
}

QTEST_MAIN(HouseCanvas3DTest)
#include "HouseCanvas3D_test.moc"
