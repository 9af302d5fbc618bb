#pragma once

#include "platform/photogrammetry/TextureAtlas.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QSize>
#include <QtQuick3D/QQuick3DGeometry>
#include <QtQuick3D/QQuick3DTextureData>
#include <QVector3D>

namespace vantrel {

// A photo model (as read from "textured.usdz") laid out for Quick 3D: one
// vertex per triangle corner, because its texture coordinates are per
// corner (seams between charts split a point), with the point's smooth
// normal; and its atlas as tightly packed RGBA rows.
struct ObjectPhotoModelBuffers {
    QByteArray vertices; // per corner: xyz, normal xyz, uv
    QByteArray indices;  // uint32, three per triangle
    QVector3D boundsMin;
    QVector3D boundsMax;
    QByteArray atlas; // RGBA8, rows top to bottom
    QSize atlasSize;
    qsizetype triangleCount = 0;

    static constexpr int floatsPerVertex = 8;

    // Pure; any thread may call it. Indices out of range are refused with a
    // HouseError.
    static ObjectPhotoModelBuffers build(const platform::photogrammetry::TexturedModel& model);
};

class ObjectPhotoModelGeometry : public QQuick3DGeometry {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit ObjectPhotoModelGeometry(QQuick3DObject* parent = nullptr);

    bool empty() const { return empty_; }
    void set(const ObjectPhotoModelBuffers& buffers);

signals:
    void emptyChanged();

private:
    bool empty_ = true;
};

// The photo model's atlas for a material's base colour map.
class ObjectAtlasTexture : public QQuick3DTextureData {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit ObjectAtlasTexture(QQuick3DObject* parent = nullptr);
    void set(const ObjectPhotoModelBuffers& buffers);
};

} // namespace vantrel
