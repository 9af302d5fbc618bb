/*
 * Exports packed patches to a fresh folder per test and reads the file back as text. The tests
 * cover vertex numbering and poses, output larger than the write buffer, failures, and replacing
 * an existing file. Several also inspect the folder itself, since a leftover temporary file would
 * show up there.
 */
#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"
#include "VantrelKit/ModelExport/MeshExporter.h"
#include "VantrelKit/Models/HouseError.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Elements 12 to 14 hold the translation of a matrix stored by columns.
Pose translation(float x, float y, float z) {
    Matrix4 m = identityMatrix;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return Pose(m);
}

class MeshExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique per test: ctest runs the tests of this fixture in parallel.
        folder =
            fs::path(::testing::TempDir()) / ("mesh-exporter-" + platform::Uuid::random().text());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string read(const fs::path& file) {
        return std::string(platform::asText(platform::files::readAll(file)));
    }
    // FAIL() returns from this helper only, so the calling test goes on. An exception of another
    // type is not caught here and fails the test.
    void expectMessage(const std::vector<MeshPatch>& patches, const char* message) {
        try {
            MeshExporter::obj(patches, folder / "mesh.obj");
            FAIL() << "no error";
        } catch (const HouseError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    fs::path folder;
};

TEST_F(MeshExporterTest, NumbersVerticesAcrossPatchesInWorldCoordinates) {
    // The ids are random, so the expected text is assembled from them.
    const auto a = platform::Uuid::random();
    const auto b = platform::Uuid::random();
    const std::vector<MeshPatch> patches{
        MeshPatch::pack(a, std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                        std::vector<std::uint32_t>{0, 1, 2}),
        MeshPatch::pack(
            b, std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1e-5f, 0}},
            std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}, translation(1, 0, 0)),
    };
    MeshExporter::obj(patches, folder / "mesh.obj");
    // The second patch is moved by 1 along x, so its vertex (0, 0, 0) appears at x = 1. Its
    // indices 0, 2, 3 become 4, 6, 7 because three vertices precede it.
    EXPECT_EQ(read(folder / "mesh.obj"),
              "# Vantrel LiDAR mesh. Coordinates in metres. No texture.\n"
              "o mesh_" +
                  a.text() +
                  "\n"
                  "v 0.0 0.0 0.0\n"
                  "v 1.0 0.0 0.0\n"
                  "v 0.0 1.0 0.0\n"
                  "f 1 2 3\n"
                  "o mesh_" +
                  b.text() +
                  "\n"
                  "v 1.0 0.0 0.0\n"
                  "v 2.0 0.0 0.0\n"
                  "v 2.0 1.0 0.0\n"
                  "v 1.0 1e-05 0.0\n"
                  "f 4 5 6\n"
                  "f 4 6 7\n");
    // One entry means the temporary file was renamed and not copied beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(MeshExporterTest, PatchLargerThanOneWriteStaysWhole) {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    // A strip in which each vertex from the third on closes a triangle: 90,000 vertices give
    // 89,998 triangles. Steps of 0.25 are exact in a float, so the coordinates have predictable
    // text.
    for (std::uint32_t i = 0; i < 90'000; ++i) {
        positions.push_back({static_cast<float>(i) * 0.25f, 1.5f, -2.0f});
        if (i >= 2)
            indices.insert(indices.end(), {i - 2, i - 1, i});
    }
    const auto id = platform::Uuid::random();
    MeshExporter::obj({MeshPatch::pack(platform::Uuid::random(), positions, indices),
                       MeshPatch::pack(id, positions, indices)},
                      folder / "mesh.obj");
    const std::string text = read(folder / "mesh.obj");
    // Guards the test itself: above two mebibytes, the text must have passed through the buffer in
    // several writes.
    ASSERT_GT(text.size(), 2u << 20);
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    // One comment line, then for each patch one "o" line, its vertices and its triangles: 359,999
    // lines in total.
    EXPECT_EQ(lines, 1 + 2 * (1 + 90'000 + 89'998));
    // The last x is 89,999 * 0.25 = 22499.75, and the faces must follow directly.
    EXPECT_NE(text.find("\nv 22499.75 1.5 -2.0\nf 1 2 3\n"), std::string::npos);
    EXPECT_NE(text.find("\nf 89998 89999 90000\no mesh_" + id.text() + "\nv 0.0 1.5 -2.0\n"),
              std::string::npos);
    // The second patch starts at number 90,001, so its last local indices 89,997 to 89,999 become
    // 179,998 to 180,000.
    EXPECT_TRUE(text.ends_with("\nf 179998 179999 180000\n"));
}

TEST_F(MeshExporterTest, FailuresLeaveNothingBehind) {
    // The empty list is refused before any file is created, while the damaged patch below fails
    // with the temporary file already open. The folder must be empty after both.
    expectMessage({}, "This house has no surface mesh to export.");
    // A triangle naming a vertex past its patch would join the next patch's vertices.
    expectMessage({MeshPatch::pack(platform::Uuid::random(),
                                   std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}},
                                   std::vector<std::uint32_t>{0, 1, 2})},
                  "A surface mesh is damaged.");
    EXPECT_TRUE(fs::is_empty(folder));

    const std::vector<MeshPatch> one{MeshPatch::pack(
        platform::Uuid::random(), std::vector<std::array<float, 3>>{{0, 0, 0}}, {})};
    // The patch is valid, since points without triangles are allowed. The failure comes from the
    // folder "missing", which does not exist and so cannot take the temporary file.
    EXPECT_THROW(MeshExporter::obj(one, folder / "missing" / "mesh.obj"), platform::PlatformError);
}

TEST_F(MeshExporterTest, ReplacesAnExistingFile) {
    platform::files::writeAtomically(folder / "mesh.obj", std::string_view("old text"));
    const auto id = platform::Uuid::random();
    MeshExporter::obj({MeshPatch::pack(id, std::vector<std::array<float, 3>>{{0, 0, 0}}, {})},
                      folder / "mesh.obj");
    // Comparing the full text shows that the old content was replaced and not appended to.
    EXPECT_EQ(read(folder / "mesh.obj"),
              "# Vantrel LiDAR mesh. Coordinates in metres. No texture.\no mesh_" + id.text() +
                  "\nv 0.0 0.0 0.0\n");
}

} // namespace
} // namespace vantrel
