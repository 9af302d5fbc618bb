/*
 * Cuts scanned patches down to an object's box, builds a synthetic vase, and exports an object as
 * USDZ or OBJ. Cropping moves vertices into the region's coordinates, while both exports apply
 * each patch's pose to its points, so the files hold final positions and no transforms. The
 * exporters validate first, and the code that reads colour blobs by index relies on that. The two
 * formats treat colours differently: USD text gets linear values, OBJ gets them as stored.
 */
#include "VantrelKit/ObjectCore/ObjectGeometry.h"

#include "platform/base/LittleEndian.h"
#include "platform/files/File.h"
#include "platform/text/NumberText.h"
#include "VantrelKit/ModelExport/StoredUSDZ.h"
#include "VantrelKit/Models/GeometryMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantrel {

namespace {

// The nearest float to this literal lies just below π, so sin(demoPi * t) does not turn negative
// at the top ring, where t = 1.
constexpr float demoPi = 3.1415925f;
// 41 rings enclose 40 bands. The divisors 40 and 72 in demo repeat these numbers and must change
// with them.
constexpr int demoRings = 41;
constexpr int demoRingVertices = 72;

// The pieces below are joined in order, and several leave a brace, bracket or quote open for the
// next one to close. The brace opened here is closed by usdFileEnd after the last mesh.
constexpr std::string_view usdHeader =
    "#usda 1.0\n( defaultPrim = \"Object\"\n metersPerUnit = 1\n "
    "upAxis = \"Y\" )\n\ndef Xform \"Object\" {\n";
constexpr std::string_view usdMeshStart = "    def Mesh \"surface_";
// doubleSided is a uniform attribute of a mesh: strict USD readers refuse a
// mesh that declares it varying, as the house's box models learned too.
constexpr std::string_view usdPointsStart =
    "\" {\n        uniform token subdivisionScheme = \"none\"\n        uniform bool doubleSided = "
    "true\n        point3f[] points = [";
constexpr std::string_view usdCountsStart = "]\n        int[] faceVertexCounts = [";
constexpr std::string_view usdIndicesStart = "]\n        int[] faceVertexIndices = [";
constexpr std::string_view usdColorStart = "]\n        color3f[] primvars:displayColor = [";
constexpr std::string_view usdInterpolationStart = "] (interpolation = \"";
constexpr std::string_view usdMeshEnd = "\")\n    }\n";
constexpr std::string_view usdFileEnd = "}\n";
constexpr std::string_view usdPlainColor = "(0.55, 0.60, 0.62)";
constexpr std::string_view objHeader =
    "# Vantrel object surface; metres. Optional RGB vertex colors.\n";

// Matrices are stored column by column, so element (row, column) is at column * 4 + row. The
// product applies b first and then a.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            r[column * 4 + row] = sum;
        }
    return r;
}

// The same arithmetic as Pose::transform, without building a Pose per vertex.
Point3 mapped(const Matrix4& m, const std::array<float, 3>& v) {
    return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
            m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
            m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
}

// The index counts floats, not vertices: the green of vertex 2 is 2 * 3 + 1 = 7, read from byte
// 28.
float colorAt(const platform::Bytes& blob, std::size_t index) {
    return std::bit_cast<float>(platform::loadLittle32(blob.data() + index * 4));
}

// The sRGB decoding curve, for values in 0…1: a straight line near black and a power above it. A
// stored 0.5 becomes about 0.214.
float linearFromSRGB(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

void appendTriple(std::string& out, float x, float y, float z) {
    out += '(';
    platform::text::appendShortestNumber(out, x);
    out += ", ";
    platform::text::appendShortestNumber(out, y);
    out += ", ";
    platform::text::appendShortestNumber(out, z);
    out += ')';
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    platform::text::appendInteger(out, static_cast<std::int64_t>(value));
}

} // namespace

// Keeps the triangles whose three corners all lie in the box and drops the rest whole. Nothing is
// clipped at the box faces, so the cut edge follows the existing triangles.
std::optional<MeshPatch> ObjectGeometry::crop(const MeshPatch& patch, const Pose& region,
                                              const Point3& size) {
    // Patch to world, then world to region, combined once so that each vertex needs a single
    // mapping.
    const Matrix4 toRegion = multiply(inverse(region.matrix()), patch.pose.matrix());
    const std::vector<std::array<float, 3>> positions = patch.positions();
    const std::vector<std::uint32_t> indices = patch.indices();

    std::vector<Point3> local;
    std::vector<char> inside;
    local.reserve(positions.size());
    inside.reserve(positions.size());
    for (const auto& v : positions) {
        const Point3 p = mapped(toRegion, v);
        local.push_back(p);
        // The box is centred on the region's origin and its faces count as inside: a width of 0.4
        // keeps x from −0.2 to 0.2. A NaN coordinate fails the comparison and is treated as
        // outside.
        inside.push_back(std::fabs(p.x) <= size.x / 2 && std::fabs(p.y) <= size.y / 2 &&
                         std::fabs(p.z) <= size.z / 2);
    }

    // Marks vertices that have no new number yet. Vertices that no kept triangle uses are never
    // numbered and so drop out.
    constexpr std::uint32_t unused = UINT32_MAX;
    std::vector<std::uint32_t> renumbered(positions.size(), unused);
    std::vector<std::array<float, 3>> keptPositions;
    std::vector<std::uint32_t> keptIndices;
    // An index beyond the vertex list counts as outside, so its triangle is skipped. This is also
    // what keeps the lookups in local and renumbered below within range.
    auto isInside = [&](std::uint32_t i) {
        return i < inside.size() && inside[i];
    };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (!isInside(indices[t]) || !isInside(indices[t + 1]) || !isInside(indices[t + 2]))
            continue;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t old = indices[t + c];
            // Numbers are given in order of first use, and shared corners stay shared. Kept
            // triangles 5 2 7 and 7 2 9 become 0 1 2 and 2 1 3, with four positions stored.
            if (renumbered[old] == unused) {
                renumbered[old] = static_cast<std::uint32_t>(keptPositions.size());
                keptPositions.push_back(local[old].vector());
            }
            keptIndices.push_back(renumbered[old]);
        }
    }
    // An empty result tells the caller that no triangle of this patch lies in the box.
    if (keptIndices.empty())
        return std::nullopt;
    // The positions are already in region coordinates, so the old pose must not be carried along
    // or it would be applied twice.
    return MeshPatch::pack(platform::Uuid::random(), keptPositions, keptIndices);
}

ObjectAsset ObjectGeometry::demo() {
    std::vector<std::array<float, 3>> positions;
    positions.reserve(demoRings * demoRingVertices);
    for (int j = 0; j < demoRings; ++j) {
        const float t = static_cast<float>(j) / 40.0f;
        // The radius in metres swells and ripples with height: 0.145 at both ends, about 0.166 a
        // quarter of the way up and 0.245 in the middle. The ends stay open.
        const float r = std::sin(demoPi * t) * 0.1f + 0.12f + std::cos(4 * demoPi * t) * 0.025f;
        const float y = 0.65f * t;
        for (int k = 0; k < demoRingVertices; ++k) {
            const float theta = static_cast<float>(k) / 72.0f * 2 * demoPi;
            positions.push_back({r * std::cos(theta), y, r * std::sin(theta)});
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve((demoRings - 1) * demoRingVertices * 6);
    for (std::uint32_t j = 0; j + 1 < demoRings; ++j) {
        for (std::uint32_t k = 1; k <= demoRingVertices; ++k) {
            const std::uint32_t a = j * demoRingVertices + k - 1;
            // The remainder closes the ring. In the last step of the bottom ring k is 72, so a =
            // 71 and b = 0, which joins the final column to the first without duplicate vertices.
            const std::uint32_t b = j * demoRingVertices + k % demoRingVertices;
            const std::uint32_t aAbove = a + demoRingVertices;
            const std::uint32_t bAbove = b + demoRingVertices;
            // Two triangles per quad share the diagonal from b to aAbove and run the same way
            // round, so neighbours agree on their facing. In all this makes 40 × 72 × 2 = 5760
            // triangles.
            indices.insert(indices.end(), {a, b, aAbove, b, bAbove, aAbove});
        }
    }

    ObjectAsset asset;
    asset.id = platform::Uuid::random();
    asset.name = "Synthetic sculpture · vase";
    asset.mesh.push_back(MeshPatch::pack(platform::Uuid::random(), positions, indices));
    asset.colorMode = std::string(ObjectAsset::pureLidar);
    asset.isDemo = true;
    asset.notes = {"Synthetic curved surface for testing review and exports. This is not a real "
                   "LiDAR scan."};
    return asset;
}

// Does not validate. If there are any colours, each patch needs a blob of its full size, because
// the blobs are read by index without a check; usdz validates before calling.
std::string ObjectGeometry::usdText(const ObjectAsset& asset) {
    const bool colored = !asset.vertexColors.empty();
    std::string out(usdHeader);
    for (std::size_t i = 0; i < asset.mesh.size(); ++i) {
        const MeshPatch& patch = asset.mesh[i];
        const Matrix4 pose = patch.pose.matrix();
        const std::vector<std::array<float, 3>> positions = patch.positions();
        const std::vector<std::uint32_t> indices = patch.indices();
        // Each vertex and index is at most about 50 bytes of text.
        out.reserve(out.size() + 256 + positions.size() * (colored ? 100 : 50) +
                    indices.size() * 12);

        out += usdMeshStart;
        appendUnsigned(out, i);
        out += usdPointsStart;
        for (std::size_t v = 0; v < positions.size(); ++v) {
            if (v > 0)
                out += ", ";
            const Point3 p = mapped(pose, positions[v]);
            appendTriple(out, p.x, p.y, p.z);
        }
        out += usdCountsStart;
        // USD wants the corner count of each face, so two triangles give "3, 3".
        for (std::size_t t = 0; t < patch.triangleCount(); ++t)
            out += t > 0 ? ", 3" : "3";
        out += usdIndicesStart;
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (k > 0)
                out += ", ";
            appendUnsigned(out, indices[k]);
        }
        out += usdColorStart;
        if (colored) {
            const platform::Bytes& blob = asset.vertexColors[i];
            for (std::size_t v = 0; v < positions.size(); ++v) {
                if (v > 0)
                    out += ", ";
                // USD takes displayColor as linear values, so the stored sRGB colours are decoded
                // here; written unchanged they would look washed out.
                appendTriple(out, linearFromSRGB(colorAt(blob, v * 3)),
                             linearFromSRGB(colorAt(blob, v * 3 + 1)),
                             linearFromSRGB(colorAt(blob, v * 3 + 2)));
            }
        } else {
            out += usdPlainColor;
        }
        out += usdInterpolationStart;
        // The interpolation must match the number of colours just written: one per vertex, or a
        // single one for the whole mesh.
        out += colored ? "vertex" : "constant";
        out += usdMeshEnd;
    }
    out += usdFileEnd;
    return out;
}

void ObjectGeometry::usdz(const std::filesystem::path& destination, const ObjectAsset& asset) {
    asset.validate();
    StoredUSDZ::write(platform::asBytes(usdText(asset)), destination);
}

void ObjectGeometry::obj(const std::filesystem::path& destination, const ObjectAsset& asset) {
    // Must come before the file is opened, because opening truncates it; an invalid object then
    // leaves an existing file as it was.
    asset.validate();
    // The file closes on every path (its destructor), a failed write included.
    platform::files::File file(destination, platform::files::File::Mode::truncateWrite);
    file.write(platform::asBytes(objHeader));
    // OBJ numbers vertices from 1 and continues through the whole file, not per object. After a
    // first patch of 4 vertices, index 0 of the second is written as 5.
    std::uint32_t base = 1;
    std::string text;
    for (std::size_t i = 0; i < asset.mesh.size(); ++i) {
        const MeshPatch& patch = asset.mesh[i];
        const Matrix4 pose = patch.pose.matrix();
        const std::vector<std::array<float, 3>> positions = patch.positions();
        const std::vector<std::uint32_t> indices = patch.indices();
        // Null for an object without colours; the vertex lines then end after the position.
        const platform::Bytes* colors =
            i < asset.vertexColors.size() ? &asset.vertexColors[i] : nullptr;
        // The buffer is reused and written out once per patch, so the text of the whole model is
        // never held in memory together.
        text.clear();
        text.reserve(16 + positions.size() * (colors ? 90 : 45) + indices.size() * 11);

        text += "o surface_";
        appendUnsigned(text, i);
        text += '\n';
        for (std::size_t v = 0; v < positions.size(); ++v) {
            const Point3 p = mapped(pose, positions[v]);
            text += "v ";
            platform::text::appendShortestNumber(text, p.x);
            text += ' ';
            platform::text::appendShortestNumber(text, p.y);
            text += ' ';
            platform::text::appendShortestNumber(text, p.z);
            if (colors) {
                for (std::size_t c = 0; c < 3; ++c) {
                    text += ' ';
                    // Colours follow the position on the same line and keep their stored sRGB
                    // values, unlike in usdText.
                    platform::text::appendShortestNumber(text, colorAt(*colors, v * 3 + c));
                }
            }
            text += '\n';
        }
        for (std::size_t k = 0; k < indices.size(); k += 3) {
            text += "f ";
            appendUnsigned(text, base + indices[k]);
            text += ' ';
            appendUnsigned(text, base + indices[k + 1]);
            text += ' ';
            appendUnsigned(text, base + indices[k + 2]);
            text += '\n';
        }
        file.write(platform::asBytes(text));
        // Advances by all vertices of the patch, used by a triangle or not, since each of them got
        // a line above.
        base += static_cast<std::uint32_t>(patch.vertexCount());
    }
    file.close();
}

} // namespace vantrel
