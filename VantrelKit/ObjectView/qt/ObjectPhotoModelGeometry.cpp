/*
 * Lays out a textured photo model for Quick 3D and feeds it to a geometry and a texture. build()
 * checks the model, sums smooth normals per point, then writes one vertex for each triangle corner
 * and packs the atlas rows. The result is handed separately to ObjectPhotoModelGeometry::set() for
 * the shape and ObjectAtlasTexture::set() for the picture, so both need the same buffers for the
 * coordinates to fit the atlas.
 */
#include "VantrelKit/ObjectView/qt/ObjectPhotoModelGeometry.h"

#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace vantrel {

ObjectPhotoModelBuffers
ObjectPhotoModelBuffers::build(const platform::photogrammetry::TexturedModel& model) {
    const std::size_t points = model.points.size();
    // The corner loop below reads st at t * 3 + c, which this check keeps in range.
    if (model.st.size() != model.triangles.size() * 3)
        throw HouseError("The photo model's texture coordinates do not match its faces.");
    // Smooth normals: the area-weighted sum of the faces around each point.
    std::vector<QVector3D> normals(points);
    // Normals are summed per point, before corners are split, so the corners on both sides of a
    // texture seam share one normal and the seam does not show in the shading.
    for (const auto& triangle : model.triangles) {
        // All three indices are checked before the first point of the triangle is read.
        for (std::uint32_t i : triangle)
            if (i >= points)
                throw HouseError("The photo model has a face without its points.");
        const auto at = [&](std::uint32_t i) {
            return QVector3D(model.points[i].x, model.points[i].y, model.points[i].z);
        };
        const QVector3D face = QVector3D::crossProduct(at(triangle[1]) - at(triangle[0]),
                                                       at(triangle[2]) - at(triangle[0]));
        for (std::uint32_t i : triangle)
            normals[i] += face;
    }

    ObjectPhotoModelBuffers out;
    constexpr float inf = std::numeric_limits<float>::infinity();
    QVector3D lo(inf, inf, inf);
    QVector3D hi(-inf, -inf, -inf);
    std::vector<float> vertices;
    vertices.reserve(model.triangles.size() * 3 * floatsPerVertex);
    std::vector<std::uint32_t> indices;
    indices.reserve(model.triangles.size() * 3);
    for (std::size_t t = 0; t < model.triangles.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t i = model.triangles[t][static_cast<std::size_t>(c)];
            const auto& p = model.points[i];
            const QVector3D at(p.x, p.y, p.z);
            lo = QVector3D(std::min(lo.x(), at.x()), std::min(lo.y(), at.y()),
                           std::min(lo.z(), at.z()));
            hi = QVector3D(std::max(hi.x(), at.x()), std::max(hi.y(), at.y()),
                           std::max(hi.z(), at.z()));
            // A point whose faces cancel out or have no area gets straight up, since a zero vector
            // cannot be normalised.
            const QVector3D n =
                normals[i].lengthSquared() > 0 ? normals[i].normalized() : QVector3D(0, 1, 0);
            // Coordinates are stored in triangle order: corner 1 of triangle 2 uses st[7].
            const auto& uv = model.st[t * 3 + static_cast<std::size_t>(c)];
            // Taken before the insert, so it is the number of the vertex about to be written.
            // Indices therefore simply count 0, 1, 2 and so on; no vertex is shared.
            indices.push_back(static_cast<std::uint32_t>(vertices.size() / floatsPerVertex));
            vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x(), n.y(), n.z(), uv.x, uv.y});
        }
    }
    out.triangleCount = static_cast<qsizetype>(model.triangles.size());
    // Without triangles lo and hi are still infinite and must not become the bounds.
    if (!indices.empty()) {
        out.boundsMin = lo;
        out.boundsMax = hi;
    }
    out.vertices = QByteArray(reinterpret_cast<const char*>(vertices.data()),
                              static_cast<qsizetype>(vertices.size() * sizeof(float)));
    out.indices = QByteArray(reinterpret_cast<const char*>(indices.data()),
                             static_cast<qsizetype>(indices.size() * sizeof(std::uint32_t)));

    const platform::Image& atlas = model.atlas;
    if (!atlas.empty()) {
        // The image's rows are padded; a texture's are not.
        const qsizetype row = qsizetype(atlas.width) * platform::Image::bytesPerPixel;
        out.atlas.resize(row * atlas.height);
        // Source rows advance by the image's stride, target rows by the bare pixel bytes. With 12
        // bytes of pixels and a stride of 16, row 2 is copied from byte 32 to byte 24.
        for (int y = 0; y < atlas.height; ++y)
            std::memcpy(out.atlas.data() + row * y, atlas.data() + atlas.stride * std::size_t(y),
                        std::size_t(row));
        out.atlasSize = QSize(atlas.width, atlas.height);
    }
    return out;
}

ObjectPhotoModelGeometry::ObjectPhotoModelGeometry(QQuick3DObject* parent)
    : QQuick3DGeometry(parent) {
    // Quick 3D syncs a geometry as soon as it exists, drawn or not, and
    // divides by its stride: an empty one must already have a layout.
    set(ObjectPhotoModelBuffers{});
}

void ObjectPhotoModelGeometry::set(const ObjectPhotoModelBuffers& buffers) {
    clear();
    setPrimitiveType(PrimitiveType::Triangles);
    // Eight floats make 32 bytes per vertex, with the texture coordinates starting at byte 24.
    // These offsets must follow the order of the insert in build().
    setStride(ObjectPhotoModelBuffers::floatsPerVertex * int(sizeof(float)));
    addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
    addAttribute(Attribute::NormalSemantic, 3 * sizeof(float), Attribute::F32Type);
    addAttribute(Attribute::TexCoord0Semantic, 6 * sizeof(float), Attribute::F32Type);
    addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
    setVertexData(buffers.vertices);
    setIndexData(buffers.indices);
    // Without bounds the model is culled and never drawn.
    setBounds(buffers.boundsMin, buffers.boundsMax);
    update();
    const bool nowEmpty = buffers.indices.isEmpty();
    // The constructor's own call finds empty_ already true and emits nothing.
    if (nowEmpty != empty_) {
        empty_ = nowEmpty;
        emit emptyChanged();
    }
}

ObjectAtlasTexture::ObjectAtlasTexture(QQuick3DObject* parent) : QQuick3DTextureData(parent) {
    setFormat(Format::RGBA8);
    // A texture of no pixels is not valid: one grey texel until the atlas
    // arrives.
    setSize(QSize(1, 1));
    setTextureData(QByteArray("\x80\x80\x80\xff", 4));
}

void ObjectAtlasTexture::set(const ObjectPhotoModelBuffers& buffers) {
    // Buffers without an atlas leave the texture as it was: the grey texel or the atlas set
    // before.
    if (buffers.atlas.isEmpty())
        return;
    setFormat(Format::RGBA8);
    setSize(buffers.atlasSize);
    setTextureData(buffers.atlas);
    update();
}

} // namespace vantrel
