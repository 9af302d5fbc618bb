// The house map drawn by Quick 3D on an X server (xvfb-run, Mesa's software
// renderer), wired to a review model exactly as the review screen does: taps
// resolve to the item drawn under them, measuring taps land on the mesh, the
// selection changes without a rebuild, and boxes are drawn.
#include "VantrelKit/Canvas/qt/HouseCanvasCoordinator.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewModel.h"
#include "VantrelKit/ReviewModel/qt/MapMode.h"

#include <cmath>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VantrelKitPlugin)
Q_IMPORT_QML_PLUGIN(SorvaneKitPlugin)

using vantrel::HouseCanvasCoordinator;
using vantrel::HouseDocument;
using vantrel::HouseItem;
using vantrel::HouseReviewModel;

namespace {

const HouseItem& named(const HouseDocument& house, const std::string& name) {
    for (const HouseItem& item : house.items)
        if (item.name == name)
            return item;
    qFatal("no item %s", name.c_str());
}

QString idOf(const HouseItem& item) {
    return QString::fromStdString(item.id.text());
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
    void cleanupTestCase();

private:
    // Where a world point shows in the view, in window pixels.
    QPointF project(const vantrel::Point3& p) const;
    void settle();

    QTemporaryDir documents_;
    vantrel::HouseRepository repository_{documents_.path().toStdString()};
    HouseDocument house_ = vantrel::DemoHouse::make();
    HouseReviewModel model_{house_, repository_};
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    QQuickItem* canvas_ = nullptr;
    QObject* view_ = nullptr;
    HouseCanvasCoordinator* coordinator_ = nullptr;
};

void HouseCanvas3DTest::initTestCase() {
    engine_.addImportPath(QStringLiteral("qrc:/"));
    engine_.setInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model_)}});
    engine_.loadData(R"(
        import QtQuick
        import VantrelKit
        Window {
            required property var model
            property alias canvas: canvas
            width: 800; height: 600; visible: true
            HouseCanvas {
                id: canvas
                anchors.fill: parent
                house: model.house; revision: model.revision; mode: model.mode;
                roomID: model.selectedRoomID; selectedID: model.selectedID; unit: model.unit;
                panning: model.panning; measuring: model.measuring; points: model.points;
                reset: model.reset; onSelectRequested: id => model.select(id);
                onPointRequested: p => model.addPoint(p)
            }
        })");
    QCOMPARE(engine_.rootObjects().size(), 1);
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
    QVERIFY(window_);
    canvas_ = window_->property("canvas").value<QQuickItem*>();
    QVERIFY(canvas_);
    view_ = canvas_->property("view").value<QObject*>();
    coordinator_ = canvas_->property("coordinator").value<HouseCanvasCoordinator*>();
    QVERIFY(view_ && coordinator_);
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTRY_VERIFY(canvas_->property("rendered").toBool());
    settle();
    QCOMPARE(coordinator_->rebuilds(), 1);
    // The model starts with its first object selected.
    QCOMPARE(coordinator_->highlight()->count(), 1);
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
        {"refrigerator", project(fridge.pose.position()), idOf(fridge)},
        {"dining table", project(table.pose.position()), idOf(table)},
        {"empty sky clears the selection", QPointF(5, 5), QString()},
    };
    for (const Case& c : cases) {
        qInfo() << c.what;
        selected.clear();
        QTest::mouseClick(window_, Qt::LeftButton, {}, c.at.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(selected.size(), 1, 2000);
        QCOMPARE(selected.first().first().toString(), c.expected);
        QCOMPARE(model_.selectedIDText(), c.expected);
        settle();
        QCOMPARE(coordinator_->highlight()->count(), c.expected.isEmpty() ? 0 : 1);
    }
}

void HouseCanvas3DTest::measuringTapsLandOnTheMesh() {
    model_.beginMeasurement();
    settle();
    QVERIFY(coordinator_->meshVisible());

    const HouseItem& fridge = named(house_, "Refrigerator");
    QTest::mouseClick(window_, Qt::LeftButton, {}, project(fridge.pose.position()).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(model_.points().size(), std::size_t{1}, 2000);
    const vantrel::Point3 p = model_.points().front();

    // The mesh follows the (unrotated) refrigerator box exactly: the point
    // lies inside its bounds and on one of its faces, within 3 mm.
    const vantrel::Point3 c = fridge.pose.position();
    const vantrel::Point3 h{fridge.dimensions.x / 2, fridge.dimensions.y / 2,
                            fridge.dimensions.z / 2};
    const float dx = std::fabs(p.x - c.x) - h.x;
    const float dy = std::fabs(p.y - c.y) - h.y;
    const float dz = std::fabs(p.z - c.z) - h.z;
    QVERIFY2(dx < 0.003f && dy < 0.003f && dz < 0.003f, "point outside the box");
    QVERIFY2(std::fabs(dx) < 0.003f || std::fabs(dy) < 0.003f || std::fabs(dz) < 0.003f,
             "point inside the box, not on its surface");
    settle();
    QCOMPARE(coordinator_->spheres()->count(), 1);

    // Empty sky gives no point and keeps the selection.
    const QString selection = model_.selectedIDText();
    QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(200);
    QCOMPARE(model_.points().size(), std::size_t{1});
    QCOMPARE(model_.selectedIDText(), selection);

    model_.setMeasuring(false);
    model_.setMode(vantrel::MapMode::model);
    settle();
    QVERIFY(!coordinator_->meshVisible());
}

void HouseCanvas3DTest::selectionAndUnitChangeWithoutRebuilding() {
    const int rebuilds = coordinator_->rebuilds();
    const HouseItem& fridge = named(house_, "Refrigerator");
    model_.select(idOf(fridge));
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds);
    QCOMPARE(coordinator_->highlight()->count(), 1);
    const int pointLines = coordinator_->lines()->count(); // none for one point
    QCOMPARE(pointLines, 3);
    QVariantList labels = coordinator_->labels();
    QCOMPARE(labels.size(), 3);
    QVERIFY(labels.first().toMap().value("text").toString().endsWith(" m"));

    const QString selectionKey = coordinator_->selectionKey();
    model_.setUnit(vantrel::DisplayUnit::feet);
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds);
    QVERIFY(coordinator_->selectionKey() != selectionKey);
    labels = coordinator_->labels();
    QVERIFY(labels.first().toMap().value("text").toString().endsWith(" ft"));

    // A second point adds a sphere and a line, in place; an edit of the
    // house (a new revision) rebuilds, and the points stay drawn.
    model_.setMeasuring(true);
    model_.addPoint(vantrel::Point3{0, 0, 0});
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds);
    QCOMPARE(coordinator_->spheres()->count(), 2);
    QCOMPARE(coordinator_->lines()->count(), 4);
    model_.setMeasuring(false);
    model_.updateHouse(QStringLiteral("Renamed demo"), QString());
    settle();
    QCOMPARE(coordinator_->rebuilds(), rebuilds + 1);
    QCOMPARE(coordinator_->spheres()->count(), 2);

    model_.select(QString());
    settle();
    QCOMPARE(coordinator_->highlight()->count(), 0);
    QCOMPARE(coordinator_->lines()->count(), 1);
    QVERIFY(coordinator_->labels().isEmpty());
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

    model_.setPanning(true);
    settle();
    QTest::keyClick(window_, Qt::Key_Up);
    const QVector3D moved = coordinator_->cameraTarget();
    QVERIFY(moved != target);
    QCOMPARE(moved.y(), target.y()); // across the floor only
    model_.setPanning(false);

    // A room filter rebuilds and frames the room; selecting an item of
    // another room shows the whole house again and resets the camera.
    model_.setSelectedRoomIDText(QString::fromStdString(house_.rooms[1].id.text()));
    settle();
    QVERIFY(coordinator_->cameraTarget() != target);
    model_.select(idOf(named(house_, "Sofa")));
    settle();
    QCOMPARE(model_.selectedRoomIDText(), QString());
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

void HouseCanvas3DTest::cleanupTestCase() {
    // The window and its graphics context go while the event loop can still
    // run the deferred deletions, so that Mesa frees what it holds for them.
    delete window_;
    window_ = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QTEST_MAIN(HouseCanvas3DTest)
#include "HouseCanvas3D_test.moc"
