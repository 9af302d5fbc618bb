#pragma once

#include "VantrelKit/ObjectCore/ObjectAsset.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QtQuick3D/QQuick3DGeometry>
#include <QVector3D>

namespace vantrel {

// The object's surface as one vertex and index buffer for Quick 3D: every
// patch moved into world coordinates by its pose and appended, with smooth
// normals (so that the default lighting shades it) and, when the asset has
// them, its vertex colours as an RGBA colour attribute.
struct ObjectMeshBuffers {
    QByteArray vertices; // per vertex: xyz, normal xyz, then RGBA when `colored`
    QByteArray indices;  // uint32, three per triangle
    QVector3D boundsMin;
    QVector3D boundsMax;
    bool colored = false;
    qsizetype vertexCount = 0;
    qsizetype triangleCount = 0;

    static constexpr int plainFloats = 6;
    static constexpr int coloredFloats = 10;
    int floatsPerVertex() const { return colored ? coloredFloats : plainFloats; }

    // Validates the asset first (throws HouseError with its message); pure,
    // any thread may call it.
    static ObjectMeshBuffers build(const ObjectAsset& asset);
};

class ObjectMeshGeometry : public QQuick3DGeometry {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(bool colored READ colored NOTIFY emptyChanged)

public:
    explicit ObjectMeshGeometry(QQuick3DObject* parent = nullptr);

    bool empty() const { return empty_; }
    bool colored() const { return colored_; }
    void set(const ObjectMeshBuffers& buffers);

signals:
    void emptyChanged();

private:
    bool empty_ = true;
    bool colored_ = false;
};

} // namespace vantrel
