/*
 * Flattens an object's mesh patches into one interleaved vertex buffer and one index buffer, then
 * hands them to Quick 3D. build() computes plain byte arrays from the asset, and set() replaces
 * the geometry's contents with them. The two are tied by floatsPerVertex() and the colored flag:
 * the attribute offsets declared in set() must match the order in which build() writes its floats.
 */
#include "VantrelKit/ObjectView/qt/ObjectMeshGeometry.h"

#include "VantrelKit/Models/Point3.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace vantrel {

namespace {

// The index counts floats, not bytes, and the caller must keep it inside the blob. The value is
// copied out because a byte blob need not be aligned for float.
float colorAt(const platform::Bytes& blob, std::size_t index) {
    float value = 0;
    std::memcpy(&value, blob.data() + index * sizeof(float), sizeof(float));
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

ObjectMeshBuffers ObjectMeshBuffers::build(const ObjectAsset& asset) {
    asset.validate();
    ObjectMeshBuffers out;
    out.colored = !asset.vertexColors.empty();
    const int stride = out.floatsPerVertex();

    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    constexpr float inf = std::numeric_limits<float>::infinity();
    QVector3D lo(inf, inf, inf);
    QVector3D hi(-inf, -inf, -inf);

    for (std::size_t p = 0; p < asset.mesh.size(); ++p) {
        const MeshPatch& patch = asset.mesh[p];
        const auto positions = patch.positions();
        const auto patchIndices = patch.indices();
        // Each patch numbers its vertices from zero, so its indices are shifted by the vertices
        // already stored. After a first patch of 100 coloured vertices there are 1000 floats: base
        // is 1000 / 10 = 100, and index 2 of the next patch becomes 102.
        const auto base = static_cast<std::uint32_t>(vertices.size() / stride);
        const std::size_t first = vertices.size();
        for (std::size_t v = 0; v < positions.size(); ++v) {
            const Point3 world =
                patch.pose.transform(Point3{positions[v][0], positions[v][1], positions[v][2]});
            const QVector3D at(world.x, world.y, world.z);
            lo = QVector3D(std::min(lo.x(), at.x()), std::min(lo.y(), at.y()),
                           std::min(lo.z(), at.z()));
            hi = QVector3D(std::max(hi.x(), at.x()), std::max(hi.y(), at.y()),
                           std::max(hi.z(), at.z()));
            vertices.insert(vertices.end(), {at.x(), at.y(), at.z(), 0, 0, 0});
            if (out.colored) {
                const platform::Bytes& blob = asset.vertexColors[p];
                vertices.insert(vertices.end(), {colorAt(blob, v * 3), colorAt(blob, v * 3 + 1),
                                                 colorAt(blob, v * 3 + 2), 1.0f});
            }
        }
        // Smooth normals: the area-weighted sum of the faces around each
        // vertex (the cross product's length is twice the area).
        for (std::size_t t = 0; t + 2 < patchIndices.size(); t += 3) {
            // These pointers stay valid because this loop appends only to indices; growing
            // vertices here would leave them dangling.
            float* corner[3];
            QVector3D point[3];
            for (int c = 0; c < 3; ++c) {
                corner[c] = vertices.data() + first + std::size_t(patchIndices[t + c]) * stride;
                point[c] = QVector3D(corner[c][0], corner[c][1], corner[c][2]);
            }
            // Corners (0,0,0), (2,0,0), (0,2,0) give (0,0,4) for an area of 2. The corner order
            // decides which way the normal points.
            const QVector3D face =
                QVector3D::crossProduct(point[1] - point[0], point[2] - point[0]);
            for (float* c : corner) {
                c[3] += face.x();
                c[4] += face.y();
                c[5] += face.z();
            }
            for (int c = 0; c < 3; ++c)
                indices.push_back(base + patchIndices[t + c]);
        }
    }
    // Sums are kept per patch, so vertices of two patches at the same place keep separate normals.
    for (std::size_t v = 0; v < vertices.size(); v += stride) {
        QVector3D normal(vertices[v + 3], vertices[v + 4], vertices[v + 5]);
        // A vertex without faces, or whose faces cancel out, has no direction to normalise and
        // gets straight up instead.
        normal = normal.lengthSquared() > 0 ? normal.normalized() : QVector3D(0, 1, 0);
        vertices[v + 3] = normal.x();
        vertices[v + 4] = normal.y();
        vertices[v + 5] = normal.z();
    }

    out.vertexCount = static_cast<qsizetype>(vertices.size() / stride);
    out.triangleCount = static_cast<qsizetype>(indices.size() / 3);
    // Without vertices lo and hi are still infinite, so the default bounds stay.
    if (out.vertexCount > 0) {
        out.boundsMin = lo;
        out.boundsMax = hi;
    }
    out.vertices = QByteArray(reinterpret_cast<const char*>(vertices.data()),
                              static_cast<qsizetype>(vertices.size() * sizeof(float)));
    out.indices = QByteArray(reinterpret_cast<const char*>(indices.data()),
                             static_cast<qsizetype>(indices.size() * sizeof(std::uint32_t)));
    return out;
}

ObjectMeshGeometry::ObjectMeshGeometry(QQuick3DObject* parent) : QQuick3DGeometry(parent) {
    // Quick 3D syncs a geometry as soon as it exists, drawn or not, and
    // divides by its stride: an empty one must already have a layout.
    set(ObjectMeshBuffers{});
}

void ObjectMeshGeometry::set(const ObjectMeshBuffers& buffers) {
    // Attributes of the previous call would otherwise pile up.
    clear();
    setPrimitiveType(PrimitiveType::Triangles);
    setStride(buffers.floatsPerVertex() * int(sizeof(float)));
    addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
    addAttribute(Attribute::NormalSemantic, 3 * sizeof(float), Attribute::F32Type);
    if (buffers.colored)
        addAttribute(Attribute::ColorSemantic, 6 * sizeof(float), Attribute::F32Type);
    addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
    setVertexData(buffers.vertices);
    setIndexData(buffers.indices);
    // Without bounds the model is culled and never drawn.
    setBounds(buffers.boundsMin, buffers.boundsMax);
    update();
    const bool nowEmpty = buffers.indices.isEmpty();
    // Both members change before the one signal they share, so a handler reads the new values.
    if (nowEmpty != empty_ || buffers.colored != colored_) {
        empty_ = nowEmpty;
        colored_ = buffers.colored;
        emit emptyChanged();
    }
}

} // namespace vantrel
