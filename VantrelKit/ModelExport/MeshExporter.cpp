/*
 * Writes all patches into one OBJ file, using a text buffer in front of an atomic output file.
 * obj() passes each patch to writePatch() with the file-wide number of its first vertex, and
 * writePatch() appends lines to the shared buffer, which empties itself into the file when full.
 * The file is committed only after the last flush, so an exception on the way abandons the
 * temporary file.
 */
#include "VantrelKit/ModelExport/MeshExporter.h"

#include "platform/base/LittleEndian.h"
#include "platform/files/AtomicOutputFile.h"
#include "platform/text/NumberText.h"
#include "VantrelKit/Models/HouseError.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantrel {

using platform::loadLittle32;

namespace {

constexpr std::string_view firstLine = "# Vantrel LiDAR mesh. Coordinates in metres. No texture.\n";
constexpr std::size_t flushSize = 1 << 20;

void appendInteger(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Holds the text of the current stretch and hands it to the file in pieces
// of about a mebibyte, so memory stays flat whatever the patch sizes.
class Output {
public:
    explicit Output(platform::files::AtomicOutputFile& file) : file_(file) {
        // The fullness check runs after a line is added, so the buffer passes flushSize by a
        // little; the spare 256 bytes absorb that without a reallocation.
        text_.reserve(flushSize + 256);
    }

    std::string& text() { return text_; }
    void flushIfFull() {
        if (text_.size() >= flushSize)
            flush();
    }
    // Nothing calls this on destruction, so the owner must flush the tail itself.
    void flush() {
        file_.write(text_);
        text_.clear();
    }

private:
    platform::files::AtomicOutputFile& file_;
    std::string text_;
};

void writePatch(Output& output, const MeshPatch& patch, std::uint64_t base) {
    // Stays valid across flushes, because flush() clears this same string instead of replacing it.
    std::string& out = output.text();
    out += "o mesh_";
    out += patch.id.text();
    out += '\n';

    // Same arithmetic as Pose::transform, with the matrix taken once.
    const Matrix4 m = patch.pose.matrix();
    const std::size_t vertexCount = patch.vertexCount();
    const std::uint8_t* v = patch.vertices.data();
    for (std::size_t i = 0; i < vertexCount; ++i, v += MeshPatch::bytesPerVertex) {
        const float x = std::bit_cast<float>(loadLittle32(v));
        const float y = std::bit_cast<float>(loadLittle32(v + 4));
        const float z = std::bit_cast<float>(loadLittle32(v + 8));
        out += "v ";
        // The matrix is stored by columns, with the translation in elements 12 to 14. Moved by (1,
        // 0, 0), the vertex (1, 1, 0) is written as "v 2.0 1.0 0.0".
        platform::text::appendShortestNumber(out, m[0] * x + m[4] * y + m[8] * z + m[12]);
        out += ' ';
        platform::text::appendShortestNumber(out, m[1] * x + m[5] * y + m[9] * z + m[13]);
        out += ' ';
        platform::text::appendShortestNumber(out, m[2] * x + m[6] * y + m[10] * z + m[14]);
        out += '\n';
        output.flushIfFull();
    }

    const std::size_t triangleCount = patch.triangleCount();
    const std::uint8_t* t = patch.triangles.data();
    for (std::size_t i = 0; i < triangleCount; ++i, t += MeshPatch::bytesPerTriangle) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = loadLittle32(t + 4 * k);
            // An index past the patch would silently join another patch's
            // vertices in the file.
            if (index >= vertexCount)
                throw HouseError("A surface mesh is damaged.");
            out += ' ';
            appendInteger(out, base + index);
        }
        out += '\n';
        output.flushIfFull();
    }
}

} // namespace

void MeshExporter::obj(const std::vector<MeshPatch>& patches,
                       const std::filesystem::path& destination) {
    if (patches.empty())
        throw HouseError("This house has no surface mesh to export.");
    platform::files::AtomicOutputFile file(destination);
    Output output(file);
    output.text() += firstLine;
    // OBJ counts vertices from 1. After a first patch of 3 vertices the base is 4, so index 0 of
    // the second patch is written as 4.
    std::uint64_t base = 1;
    for (const MeshPatch& patch : patches) {
        writePatch(output, patch, base);
        base += patch.vertexCount();
    }
    output.flush();
    file.commit();
}

} // namespace vantrel
