#pragma once

#include <QByteArray>
#include <QQmlEngine>
#include <QtQuick3D/QQuick3DGeometry>
#include <QtQuick3D/QQuick3DInstancing>
#include <QVector3D>

namespace vantrel {

// A table of instances for one Model (a unit primitive: #Cube, #Cylinder,
// #Sphere): each entry is a full 3 × 4 transform and a colour, so one draw
// call shows thousands of boxes.
class CanvasInstances : public QQuick3DInstancing {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using Entry = QQuick3DInstancing::InstanceTableEntry;

    explicit CanvasInstances(QQuick3DObject* parent = nullptr);

    int count() const { return count_; }
    void setEntries(QByteArray entries, int count);

signals:
    void countChanged();

protected:
    QByteArray getInstanceBuffer(int* instanceCount) override;

private:
    QByteArray entries_;
    int count_ = 0;
};

// Triangles or lines from float xyz positions (optionally followed by an
// RGBA float colour per vertex) and uint32 indices, with their bounds.
class CanvasGeometry : public QQuick3DGeometry {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit CanvasGeometry(QQuick3DObject* parent = nullptr);

    bool empty() const { return empty_; }
    void set(PrimitiveType type, QByteArray vertices, QByteArray indices, bool withColour,
             QVector3D boundsMin, QVector3D boundsMax);

signals:
    void emptyChanged();

private:
    bool empty_ = true;
};

} // namespace vantrel
