/*
 * Gives each vertex of a scanned object a colour read from one still photo. colorize picks an even
 * spread of photos, turns the readable ones into samples, and only then runs colorizePatch on the
 * patches, all with the same list. A sample carries its matrix, camera position and pixels, so the
 * vertex loop needs no photo file and can score in region coordinates. Nothing is kept between
 * calls.
 */
#include "VantrelKit/ObjectColors/ObjectColors.h"

#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/Models/HouseError.h"

#include <bit>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

using Vector = std::array<float, 3>;

// Column-major product a × b.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (std::size_t column = 0; column < 4; ++column)
        for (std::size_t row = 0; row < 4; ++row) {
            float sum = 0;
            for (std::size_t k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    return out;
}

// Takes the fourth coordinate as 1 and ignores the bottom row, which suits poses but not a
// perspective matrix. The translation is added, so directions such as normals must not go through
// here.
Vector transformPoint(const Matrix4& m, const Vector& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
            m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Summed, unnormalised face normals, so that larger triangles weigh more; a
// vertex without a usable sum (used by no triangle, or only by degenerate
// ones) faces up. A triangle naming a vertex the patch does not have adds
// nothing rather than reading past the list.
std::vector<Vector> vertexNormals(const std::vector<Vector>& positions,
                                  const std::vector<std::uint32_t>& indices) {
    std::vector<Vector> normals(positions.size(), Vector{0, 0, 0});
    const std::size_t count = positions.size();
    // Testing t + 2 avoids unsigned wrap-around on an empty list and drops an incomplete last
    // triple.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        const Vector& p0 = positions[i0];
        const Vector& p1 = positions[i1];
        const Vector& p2 = positions[i2];
        const Vector a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const Vector b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // Winding decides the sign: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), the side from
        // which they run counter-clockwise. The score in colorizePatch favours photos taken from
        // that side.
        const Vector cross{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                           a[0] * b[1] - a[1] * b[0]};
        for (std::uint32_t i : {i0, i1, i2})
            for (std::size_t k = 0; k < 3; ++k)
                normals[i][k] += cross[k];
    }
    for (Vector& n : normals) {
        const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (squared > 0.000001f) {
            const float length = std::sqrt(squared);
            n = {n[0] / length, n[1] / length, n[2] / length};
        } else {
            n = {0, 1, 0};
        }
    }
    return normals;
}

} // namespace

// Rounding the stride up keeps the result within maximumPhotos: 24 photos give stride 1 and all
// are used, while 25 give stride 2 and the 13 even indices from 0 to 24. No photos give an empty
// list.
std::vector<std::size_t> ObjectColors::chosenPhotos(std::size_t count) {
    const std::size_t stride =
        std::max<std::size_t>((count + maximumPhotos - 1) / maximumPhotos, 1);
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < count; i += stride)
        chosen.push_back(i);
    return chosen;
}

Sample ObjectColors::makeSample(const VideoFrame& frame, const Pose& objectPose,
                                const platform::Image& picture) {
    const Matrix4 region = objectPose.matrix();
    const Matrix4 camera = frame.camera.matrix();
    Sample sample;
    // Read right to left: region to world, then world to camera.
    sample.projection = multiply(inverse(camera), region);
    sample.camera = transformPoint(inverse(region), {camera[12], camera[13], camera[14]});
    sample.width = picture.width;
    sample.height = picture.height;
    const auto photoWidth = static_cast<float>(frame.width);
    const auto photoHeight = static_cast<float>(frame.height);
    sample.fx = frame.fx / photoWidth;
    sample.fy = frame.fy / photoHeight;
    // The half pixel turns a centre counted from the middle of the first pixel into one counted
    // from the picture's edge: with a width of 320, a cx of 159.5 becomes exactly 0.5.
    sample.cx = (frame.cx + 0.5f) / photoWidth;
    sample.cy = (frame.cy + 0.5f) / photoHeight;
    // Drawn into a premultiplied bitmap: colours are scaled by their alpha,
    // which leaves the opaque pixels of a photo as they are.
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    sample.bytes.resize(rowBytes * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        // The source row is looked up each time, while the copy is packed without gaps, as the
        // index in colorizePatch expects.
        const std::uint8_t* in = picture.row(y);
        std::uint8_t* out = sample.bytes.data() + rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < picture.width; ++x, in += 4, out += 4) {
            const unsigned alpha = in[3];
            // Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101, where plain
            // division would give 100.
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<std::uint8_t>((in[k] * alpha + 127) / 255);
            out[3] = in[3];
        }
    }
    return sample;
}

std::optional<Sample> ObjectColors::readSample(const ObjectPhoto& photo, const Pose& objectPose) {
    try {
        const platform::Image picture =
            platform::ImageFile::thumbnail(platform::files::readAll(photo.url), thumbnailSide);
        // An empty picture must not become a sample, since colorizePatch would index pixels it
        // does not have.
        if (picture.empty())
            return std::nullopt;
        return makeSample(photo.frame, objectPose, picture);
    } catch (const platform::PlatformError&) {
        return std::nullopt; // an unreadable photo only leaves a gap in the coverage
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

platform::Bytes ObjectColors::colorizePatch(const MeshPatch& patch,
                                            std::span<const Sample> samples) {
    const std::vector<Vector> positions = patch.positions();
    const std::vector<Vector> normals = vertexNormals(positions, patch.indices());
    platform::Bytes blob(positions.size() * bytesPerVertex);
    std::uint8_t* out = blob.data();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector& p = positions[i];
        const Vector& n = normals[i];
        Vector colour{defaultGrey, defaultGrey, defaultGrey};
        float best = std::numeric_limits<float>::lowest();
        for (const Sample& s : samples) {
            const Vector c = transformPoint(s.projection, p);
            // The camera looks along its negative z axis, so this keeps points more than 5 cm in
            // front. The negated form also rejects NaN, as do the tests below.
            if (!(c[2] < -0.05f))
                continue;
            // As c[2] is negative, x to the right raises u and y upwards lowers v. With fx = fy =
            // 1 and the centre at 0.5, the point (0.1, 0.2, -1) lands at u = 0.6, v = 0.3.
            const float u = s.cx - s.fx * c[0] / c[2];
            const float v = s.cy + s.fy * c[1] / c[2];
            // The margin also keeps row and column inside the picture, since u and v stay short of
            // 1.
            if (!(u > 0.02f && u < 0.98f && v > 0.02f && v < 0.98f))
                continue;
            const Vector d{s.camera[0] - p[0], s.camera[1] - p[1], s.camera[2] - p[2]};
            const float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (!(r > 0.02f))
                continue;
            const float du = u - 0.5f;
            const float dv = v - 0.5f;
            // The cosine between normal and line of sight dominates: square on from 1 m at the
            // centre scores 1 - 0.03 = 0.97, 60 degrees off from 0.5 m scores 0.5 - 0.015 = 0.485.
            // Negative scores still count, so a photo from behind wins when no other frames the
            // vertex.
            const float score = n[0] * (d[0] / r) + n[1] * (d[1] / r) + n[2] * (d[2] / r) -
                                0.03f * r - 0.1f * std::sqrt(du * du + dv * dv);
            // On a tie the earlier sample keeps the vertex, so the order of samples matters.
            if (!(score > best))
                continue;
            best = score;
            const auto row = static_cast<std::size_t>(v * static_cast<float>(s.height));
            const auto column = static_cast<std::size_t>(u * static_cast<float>(s.width));
            const std::size_t index = (row * static_cast<std::size_t>(s.width) + column) * 4;
            for (std::size_t k = 0; k < 3; ++k)
                colour[k] = static_cast<float>(s.bytes[index + k]) / 255.0f;
        }
        for (float f : colour) {
            platform::storeLittle32(std::bit_cast<std::uint32_t>(f), out);
            out += 4;
        }
    }
    return blob;
}

std::vector<platform::Bytes> ObjectColors::colorize(const std::vector<MeshPatch>& mesh,
                                                    const Pose& objectPose,
                                                    const std::vector<ObjectPhoto>& photos) {
    std::vector<Sample> samples;
    // Photos are chosen before they are read, so an unreadable one is not replaced by its
    // neighbour. The samples are held together, at most 24 of 512 × 512 × 4 bytes, or 24 MiB of
    // pixels.
    for (std::size_t index : chosenPhotos(photos.size()))
        if (std::optional<Sample> sample = readSample(photos[index], objectPose))
            samples.push_back(std::move(*sample));
    // Checked before colouring, so a run without samples fails instead of returning an all-grey
    // surface, even for an empty mesh.
    if (samples.empty())
        throw HouseError(noPhotosMessage);
    std::vector<platform::Bytes> blobs;
    blobs.reserve(mesh.size());
    for (const MeshPatch& patch : mesh)
        blobs.push_back(colorizePatch(patch, samples));
    return blobs;
}

} // namespace vantrel
