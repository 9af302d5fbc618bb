/*
 * Checks what ObjectGeometry returns and writes: the cropped patch, the demo vase's numbering, and
 * the text of both surface exports. Crop and demo are checked in memory against coordinates and
 * indices worked out by hand. Export tests run on a fixture with its own temporary folder; those
 * that write a file look for it there afterwards or read it back and compare the text. Several of
 * them share a two-patch object whose patches differ in vertex count and position, so that a wrong
 * index offset or an unapplied pose shows up.
 */
#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"
#include "VantrelKit/ModelExport/StoredUSDZ.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/TestObjects.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::colorBlob;
using testing::fanPatch;
using testing::sampleObject;
using testing::translation;

using Positions = std::vector<std::array<float, 3>>;

// Rotation by 90° about y, then a move to (x, y, z).
Pose turnedAt(float x, float y, float z) {
    // The values run column by column: local x goes to world (0, 0, −1), local z to world (1, 0,
    // 0), and the last column holds the move. With a move to (5, 0, 0), local (1, 0, 0) lands at
    // (5, 0, −1).
    return Pose(Matrix4{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1});
}

// googletest builds a new fixture object for each test and calls TearDown even after a fatal
// assertion, so a failing test still has its folder removed.
class ObjectGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random id keeps runs that share the temporary directory apart, so that one run's
        // TearDown does not delete another's files.
        folder =
            fs::path(::testing::TempDir()) / ("object-geometry-" + platform::Uuid::random().text());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string read(const fs::path& file) {
        // The string is copied within this expression, while the temporary bytes from readAll
        // still exist.
        return std::string(platform::asText(platform::files::readAll(file)));
    }
    // Picks the lines that start with `kind` and a space, in file order. The size test comes first
    // because a line of one character has no line[1] to compare.
    std::vector<std::string> lines(const std::string& text, char kind) {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.size() > 1 && line[0] == kind && line[1] == ' ')
                found.push_back(line);
        return found;
    }

    fs::path folder;
};

TEST(ObjectGeometryCrop, KeepsTrianglesInsideTheRegionRenumberedByFirstUse) {
    // The region: a 2 × 1 × 1 box turned 90° about y and centred at (5, 0, 0),
    // so region x runs along world −z and world x along region z.
    const Pose region = turnedAt(5, 0, 0);
    // These are full widths, so a vertex is inside when region x is within ±1 and region y and z
    // are within ±0.5.
    const Point3 size{2, 1, 1};
    // In world coordinates, patch posed at x = 4; region x = −world z.
    const Positions positions{
        {1.0f, 0, 0},                            // 0: centre
        {1.0f, 0, -1.0f},                        // 1: region x = 1, on the face
        {1.0f, 0.5f, 0},                         // 2: region y = 0.5, on the face
        {1.0f, 0, std::nextafter(-1.0f, -2.0f)}, // 3: a hair outside
        {1.0f, -0.2f, 0.5f},                     // 4: inside, used only by a dropped triangle
        {1.5f, 0.1f, 0.2f},                      // 5: region z = 0.5, on the face
    };
    // Both dropped triangles use vertex 3. Vertex 4 is inside the box but appears only in them, so
    // it must be missing from the result.
    const std::vector<std::uint32_t> indices{
        0, 3, 4, // dropped: 3 is outside
        5, 1, 0, // kept
        2, 0, 1, // kept
        4, 3, 2, // dropped
    };
    const MeshPatch patch =
        MeshPatch::pack(testing::fixedUuid(7), positions, indices, translation(4, 0, 0));

    const auto cropped = ObjectGeometry::crop(patch, region, size);
    ASSERT_TRUE(cropped);
    EXPECT_NE(cropped->id, patch.id);
    EXPECT_EQ(cropped->pose, Pose());
    // Triangle 5, 1, 0 comes first and its vertices become 0, 1, 2. In 2, 0, 1 only vertex 2 is
    // new and becomes 3, which gives 3, 2, 1.
    EXPECT_EQ(cropped->indices(), (std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1}));
    const Positions kept = cropped->positions();
    // Fatal on a mismatch, because the loop below indexes `kept` by the length of `expected`.
    ASSERT_EQ(kept.size(), 4u);
    // Old vertex 5 comes first. Its world position is (5.5, 0.1, 0.2), which is (0.5, 0.1, 0.2)
    // from the centre; region x is −world z and region z is world x, hence (−0.2, 0.1, 0.5).
    const Positions expected{{-0.2f, 0.1f, 0.5f}, {1, 0, 0}, {0, 0, 0}, {0, 0.5f, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(kept[i][c], expected[i][c], 1e-6) << i << "," << c;
}

TEST(ObjectGeometryCrop, APatchOutsideTheRegionCropsToNone) {
    // The unit box reaches only to z = 0.5, while the patch is posed at z = 3.
    EXPECT_FALSE(ObjectGeometry::crop(fanPatch(1, 5, translation(0, 0, 3)), Pose(), {1, 1, 1}));
    // Corners inside, but no triangle with all three.
    const MeshPatch straddling = MeshPatch::pack(
        testing::fixedUuid(2), Positions{{0, 0, 0}, {3, 0, 0}, {0, 0.1f, 0}}, {{0, 1, 2}});
    EXPECT_FALSE(ObjectGeometry::crop(straddling, Pose(), {1, 1, 1}));
}

TEST(ObjectGeometryDemo, IsAClosedVaseThatValidates) {
    const ObjectAsset demo = ObjectGeometry::demo();
    ASSERT_EQ(demo.mesh.size(), 1u);
    const MeshPatch& patch = demo.mesh[0];
    // Each ring has 72 points: 41 rings give 41 × 72 = 2,952 vertices, and the 40 bands between
    // them give 40 × 72 × 2 = 5,760 triangles.
    EXPECT_EQ(patch.vertexCount(), 2952u);
    EXPECT_EQ(patch.triangleCount(), 5760u);
    EXPECT_EQ(patch.pose, Pose());
    EXPECT_NO_THROW(demo.validate());

    // Held in a variable because the iterator pairs below must come from one and the same vector.
    const auto indices = patch.indices();
    // The first quad of ring 0 and the seam's quad, whose right side wraps to k = 0.
    EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 1, 72, 1, 73, 72}));
    // Without the wrap, the quad after point 71 would use 72 and 144 as its right side; it uses 0
    // and 72, the first points of rings 0 and 1.
    EXPECT_EQ(std::vector<std::uint32_t>(indices.begin() + 71 * 6, indices.begin() + 72 * 6),
              (std::vector<std::uint32_t>{71, 0, 143, 0, 72, 143}));
    // The last quad joins ring 39 to the top ring.
    EXPECT_EQ(std::vector<std::uint32_t>(indices.end() - 6, indices.end()),
              (std::vector<std::uint32_t>{2879, 2808, 2951, 2808, 2880, 2951}));

    const auto positions = patch.positions();
    // Ring 0: t = 0, r = 0.12 + 0.025; the top ring: t = 1, y = 0.65.
    EXPECT_NEAR(positions[0][0], 0.145f, 1e-6);
    EXPECT_EQ(positions[0][1], 0.0f);
    // Vertex 2951 is 40 × 72 + 71, the last point of the top ring.
    EXPECT_NEAR(positions[2951][1], 0.65f, 1e-6);
    // Point 18 is a quarter of the 72 around the ring, so the whole radius lies along z.
    EXPECT_NEAR(positions[18][2], 0.145f, 1e-6); // a quarter turn

    EXPECT_EQ(demo.name, "Synthetic sculpture · vase");
    EXPECT_EQ(demo.colorMode, "Pure LiDAR");
    EXPECT_TRUE(demo.isDemo);
    EXPECT_FALSE(demo.hasPhotoModel);
    EXPECT_TRUE(demo.vertexColors.empty());
    EXPECT_EQ(demo.photoCount, 0);
    EXPECT_EQ(demo.notes, std::vector<std::string>{"Synthetic curved surface for testing review "
                                                   "and exports. This is not a real LiDAR scan."});
    // Two calls must not share an id, since ObjectStore names an object's folder by it and refuses
    // a second save under the same one.
    EXPECT_NE(ObjectGeometry::demo().id, demo.id);
}

// Two patches of 4 and 3 vertices, the second moved by (1, 2, 3).
ObjectAsset twoPatches() {
    ObjectAsset asset = sampleObject();
    asset.mesh.push_back(fanPatch(101, 3, translation(1, 2, 3)));
    return asset;
}

TEST_F(ObjectGeometryTest, UsdTextOfAPureLidarObject) {
    ObjectAsset asset = sampleObject();
    // The expected points have the pose already applied: (0, 0.5, 0) moved by (1, 2, 3) is written
    // as (1.0, 2.5, 3.0). The whole text is compared, so any change in spacing or number format
    // fails here.
    asset.mesh = {MeshPatch::pack(testing::fixedUuid(9),
                                  Positions{{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}}, {{0, 1, 2}},
                                  translation(1, 2, 3))};
    EXPECT_EQ(ObjectGeometry::usdText(asset),
              "#usda 1.0\n( defaultPrim = \"Object\"\n metersPerUnit = 1\n upAxis = \"Y\" )\n\n"
              "def Xform \"Object\" {\n"
              "    def Mesh \"surface_0\" {\n"
              "        uniform token subdivisionScheme = \"none\"\n"
              "        uniform bool doubleSided = true\n"
              "        point3f[] points = [(1.0, 2.0, 3.0), (2.0, 2.0, 3.0), (1.0, 2.5, 3.0)]\n"
              "        int[] faceVertexCounts = [3]\n"
              "        int[] faceVertexIndices = [0, 1, 2]\n"
              "        color3f[] primvars:displayColor = [(0.55, 0.60, 0.62)] (interpolation = "
              "\"constant\")\n"
              "    }\n"
              "}\n");
}

TEST_F(ObjectGeometryTest, UsdTextHasOneMeshPerPatchWithLinearColours) {
    ObjectAsset asset = twoPatches();
    const std::string plain = ObjectGeometry::usdText(asset);
    EXPECT_NE(plain.find("def Mesh \"surface_1\""), std::string::npos);
    // Face indices start again at 0 in each mesh, because each has its own points. The four-vertex
    // fan gives triangles 0, 1, 2 and 0, 2, 3.
    EXPECT_NE(plain.find("faceVertexCounts = [3, 3]\n        int[] faceVertexIndices = [0, 1, 2, "
                         "0, 2, 3]"),
              std::string::npos);
    EXPECT_NE(plain.find("faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]"),
              std::string::npos);
    EXPECT_NE(plain.find("points = [(1.0, 2.0, 3.0), (1.1, 2.05, 3.0), (1.2, 2.0, 3.0)]"),
              std::string::npos);

    // One blob per patch with three floats per vertex: 12 values for the four-vertex patch and 9
    // for the three-vertex one.
    asset.vertexColors = {colorBlob({0.5f, 0.04045f, 0, 1, 1, 1, 0, 0, 0, 0.2f, 0.4f, 0.6f}),
                          colorBlob({0, 0, 0, 1, 1, 1, 0, 0, 0})};
    const std::string text = ObjectGeometry::usdText(asset);
    // Stored colours go through the sRGB curve: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.21404.
    // The search stops short of the last digits, which depend on float rounding.
    const std::size_t colors = text.find("displayColor = [(0.21404");
    ASSERT_NE(colors, std::string::npos) << text;
    // 0.04045 is where the curve's straight part ends, so it is divided by 12.92, giving about
    // 0.0031308.
    EXPECT_NE(text.find(", 0.0031308", colors), std::string::npos);
    // Black and white stay exactly 0.0 and 1.0, while 0.2 becomes about 0.0331.
    EXPECT_NE(text.find(", 0.0), (1.0, 1.0, 1.0), (0.0, 0.0, 0.0), (0.0331", colors),
              std::string::npos);
    EXPECT_EQ(text.find("constant"), std::string::npos);
    EXPECT_NE(text.find("] (interpolation = \"vertex\")\n    }\n    def Mesh \"surface_1\""),
              std::string::npos);
}

TEST_F(ObjectGeometryTest, ObjTextCountsVerticesAcrossPatches) {
    ObjectAsset asset = twoPatches();
    ObjectGeometry::obj(folder / "plain.obj", asset);
    const std::string plain = read(folder / "plain.obj");
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(
        plain.rfind("# Vantrel object surface; metres. Optional RGB vertex colors.\no surface_0\n"
                    "v 0.0 0.0 0.0\nv 0.1 0.05 0.0\n",
                    0),
        0u);
    // OBJ counts vertices from 1 through the whole file. The first patch uses 1 to 4, so the
    // second patch's only triangle is 5, 6, 7 and not 1, 2, 3.
    EXPECT_NE(plain.find("f 1 2 3\nf 1 3 4\no surface_1\nv 1.0 2.0 3.0\nv 1.1 2.05 3.0\n"
                         "v 1.2 2.0 3.0\nf 5 6 7\n"),
              std::string::npos);
    EXPECT_EQ(plain.back(), '\n');

    asset.vertexColors = {colorBlob({0.5f, 0.04045f, 0, 1, 1, 1, 0, 0, 0, 0.2f, 0.4f, 0.6f}),
                          colorBlob({0, 0, 0, 1, 1, 1, 0, 0, 0})};
    ObjectGeometry::obj(folder / "colored.obj", asset);
    const std::string colored = read(folder / "colored.obj");
    const auto vertices = lines(colored, 'v');
    ASSERT_EQ(vertices.size(), 7u);
    // Colours follow the position as stored: 0.5 stays 0.5 here, where the USD text has 0.21404.
    EXPECT_EQ(vertices[0], "v 0.0 0.0 0.0 0.5 0.04045 0.0");
    EXPECT_EQ(vertices[3], "v 0.3 0.05 0.0 0.2 0.4 0.6");
    EXPECT_EQ(vertices[5], "v 1.1 2.05 3.0 1.0 1.0 1.0");
    // Adding colours must leave the faces as they were.
    EXPECT_EQ(lines(colored, 'f'), lines(plain, 'f'));
}

TEST_F(ObjectGeometryTest, UsdzPackagesTheText) {
    const ObjectAsset asset = twoPatches();
    ObjectGeometry::usdz(folder / "surface.usdz", asset);
    const std::string package = read(folder / "surface.usdz");
    const std::string text = ObjectGeometry::usdText(asset);
    // Checked first because substr throws when its start lies beyond the end of the string. The
    // text must sit unchanged at offset dataAlignment.
    ASSERT_GE(package.size(), StoredUSDZ::dataAlignment + text.size());
    EXPECT_EQ(package.substr(StoredUSDZ::dataAlignment, text.size()), text);
}

TEST_F(ObjectGeometryTest, AnInvalidAssetWritesNoFile) {
    ObjectAsset asset = sampleObject();
    // Emptying the triangles makes validate() fail, which both exports call before they write.
    asset.mesh[0].triangles.clear();
    for (const char* name : {"a.usdz", "a.obj"}) {
        try {
            if (fs::path(name).extension() == ".obj")
                ObjectGeometry::obj(folder / name, asset);
            else
                ObjectGeometry::usdz(folder / name, asset);
            // Reached only when the export did not throw.
            ADD_FAILURE() << name << " was written";
        } catch (const HouseError& error) {
            EXPECT_STREQ(error.what(), "The object scan is incomplete.");
        }
        // The message alone would not show whether the file had been opened before validation, so
        // its absence is checked too.
        EXPECT_FALSE(fs::exists(folder / name));
    }
}

} // namespace
} // namespace vantrel
