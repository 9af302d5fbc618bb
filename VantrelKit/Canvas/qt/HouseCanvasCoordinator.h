#pragma once

#include "VantrelKit/Canvas/qt/CanvasGeometry.h"
#include "VantrelKit/Models/DisplayUnit.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Scene/HouseSceneBuilder.h"

#include <optional>
#include <QObject>
#include <QQmlEngine>
#include <QQuaternion>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector3D>
#include <string>
#include <vector>

namespace vantrel {

// What the house map (HouseCanvas.qml) shows, kept between updates: the
// scene description of the house, the camera and its orbit target, and the
// instance tables and geometries the View3D draws.
//
// Why batches instead of one Quick 3D Model per item: on this machine's
// software renderer (Mesa llvmpipe, 1280 × 800, 4× MSAA) one Model per box
// gave 14.7 frames a second at 500 boxes, 5.7 at 5,000 and 1.3 at 50,000,
// which also took 106 s to create. So boxes are instanced per material
// (objects, floors, other items), object wireframes and the whole surface
// mesh are one geometry each, and taps are tested here in C++ against the
// scene description (oriented boxes, mesh triangles), whose node names and
// masks stay the identity of what was hit.
//
// Inputs are collected and applied together on the next turn of the event
// loop (or by `sync()`), in the order: navigation, scene, camera, selection,
// points. The scene is rebuilt only when its key (house, revision, mode,
// room) changes; selection, labels, points and camera change in place.
class HouseCanvasCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // A vantrel::HouseDocument (the review model's `house`); anything else
    // reads as an empty house.
    Q_PROPERTY(QVariant house READ house WRITE setHouse NOTIFY inputsChanged)
    Q_PROPERTY(int revision MEMBER revision_ WRITE setRevision NOTIFY inputsChanged)
    // A vantrel::review::MapMode value.
    Q_PROPERTY(int mode MEMBER mode_ WRITE setMode NOTIFY inputsChanged)
    Q_PROPERTY(QString roomID MEMBER roomID_ WRITE setRoomID NOTIFY inputsChanged)
    Q_PROPERTY(QString selectedID MEMBER selectedID_ WRITE setSelectedID NOTIFY inputsChanged)
    // A vantrel::DisplayUnit, its index, or its symbol ("m", "cm", "ft").
    Q_PROPERTY(QVariant unit READ unit WRITE setUnit NOTIFY inputsChanged)
    Q_PROPERTY(bool panning MEMBER panning_ WRITE setPanning NOTIFY inputsChanged)
    Q_PROPERTY(bool measuring MEMBER measuring_ WRITE setMeasuring NOTIFY inputsChanged)
    // A list of vector3d.
    Q_PROPERTY(QVariant points READ points WRITE setPoints NOTIFY inputsChanged)
    Q_PROPERTY(int reset MEMBER reset_ WRITE setReset NOTIFY inputsChanged)

    Q_PROPERTY(QString sceneKey READ sceneKey NOTIFY sceneChanged)
    Q_PROPERTY(QString selectionKey READ selectionKey NOTIFY selectionChanged)
    // How many times the scene was built (for tests and diagnostics).
    Q_PROPERTY(int rebuilds READ rebuilds NOTIFY sceneChanged)
    Q_PROPERTY(bool meshVisible READ meshVisible NOTIFY sceneChanged)

    Q_PROPERTY(QVector3D cameraPosition READ cameraPosition NOTIFY cameraChanged)
    Q_PROPERTY(QQuaternion cameraRotation READ cameraRotation NOTIFY cameraChanged)
    Q_PROPERTY(QVector3D cameraTarget READ cameraTarget NOTIFY cameraChanged)
    Q_PROPERTY(bool orthographic READ orthographic NOTIFY cameraChanged)
    Q_PROPERTY(float orthographicScale READ orthographicScale NOTIFY cameraChanged)
    Q_PROPERTY(float fieldOfView READ fieldOfView CONSTANT)
    Q_PROPERTY(float nearPlane READ nearPlane CONSTANT)
    Q_PROPERTY(float farPlane READ farPlane CONSTANT)
    // Increases with every camera move, so that overlays placed from the
    // 3D scene can be recomputed.
    Q_PROPERTY(int cameraRevision READ cameraRevision NOTIFY cameraChanged)

    Q_PROPERTY(vantrel::CanvasInstances* objectBoxes READ objectBoxes CONSTANT)
    Q_PROPERTY(vantrel::CanvasInstances* floorBoxes READ floorBoxes CONSTANT)
    Q_PROPERTY(vantrel::CanvasInstances* otherBoxes READ otherBoxes CONSTANT)
    Q_PROPERTY(vantrel::CanvasInstances* highlight READ highlight CONSTANT)
    Q_PROPERTY(vantrel::CanvasInstances* lines READ lines CONSTANT)
    Q_PROPERTY(vantrel::CanvasInstances* spheres READ spheres CONSTANT)
    Q_PROPERTY(vantrel::CanvasGeometry* wireframes READ wireframes CONSTANT)
    Q_PROPERTY(vantrel::CanvasGeometry* mesh READ mesh CONSTANT)
    Q_PROPERTY(float highlightOpacity READ highlightOpacity NOTIFY selectionChanged)
    // Dimension labels: maps with `text` and `anchor` (a world vector3d).
    Q_PROPERTY(QVariantList labels READ labels NOTIFY selectionChanged)

public:
    explicit HouseCanvasCoordinator(QObject* parent = nullptr);

    QVariant house() const;
    void setHouse(const QVariant& house);
    void setRevision(int revision);
    void setMode(int mode);
    void setRoomID(const QString& roomID);
    void setSelectedID(const QString& selectedID);
    QVariant unit() const;
    void setUnit(const QVariant& unit);
    void setPanning(bool panning);
    void setMeasuring(bool measuring);
    QVariant points() const;
    void setPoints(const QVariant& points);
    void setReset(int reset);

    QString sceneKey() const { return QString::fromStdString(key_); }
    QString selectionKey() const { return QString::fromStdString(selectionKey_); }
    int rebuilds() const { return rebuilds_; }
    bool meshVisible() const;
    const scene::Scene& scene() const { return scene_; }

    QVector3D cameraPosition() const;
    QQuaternion cameraRotation() const;
    QVector3D cameraTarget() const;
    bool orthographic() const { return camera_ && camera_->orthographic; }
    float orthographicScale() const { return camera_ ? camera_->orthographicScale : 1; }
    float fieldOfView() const { return 60; }
    float nearPlane() const { return 0.01f; }
    float farPlane() const { return 1000; }
    int cameraRevision() const { return cameraRevision_; }

    CanvasInstances* objectBoxes() { return &objectBoxes_; }
    CanvasInstances* floorBoxes() { return &floorBoxes_; }
    CanvasInstances* otherBoxes() { return &otherBoxes_; }
    CanvasInstances* highlight() { return &highlight_; }
    CanvasInstances* lines() { return &lines_; }
    CanvasInstances* spheres() { return &spheres_; }
    CanvasGeometry* wireframes() { return &wireframes_; }
    CanvasGeometry* mesh() { return &mesh_; }
    float highlightOpacity() const { return highlightOpacity_; }
    QVariantList labels() const { return labels_; }

    // Applies the inputs now (normally done on the next event loop turn).
    Q_INVOKABLE void sync();

    // A tap at (x, y) of a view of that size, in logical pixels: emits
    // `selectRequested` or, when measuring, `pointRequested`.
    Q_INVOKABLE void tap(qreal x, qreal y, qreal width, qreal height);
    // Camera moves: orbit by degrees about the target (turntable), move
    // across the floor by a drag of (dx, dy) points, zoom by a factor (below
    // 1 comes closer).
    Q_INVOKABLE void orbit(qreal yawDegrees, qreal pitchDegrees);
    Q_INVOKABLE void drag(qreal dx, qreal dy, qreal viewHeight);
    Q_INVOKABLE void zoom(qreal factor);
    // The world ray through (x, y) of the view (origin, unit direction).
    scene::Ray ray(qreal x, qreal y, qreal width, qreal height) const;

signals:
    void inputsChanged();
    void sceneChanged();
    void selectionChanged();
    void cameraChanged();
    void selectRequested(const QString& id);
    void pointRequested(const QVector3D& point);

private:
    void scheduleSync();
    void rebuild();
    void placeCamera();
    void updateSelection();
    void updateOverlay();
    void cameraMoved();

    // Inputs.
    HouseDocument house_;
    int revision_ = 0;
    int mode_ = 0;
    QString roomID_;
    QString selectedID_;
    DisplayUnit unit_ = DisplayUnit::metres;
    bool panning_ = false;
    bool measuring_ = false;
    std::vector<Point3> pointInputs_;
    int reset_ = 0;

    // Kept between updates.
    std::string key_;
    std::string selectionKey_;
    int storedReset_ = -1;
    std::vector<Point3> storedPoints_;
    bool syncScheduled_ = false;
    scene::Scene scene_;
    std::optional<scene::CameraPlacement> camera_;
    int rebuilds_ = 0;
    int cameraRevision_ = 0;

    CanvasInstances objectBoxes_;
    CanvasInstances floorBoxes_;
    CanvasInstances otherBoxes_;
    CanvasInstances highlight_;
    CanvasInstances lines_;
    CanvasInstances spheres_;
    CanvasGeometry wireframes_;
    CanvasGeometry mesh_;
    float highlightOpacity_ = 1;
    QVariantList labels_;
};

} // namespace vantrel
