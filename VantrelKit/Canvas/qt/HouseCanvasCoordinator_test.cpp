// The house map's state without drawing (offscreen): which batches a house
// makes in each mode, what rebuilds them, the camera's moves and taps cast
// from the camera. The drawn map is tested in HouseCanvas3D_test.
#include "VantrelKit/Canvas/qt/HouseCanvasCoordinator.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/ReviewModel/qt/MapMode.h"

#include <QSignalSpy>
#include <QtTest>

using vantrel::HouseCanvasCoordinator;
using vantrel::HouseDocument;
using vantrel::HouseItem;
using vantrel::MapMode;

namespace {

QString idOf(const HouseDocument& house, const std::string& name) {
    for (const HouseItem& item : house.items)
        if (item.name == name)
            return QString::fromStdString(item.id.text());
    qFatal("no item %s", name.c_str());
}

} // namespace

class HouseCanvasCoordinatorTest : public QObject {
    Q_OBJECT

private slots:
    void batchesFollowTheSceneKeyOnly();
    void cameraMovesAndTapsFromIt();

private:
    HouseDocument house_ = vantrel::DemoHouse::make();
};

void HouseCanvasCoordinatorTest::batchesFollowTheSceneKeyOnly() {
    HouseCanvasCoordinator canvas;
    canvas.setHouse(QVariant::fromValue(house_));
    // Inputs are applied together on the next turn of the event loop.
    QCOMPARE(canvas.rebuilds(), 0);
    QTRY_COMPARE(canvas.rebuilds(), 1);
    // Twelve items: six objects, two floors, three walls and a window.
    QCOMPARE(canvas.objectBoxes()->count(), 6);
    QCOMPARE(canvas.floorBoxes()->count(), 2);
    QCOMPARE(canvas.otherBoxes()->count(), 4);
    QVERIFY(canvas.wireframes()->empty());
    QVERIFY(!canvas.meshVisible());

    // Selection, unit and points change in place.
    canvas.setSelectedID(idOf(house_, "Sofa"));
    canvas.setUnit(QStringLiteral("cm"));
    canvas.setPoints(QVariant::fromValue(QList<QVector3D>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    canvas.sync();
    QCOMPARE(canvas.rebuilds(), 1);
    QCOMPARE(canvas.highlight()->count(), 1);
    QCOMPARE(canvas.labels().size(), 3);
    QCOMPARE(canvas.labels().first().toMap().value("text").toString().right(3),
             QStringLiteral(" cm"));
    QCOMPARE(canvas.spheres()->count(), 3);
    QCOMPARE(canvas.lines()->count(), 3 + 2);

    // The mesh mode draws objects as wireframes and the mesh appears.
    canvas.setMode(static_cast<int>(MapMode::mesh));
    canvas.sync();
    QCOMPARE(canvas.rebuilds(), 2);
    QCOMPARE(canvas.objectBoxes()->count(), 0);
    QVERIFY(!canvas.wireframes()->empty());
    QVERIFY(canvas.meshVisible());
    QCOMPARE(canvas.highlight()->count(), 1); // the selection survives the rebuild
    QCOMPARE(canvas.spheres()->count(), 3);   // and so do the points

    // A room filter keeps that room's items (and none without a room).
    canvas.setRoomID(QString::fromStdString(house_.rooms[1].id.text()));
    canvas.sync();
    QCOMPARE(canvas.rebuilds(), 3);
    QCOMPARE(canvas.floorBoxes()->count() + canvas.otherBoxes()->count(), 2);
    canvas.setRevision(7);
    canvas.sync();
    QCOMPARE(canvas.rebuilds(), 4);
    QVERIFY(canvas.sceneKey().contains(QStringLiteral("-7-LiDAR mesh-")));

    // Something that is not a house reads as an empty one.
    canvas.setHouse(QVariant(42));
    canvas.sync();
    QCOMPARE(canvas.objectBoxes()->count() + canvas.floorBoxes()->count() +
                 canvas.otherBoxes()->count(),
             0);
    QVERIFY(!canvas.meshVisible());
}

void HouseCanvasCoordinatorTest::cameraMovesAndTapsFromIt() {
    HouseCanvasCoordinator canvas;
    canvas.setHouse(QVariant::fromValue(house_));
    canvas.setMode(static_cast<int>(MapMode::plan));
    canvas.sync();
    QVERIFY(canvas.orthographic());
    const QVector3D target = canvas.cameraTarget();
    const QVector3D position = canvas.cameraPosition();

    // From above, the middle of the view looks straight down onto the
    // living room floor, which lies under the middle of the house.
    const vantrel::scene::Ray ray = canvas.ray(400, 300, 800, 600);
    QVERIFY(std::fabs(ray.direction.y + 1) < 1e-3f);
    QSignalSpy selected(&canvas, &HouseCanvasCoordinator::selectRequested);
    canvas.tap(400, 300, 800, 600);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), idOf(house_, "Living room floor"));
    canvas.tap(1, 1, 800, 600); // beyond the house
    QCOMPARE(selected.last().first().toString(), QString());

    // Measuring without the mesh on screen finds nothing to measure.
    QSignalSpy points(&canvas, &HouseCanvasCoordinator::pointRequested);
    canvas.setMeasuring(true);
    canvas.tap(400, 300, 800, 600);
    QCOMPARE(points.size(), 0);
    QCOMPARE(selected.size(), 2);

    // Orbiting keeps the distance, zooming narrows the view, dragging moves
    // camera and target together across the floor; a new reset undoes it.
    canvas.orbit(30, -20);
    QCOMPARE(qRound((canvas.cameraPosition() - target).length() * 1000),
             qRound((position - target).length() * 1000));
    const float scale = canvas.orthographicScale();
    canvas.zoom(0.5);
    QCOMPARE(canvas.orthographicScale(), scale * 0.5f);
    const QVector3D before = canvas.cameraPosition();
    canvas.drag(100, 50, 600);
    const QVector3D offset = canvas.cameraTarget() - target;
    QCOMPARE(offset.y(), 0.0f);
    QVERIFY(offset.length() > 0.1f);
    QVERIFY(qFuzzyCompare(canvas.cameraPosition() - before, offset));
    canvas.setReset(3);
    canvas.sync();
    QCOMPARE(canvas.cameraPosition(), position);
    QCOMPARE(canvas.cameraTarget(), target);
}

QTEST_MAIN(HouseCanvasCoordinatorTest)
#include "HouseCanvasCoordinator_test.moc"
