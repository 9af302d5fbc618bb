#include "VantrelKit/Canvas/qt/CanvasGeometry.h"

namespace vantrel {

CanvasInstances::CanvasInstances(QQuick3DObject* parent) : QQuick3DInstancing(parent) {}

void CanvasInstances::setEntries(QByteArray entries, int count) {
    entries_ = std::move(entries);
    const bool changed = count != count_;
    count_ = count;
    markDirty();
    if (changed)
        emit countChanged();
}

QByteArray CanvasInstances::getInstanceBuffer(int* instanceCount) {
    if (instanceCount)
        *instanceCount = count_;
    return entries_;
}

CanvasGeometry::CanvasGeometry(QQuick3DObject* parent) : QQuick3DGeometry(parent) {
    // Quick 3D syncs a geometry as soon as it exists, drawn or not, and
    // divides by its stride: an empty one must already have a layout.
    set(PrimitiveType::Triangles, {}, {}, false, {}, {});
}

void CanvasGeometry::set(PrimitiveType type, QByteArray vertices, QByteArray indices,
                         bool withColour, QVector3D boundsMin, QVector3D boundsMax) {
    clear();
    setPrimitiveType(type);
    setStride(withColour ? 7 * sizeof(float) : 3 * sizeof(float));
    addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
    if (withColour)
        addAttribute(Attribute::ColorSemantic, 3 * sizeof(float), Attribute::F32Type);
    addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
    const bool nowEmpty = indices.isEmpty();
    setVertexData(vertices);
    setIndexData(indices);
    // Without bounds the model is culled and never drawn.
    setBounds(boundsMin, boundsMax);
    update();
    if (nowEmpty != empty_) {
        empty_ = nowEmpty;
        emit emptyChanged();
    }
}

} // namespace vantrel
